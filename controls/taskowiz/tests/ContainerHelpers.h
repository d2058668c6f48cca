/*
 * Runs the wizard from inside its own event loop and records what it tells the host. A test calls
 * Fill, then RunWizard, which queues its script on a zero timer before ShowWizard starts, so the
 * script runs while that call is still waiting. The script finds controls by object name, acts on
 * them and drains the event queue before it looks at the result. Events fired meanwhile reach the
 * sink through the connection point; it keeps them as text for comparison and keeps the latest raw
 * arguments for tests that answer a request.
 */
#pragma once

// The test container's parts: the control made by ProgID and filled as the
// desk fills it, a sink that writes down every event, and helpers that drive
// the wizard through its windows while ShowWizard runs.

#include "controls/taskowiz/TaskoWizIds.h"
#include "platform/com/ClassTable.h"
#include "platform/com/ConnectionPoint.h"
#include "platform/com/Dispatch.h"
#include "platform/time/OleDate.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCalendarWidget>
#include <QCheckBox>
#include <QComboBox>
#include <QDateTimeEdit>
#include <QDialog>
#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QMouseEvent>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
#include <QStackedWidget>
#include <QTimer>
#include <QTreeWidget>

#include <gtest/gtest.h>

#include <bit>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>


namespace containertest {

namespace com = plat::com;
using com::ComPtr;
using com::Variant;
using namespace taskowiz;
constexpr int kBack = 0x3023;
inline constexpr int kNext = 0x3024;
inline constexpr int kFinish = 0x3025;
inline constexpr const char* kSettingsKey = "Software\\Halvent\\Remote\\";

inline double At(int y, int mo, int d, int h, int mi, int s) {
    return plat::OleDate(y, mo, d, h, mi, s).Value();
}

inline std::string DateText(double date) {
    return plat::OleDate(date).Format("%Y-%m-%d %H:%M:%S");
}

// One heard event: its id and its arguments as text (dates as their time).
inline std::string Describe(com::DISPID id, std::span<const Variant> args) {
    std::string line = std::to_string(id) + "(";
    for (size_t i = 0; i < args.size(); ++i) {
        const Variant& v = args[i];
        line += i ? "," : "";
        char text[64];
        switch (v.vt) {
        case com::VT_DATE:
            // A date travels as the bit pattern of its double, so the bits are reinterpreted; a
            // numeric conversion would give a huge, meaningless number.
            line += DateText(std::bit_cast<double>(v.bits));
            break;
        case com::VT_BSTR:
            line += v.str;
            break;
        case com::VT_I8:
            // All sixteen digits are printed, so the upper half of a mask stays visible: bits 5
            // and 37 give 0x0000002000000020.
            std::snprintf(text, sizeof text, "0x%016llx", static_cast<unsigned long long>(v.bits));
            line += text;
            break;
        default:
            std::snprintf(text, sizeof text, "%d", v.AsI4Bits());
            line += text;
            // The suffix makes a right value of the wrong type fail a text comparison: a 2 that is
            // not VT_I4 reads "2?vt" and its type number instead of "2".
            if (v.vt != com::VT_I4) {
                line += "?vt" + std::to_string(v.vt);
            }
        }
    }
    return line + ")";
}

// The event sink handed to Advise. Each event is stored before onEvent runs, so the callback can
// read lastArgs and may call back into the control, as a host does when it answers a request.
class RecordingSink : public com::IDispatch {
public:
    void* FindInterface(const com::IID& iid) {
        // The cast picks the IDispatch base, the pointer a caller asking for either interface
        // expects; other interfaces get null.
        return iid == com::IID_IUnknown || iid == com::IID_IDispatch ? static_cast<com::IDispatch*>(this) : nullptr;
    }
    HRESULT GetIDsOfNames(std::string_view, com::DISPID*) override { return com::DISP_E_UNKNOWNNAME; }
    HRESULT Invoke(com::DISPID id, uint16_t, std::span<const Variant> args, Variant*) override {
        heard.push_back(Describe(id, args));
        // The span only borrows the caller's arguments, so they are copied; the next event
        // overwrites them, while heard keeps growing.
        lastArgs.assign(args.begin(), args.end());
        // Calling an empty std::function throws, so tests that set no callback need this check.
        if (onEvent) {
            onEvent(id);
        }
        return com::S_OK;
    }
    std::vector<std::string> heard;
    std::vector<Variant> lastArgs;
    std::function<void(com::DISPID)> onEvent;
};

// A null root gives null, so the result of OpenSheet or ActivePage can be passed on without a
// check of its own.
template <class T = QWidget> T* Child(QWidget* root, const QString& name) {
    return root ? root->findChild<T*>(name) : nullptr;
}
// Controls are named after their ids: 254 is looked up as "ctl254", at any depth below root.
template <class T = QWidget> T* Ctl(QWidget* root, int id) {
    return Child<T>(root, QStringLiteral("ctl%1").arg(id));
}

// Finds the sheet by object name among the top-level windows; one that is hidden does not count as
// open.
inline QDialog* OpenSheet() {
    for (QWidget* w : QApplication::topLevelWidgets()) {
        if (w->objectName() == QLatin1String("TaskoWizard") && w->isVisible()) {
            return qobject_cast<QDialog*>(w);
        }
    }
    return nullptr;
}

inline QWidget* ActivePage(QDialog* sheet) {
    auto* stack = sheet ? sheet->findChild<QStackedWidget*>() : nullptr;
    return stack ? stack->currentWidget() : nullptr;
}

// Handling one event can post others, hence several rounds. The number is fixed, so this does not
// wait for work that takes real time, such as a burn.
inline void Drain() {
    for (int i = 0; i < 5; ++i) {
        QCoreApplication::processEvents();
    }
}

// Answers false instead of clicking when the button is missing, hidden or disabled.
// QAbstractButton::click does nothing on a disabled button, so without the check a test would go
// on as if the page had changed.
inline bool Press(QDialog* sheet, int button) {
    auto* b = Ctl<QPushButton>(sheet, button);
    if (!b || !b->isVisible() || !b->isEnabled()) {
        return false;
    }
    b->click();
    Drain();
    return true;
}

// The same condition as in Press but without the click, for polling until a page offers the
// button.
inline bool Enabled(QDialog* sheet, int button) {
    auto* b = Ctl<QPushButton>(sheet, button);
    return b && b->isVisible() && b->isEnabled();
}

// Picks a day on the active date page and a time with its sliders.
inline void PickTime(QWidget* page, int y, int mo, int d, int h, int mi, int s) {
    // The page must hold the calendar and all three sliders, as the pointers are used unchecked. A
    // slider limits the value to its range and signals only a real change.
    Child<QCalendarWidget>(page, QStringLiteral("ctl204"))->setSelectedDate(QDate(y, mo, d));
    Ctl<QSlider>(page, 208)->setValue(h);
    Ctl<QSlider>(page, 209)->setValue(mi);
    Ctl<QSlider>(page, 210)->setValue(s);
    Drain();
}

// The chosen moment: the calendar's day and the picker's time of day.
inline QString PickerText(QWidget* page) {
    // Gives text such as "2011-03-14 09:30:00". The day comes from the calendar alone; the
    // editor's own date is not looked at.
    return Child<QCalendarWidget>(page, QStringLiteral("ctl204"))->selectedDate().toString(Qt::ISODate) + " " +
           Ctl<QDateTimeEdit>(page, 213)->time().toString(QStringLiteral("HH:mm:ss"));
}

// Sends a mouse event to w at x, y (its own coordinates).
inline void Mouse(QWidget* w, QEvent::Type type, int x, int y, Qt::MouseButtons buttons) {
    const QPointF local(x, y);
    // Qt reports no changed button for a move, only the held ones. A drag therefore passes the
    // left button in buttons, and a release passes none there.
    QMouseEvent event(type, local, w->mapToGlobal(local), type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton,
                      buttons, Qt::NoModifier);
    QApplication::sendEvent(w, &event);
    Drain();
}

inline void SetChecks(QTreeWidget* list, std::initializer_list<int> checked) {
    for (int i = 0; i < list->topLevelItemCount(); ++i) {
        QTreeWidgetItem* row = list->topLevelItem(i);
        // A row whose box the user cannot change keeps its state, so the clearing covers just what
        // a user could clear.
        if (row->flags() & Qt::ItemIsUserCheckable) {
            row->setCheckState(0, Qt::Unchecked);
        }
    }
    for (const int i : checked) {
        list->topLevelItem(i)->setCheckState(0, Qt::Checked);
    }
    Drain();
}

inline std::vector<int> Checked(QTreeWidget* list) {
    std::vector<int> rows;
    for (int i = 0; i < list->topLevelItemCount(); ++i) {
        // A row without a check box has no value for this role; it converts to 0, which is
        // Qt::Unchecked, and the row is left out.
        if (list->topLevelItem(i)->data(0, Qt::CheckStateRole).toInt() == Qt::Checked) {
            rows.push_back(i);
        }
    }
    return rows;
}

// Answers the next message box with the given button once it shows.
inline void AnswerMessageBox(QMessageBox::StandardButton answer, std::string* text) {
    // Call this before the action that opens the box: the timer then fires inside the box's own
    // event loop. It looks once, and text must stay alive until then.
    QTimer::singleShot(0, [answer, text] {
        for (QWidget* w : QApplication::topLevelWidgets()) {
            if (auto* box = qobject_cast<QMessageBox*>(w); box && box->isVisible()) {
                *text = box->text().toStdString();
                box->button(answer)->click();
                return;
            }
        }
    });
}

class WizardContainer : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(com::Succeeded(com::CreateInstance(kProgId, control_))) << "libTASKOWIZ.so by its ProgID";
        ComPtr<com::IConnectionPointContainer> container;
        ASSERT_TRUE(com::Succeeded(control_.As(container)));
        // The control's events are sent as IDispatch calls, so the connection point is asked for
        // under that interface.
        ASSERT_TRUE(com::Succeeded(container->FindConnectionPoint(com::IID_IDispatch, point_.ReleaseAndGetAddressOf())));
        sink_ = com::MakeObject<RecordingSink>();
        ASSERT_TRUE(com::Succeeded(point_->Advise(sink_.Get(), &cookie_)));
    }
    void TearDown() override {
        // TearDown runs even when an assertion ended SetUp early, and then there may be no
        // connection point yet.
        if (point_) {
            point_->Unadvise(cookie_);
        }
    }

    // Arguments go in declared order, the first one first, not reversed as in COM's DISPPARAMS.
    HRESULT Call(com::DISPID id, std::vector<Variant> args, Variant* result = nullptr) {
        return control_->Invoke(id, com::DISPATCH_METHOD, args, result);
    }
    HRESULT Put(com::DISPID id, Variant value) {
        return control_->Invoke(id, com::DISPATCH_PROPERTYPUT, std::span(&value, 1), nullptr);
    }
    // Copies the double bit for bit, so even a NaN reaches the control unchanged.
    static Variant Date(double d) { return Variant::Fixed(com::VT_DATE, std::bit_cast<uint64_t>(d)); }

    // As the desk fills it: cameras "Camera%d" from 1, the recorded periods in pairs.
    void Fill(int cameras, const std::vector<double>& recordings, const std::vector<double>& archives = {}) {
        ASSERT_EQ(Put(DISPID_NUMCAMERAS, Variant::I2(static_cast<int16_t>(cameras))), com::S_OK);
        ASSERT_EQ(Put(DISPID_REGISTRYKEY, Variant::Text(kSettingsKey)), com::S_OK);
        ASSERT_EQ(Put(DISPID_APPPATH, Variant::Text("/opt/kx")), com::S_OK);
        for (int i = 0; i < cameras; ++i) {
            // Camera 0 is named "Camera1" here, while the control's own default is "Camera0", so
            // the two can be told apart.
            ASSERT_EQ(Call(DISPID_SETCAMERAINFO,
                           {Variant::I2(static_cast<int16_t>(i)), Variant::Text("Camera" + std::to_string(i + 1)),
                            Variant::I4(1)}),
                      com::S_OK);
        }
        // This empties recordings and archives alike, so it has to come before both loops; a
        // second Fill then replaces the spans instead of adding to them.
        ASSERT_EQ(Call(DISPID_REMOVERECORDINGS, {}), com::S_OK);
        for (const double d : recordings) {
            ASSERT_EQ(Call(DISPID_ADDRECORDING, {Date(d)}), com::S_OK);
        }
        for (const double d : archives) {
            ASSERT_EQ(Call(DISPID_ADDARCHIVE, {Date(d)}), com::S_OK);
        }
    }

    // Shows a wizard and runs the script against its sheet once it shows;
    // the script ends the sheet. Returns ShowWizard's answer.
    bool RunWizard(int type, const std::function<void(QDialog*)>& script) {
        bool ran = false;
        QTimer::singleShot(0, [&] {
            QDialog* sheet = OpenSheet();
            ran = sheet != nullptr;
            if (sheet) {
                Drain();
                script(sheet);
                // A failed assertion inside the script only returns from the script. The sheet
                // would stay open and ShowWizard would not come back, so it is closed here and
                // reported.
                if (sheet->isVisible()) {
                    ADD_FAILURE() << "the script left the wizard open";
                    sheet->done(0);
                }
            }
        });
        Variant shown;
        EXPECT_EQ(Call(DISPID_SHOWWIZARD, {Variant::I4(type)}, &shown), com::S_OK);
        EXPECT_TRUE(ran) << "no wizard showed";
        // COM's true is -1, so any nonzero value counts, but only when the result really is a
        // VT_BOOL.
        return shown.vt == com::VT_BOOL && shown.AsI2Bits() != 0;
    }

    std::vector<std::string>& Heard() { return sink_->heard; }

    ComPtr<com::IDispatch> control_;
    ComPtr<com::IConnectionPoint> point_;
    ComPtr<RecordingSink> sink_;
    uint32_t cookie_ = 0;
};


} // namespace containertest
