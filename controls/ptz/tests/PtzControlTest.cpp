// The control as a container sees it: created by ProgID from the program
// folder, sited through ui::ControlHost, called by dispid, heard through a
// connection point; and the keypad window driven as a user would.

#include "controls/ptz/KeypadWidget.h"
#include "controls/ptz/PositionPicture.h"
#include "controls/ptz/PtzIds.h"
#include "platform/com/ClassTable.h"
#include "platform/com/ConnectionPoint.h"
#include "platform/com/Dispatch.h"
#include "ui/Beep.h"
#include "ui/ControlHost.h"
#include "ui/tests/HostViewChecks.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QKeyEvent>
#include <QPointer>
#include <QPushButton>
#include <QRegularExpression>
#include <QSlider>
#include <QTabWidget>
#include <QTest>
#include <QWidget>

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace com = plat::com;
using com::ComPtr;
using com::Variant;

namespace ui {
std::string_view KXPTZRemoteStringsText();
}

namespace {

using Clock = std::chrono::steady_clock;

// One SendCommand as a sink heard it.
struct Heard {
    int32_t code;
    int32_t id;
    std::string data;
    bool operator==(const Heard& o) const { return code == o.code && id == o.id && data == o.data; }
};
std::ostream& operator<<(std::ostream& out, const Heard& h) {
    return out << "(" << h.code << "," << h.id << ",\"" << h.data << "\")";
}

// An event sink that writes down what it hears and when; it may fail.
class RecordingSink : public com::IDispatch {
public:
    void* FindInterface(const com::IID& iid) {
        return iid == com::IID_IUnknown || iid == com::IID_IDispatch ? static_cast<com::IDispatch*>(this)
                                                                     : nullptr;
    }
    HRESULT GetIDsOfNames(std::string_view, com::DISPID*) override { return com::DISP_E_UNKNOWNNAME; }
    HRESULT Invoke(com::DISPID id, uint16_t flags, std::span<const Variant> args, Variant*) override {
        if (id != kxptz::DISPID_SENDCOMMAND || flags != com::DISPATCH_METHOD || args.size() != 3 ||
            args[2].vt != com::VT_BSTR) {
            malformed = true;
        } else {
            heard.push_back({args[0].AsI4Bits(), args[1].AsI4Bits(), args[2].str});
            times.push_back(Clock::now());
        }
        return failing ? com::E_FAIL : com::S_OK;
    }
    std::vector<Heard> Take() {
        std::vector<Heard> out;
        out.swap(heard);
        times.clear();
        return out;
    }
    std::vector<Heard> heard;
    std::vector<Clock::time_point> times;
    bool failing = false;
    bool malformed = false;
};

// A sink that runs onHeard the first time it hears a command.
class LettingGoSink : public com::IDispatch {
public:
    void* FindInterface(const com::IID& iid) {
        return iid == com::IID_IUnknown || iid == com::IID_IDispatch ? static_cast<com::IDispatch*>(this)
                                                                     : nullptr;
    }
    HRESULT GetIDsOfNames(std::string_view, com::DISPID*) override { return com::DISP_E_UNKNOWNNAME; }
    HRESULT Invoke(com::DISPID, uint16_t, std::span<const Variant>, Variant*) override {
        if (++heard == 1 && onHeard) {
            onHeard();
        }
        return com::S_OK;
    }
    std::function<void()> onHeard;
    int heard = 0;
};

class PtzContainer : public ::testing::Test {
public:
    void SetUp() override {
        ASSERT_EQ(com::CreateInstance(kxptz::kProgId, control), com::S_OK);
        ASSERT_EQ(control.As(hosted), com::S_OK);
        owner.resize(420, 200);
        owner.show();
        ASSERT_TRUE(host.Attach(*hosted.Get(), 5023, QStringLiteral("PTZ Wnd"), QRect(0, 0, 306, 161)));
        sink = Advise();
        Call(kxptz::DISPID_SETREALTIMECONTROLMODE, {Variant::I4(0)});
    }
    void TearDown() override {
        host.Detach();
        hosted = {};
        control = {};
    }

    ComPtr<RecordingSink> Advise(bool failing = false) {
        auto made = com::MakeObject<RecordingSink>();
        made->failing = failing;
        EXPECT_EQ(ui::test::AdviseOnDispatchPoint(*control.Get(), *made.Get()), com::S_OK);
        return made;
    }
    HRESULT Call(com::DISPID id, std::vector<Variant> args) {
        return control->Invoke(id, com::DISPATCH_METHOD, args, nullptr);
    }
    void Show(int32_t camera, int32_t type) {
        ASSERT_EQ(Call(kxptz::DISPID_SHOWCONTROL, {Variant::I4(camera), Variant::I4(type)}), com::S_OK);
    }
    void Report(int32_t cmd, int32_t camera, const std::string& data) {
        ASSERT_EQ(Call(kxptz::DISPID_NEWCOMMAND, {Variant::I4(cmd), Variant::I4(camera), Variant::Text(data)}),
                  com::S_OK);
    }
    template <class W = QWidget> W* Find(const QString& name) {
        W* found = host.HostedWidget()->findChild<W*>(name);
        EXPECT_NE(found, nullptr) << name.toStdString();
        return found;
    }
    QWidget* Page(int type) { return Find(QStringLiteral("OptionPic_%1").arg(type)); }

    QWidget owner;
    ui::ControlHost host{owner};
    ComPtr<com::IDispatch> control;
    ComPtr<ui::IHostedControl> hosted;
    ComPtr<RecordingSink> sink;
};

void Press(QWidget* w) {
    QTest::mousePress(w, Qt::LeftButton);
}
void Release(QWidget* w) {
    QTest::mouseRelease(w, Qt::LeftButton);
}
void Click(QWidget* w) {
    QTest::mouseClick(w, Qt::LeftButton);
}

} // namespace

// Catches a library that is not found by either ProgID, members under other
// dispids or names, or a window of the wrong size.
TEST_F(PtzContainer, CreatedByProgIdAndSited) {
    com::CLSID plain{}, versioned{};
    ASSERT_EQ(com::CLSIDFromProgID(kxptz::kProgId, &plain), com::S_OK);
    ASSERT_EQ(com::CLSIDFromProgID(kxptz::kVersionedProgId, &versioned), com::S_OK);
    EXPECT_EQ(plain, kxptz::CLSID_PTZRemote);
    EXPECT_EQ(versioned, kxptz::CLSID_PTZRemote);
    for (const auto& [name, id] : std::vector<std::pair<const char*, com::DISPID>>{
             {"SetRealTimeControlMode", 0x60030000}, {"ShowControl", 0x60030001}, {"newcommand", 0x60030002}}) {
        com::DISPID got = 0;
        EXPECT_EQ(control->GetIDsOfNames(name, &got), com::S_OK) << name;
        EXPECT_EQ(got, id) << name;
    }
    EXPECT_EQ(Call(kxptz::DISPID_SHOWCONTROL, {Variant::I4(1)}), com::DISP_E_BADPARAMCOUNT);
    EXPECT_EQ(Call(kxptz::DISPID_NEWCOMMAND, {Variant::I4(61), Variant::I4(1), Variant::I4(3)}),
              com::DISP_E_TYPEMISMATCH);
    EXPECT_EQ(host.HostedWidget()->size(), QSize(306, 161));
    EXPECT_EQ(host.HostedWidget()->parentWidget(), &owner);
    // A larger window (the host sizes it to its page) leaves the pages as they are.
    ASSERT_TRUE(host.Attach(*hosted.Get(), 5023, QStringLiteral("PTZ Wnd"), QRect(0, 0, 390, 200)));
    Show(1, 3);
    EXPECT_EQ(host.HostedWidget()->size(), QSize(390, 200));
    EXPECT_EQ(Page(3)->geometry(), QRect(0, 0, 305, 161));
    EXPECT_EQ(Page(4)->x(), 10000 / 15);
}

// Catches a host call or user action that raises the wrong commands, in the
// wrong order, or with the wrong camera id once the control is hosted.
TEST_F(PtzContainer, InputToRaisedEvents) {
    struct Case {
        const char* what;
        int32_t type;
        bool realTime;
        std::vector<std::pair<int32_t, std::string>> reports; // NewCommand for camera 7 first
        std::function<void(PtzContainer&)> act;
        std::vector<Heard> raised;
    };
    const int id = 7;
    const auto at = [](int type, const char* name) {
        return [type, name](PtzContainer& t) { return t.Page(type)->findChild<QWidget*>(QString::fromLatin1(name)); };
    };
    const std::vector<Case> cases{
        {"Pelco click", 3, false, {}, [&](PtzContainer& t) { Click(at(3, "btnLeft_3")(t)); }, {{1, id, ""}}},
        {"Pelco hold", 3, true, {},
         [&](PtzContainer& t) { Press(at(3, "btnLeft_3")(t)); Release(at(3, "btnLeft_3")(t)); },
         {{70, id, ""}, {101, id, ""}, {101, id, ""}}},
        {"IP camera up", 9, true, {},
         [&](PtzContainer& t) {
             QWidget* up = t.Page(9)->findChildren<QPushButton*>(QRegularExpression("^btnUp_")).front();
             Press(up);
             Release(up);
         },
         {{72, id, "1"}, {103, id, "2"}}},
        {"IP camera Home", 9, false, {}, [&](PtzContainer& t) { Click(at(9, "btnHome_9")(t)); }, {{120, id, ""}}},
        {"fish eye zoom", 11, false, {},
         [&](PtzContainer& t) {
             Click(t.Page(11)->findChildren<QPushButton*>(QRegularExpression("^btnZoomIn_")).front());
         },
         {{74, id, "3"}, {105, id, "0"}, {5, id, ""}}},
        {"Pelco pan slider at 50", 3, false, {},
         [&](PtzContainer& t) { Release(at(3, "SldPanSpeed_2")(t)); }, {{66, id, "32"}}},
        {"position click at the centre", 0, false, {},
         [&](PtzContainer& t) { QTest::mouseClick(at(0, "PictureMain_0")(t), Qt::LeftButton, {}, QPoint(91, 46)); },
         {{51, id, "50"}, {50, id, "50"}}},
        {"Run North twice", 3, false, {{60, "North;South;"}},
         [&](PtzContainer& t) { Click(at(3, "btnRun_3")(t)); Click(at(3, "btnRun_3")(t)); },
         {{68, id, "North"}, {81, id, "1"}, {68, id, "North"}, {81, id, "0"}}},
        {"Go with the second preset", 3, false, {{61, "Gate; Door ;"}},
         [&](PtzContainer& t) {
             auto* list = at(3, "cmbPreset_3")(t);
             static_cast<QComboBox*>(list)->setCurrentIndex(1);
             emit static_cast<QComboBox*>(list)->activated(1);
             Click(at(3, "btnGo_3")(t));
         },
         {{21, id, "Door"}}},
        {"Start Pan on Pelco", 3, false, {}, [&](PtzContainer& t) { Click(at(3, "btnPan_3")(t)); }, {{81, id, "2"}}},
        {"Start Pan on Sony", 6, false, {}, [&](PtzContainer&) {}, {}},
        {"Ultrak Menu", 5, false, {},
         [&](PtzContainer& t) {
             Click(t.Page(5)->findChildren<QPushButton*>(QRegularExpression("^btnSetup_")).front());
         },
         {{134, id, ""}}},
    };
    for (const Case& c : cases) {
        ComPtr<com::IDispatch> fresh;
        ASSERT_EQ(com::CreateInstance(kxptz::kProgId, fresh), com::S_OK);
        host.Detach();
        control = fresh;
        ASSERT_EQ(control.As(hosted), com::S_OK);
        ASSERT_TRUE(host.Attach(*hosted.Get(), 5023, QStringLiteral("PTZ Wnd"), QRect(0, 0, 306, 161)));
        sink = Advise();
        Call(kxptz::DISPID_SETREALTIMECONTROLMODE, {Variant::I4(c.realTime ? 1 : 0)});
        Show(id, c.type);
        EXPECT_EQ(sink->Take().size(), 7u) << c.what;
        for (const auto& [cmd, data] : c.reports) {
            Report(cmd, id, data);
        }
        c.act(*this);
        EXPECT_FALSE(sink->malformed) << c.what;
        const std::vector<Clock::time_point> times = sink->times;
        const std::vector<Heard> heard = sink->Take();
        EXPECT_EQ(heard, c.raised) << c.what;
        // The two stops of a held button come at least 20 ms apart.
        if (c.realTime && heard.size() == 3 && heard[1] == heard[2]) {
            EXPECT_GE(times[2] - times[1], std::chrono::milliseconds(20)) << c.what;
        }
    }
}

// Catches a control that raises for out-of-range cameras, acts on foreign
// reports, or stops telling the next sink after one fails.
TEST_F(PtzContainer, RangesForeignReportsAndEverySink) {
    Show(65, 3);
    Show(5, 13);
    EXPECT_TRUE(sink->Take().empty());
    sink->failing = true;
    ComPtr<RecordingSink> second = Advise();
    Show(5, 3);
    EXPECT_EQ(sink->Take().size(), 7u);
    EXPECT_EQ(second->Take().size(), 7u);
    Report(61, 9, "A;B;");
    EXPECT_EQ(Find<QComboBox>(QStringLiteral("cmbPreset_3"))->count(), 0);
    Report(61, 5, "A;B;");
    EXPECT_EQ(Find<QComboBox>(QStringLiteral("cmbPreset_3"))->count(), 2);
    EXPECT_TRUE(Find(QStringLiteral("btnGo_3"))->isEnabled());
    Report(81, 5, "1");
    EXPECT_FALSE(Find(QStringLiteral("btnLeft_3"))->isEnabled());
    EXPECT_EQ(Find<QPushButton>(QStringLiteral("btnRun_3"))->text(), QStringLiteral("Stop"));
    Report(81, 5, "2");
    EXPECT_EQ(Find<QPushButton>(QStringLiteral("btnPan_3"))->text(), QStringLiteral("Stop Pan"));
    Report(66, 5, "63");
    EXPECT_EQ(Find<QSlider>(QStringLiteral("SldPanSpeed_3"))->value(), 100);
}

// Catches pages that are hidden instead of moved, or a picture drawn away
// from the position; leaves the pages as PNG files to look at.
TEST_F(PtzContainer, PagesMoveAndPictures) {
    QDir().mkpath(QStringLiteral("ptz-gallery"));
    for (const int type : {0, 3, 5, 11}) {
        Show(1 + type, type);
        for (int other = 0; other < 13; ++other) {
            EXPECT_EQ(Page(other)->x(), other == type ? 0 : 10000 / 15) << type << " " << other;
        }
        EXPECT_TRUE(host.HostedWidget()->grab().save(QStringLiteral("ptz-gallery/page-%1.png").arg(type)));
    }
    // Pages 10 and 12 open on their Auto Pan and Tour/Preset tabs.
    EXPECT_EQ(Page(10)->findChild<QTabWidget*>()->currentIndex(), 2);
    EXPECT_EQ(Page(12)->findChild<QTabWidget*>()->currentIndex(), 1);
    EXPECT_EQ(Page(3)->findChild<QTabWidget*>()->currentIndex(), 0);
    // Every tab of every page, for a person to look at.
    for (int type = 0; type < 13; ++type) {
        Show(20 + type, type);
        auto* tabs = Page(type)->findChild<QTabWidget*>();
        const int count = tabs ? tabs->count() : 1;
        const int first = tabs ? tabs->currentIndex() : 0;
        for (int tab = 0; tab < count; ++tab) {
            if (tabs) {
                tabs->setCurrentIndex(tab);
            }
            EXPECT_TRUE(host.HostedWidget()->grab().save(
                QStringLiteral("ptz-gallery/type-%1-tab-%2.png").arg(type, 2, 10, QLatin1Char('0')).arg(tab)));
        }
        if (tabs) {
            tabs->setCurrentIndex(first);
        }
    }
    Show(1, 0);
    Report(50, 1, "50");
    Report(51, 1, "50");
    host.HostedWidget()->grab().save(QStringLiteral("ptz-gallery/page-0-position.png"));
    kxptz::PictureState state;
    state.showsPosition = true;
    const QImage picture = kxptz::DrawPositionPicture(state);
    EXPECT_EQ(kxptz::PositionPoint(50, 50), QPoint(90, 45));
    EXPECT_EQ(picture.pixelColor(90, 45), QColor(Qt::black));
    EXPECT_EQ(picture.pixelColor(94, 45), QColor(255, 255, 0));
    EXPECT_EQ(picture.pixelColor(90, 41), QColor(255, 255, 0));
    const QImage grid = kxptz::DrawPositionPicture({});
    // The red cross is two pixels wide; the black grid line at 45 covers one row of it.
    EXPECT_TRUE(grid.pixelColor(94, 44) == QColor(200, 0, 0) || grid.pixelColor(94, 46) == QColor(200, 0, 0));
    EXPECT_TRUE(grid.pixelColor(89, 20) == QColor(200, 0, 0) || grid.pixelColor(91, 20) == QColor(200, 0, 0));
    EXPECT_EQ(grid.pixelColor(30, 20), QColor(Qt::black));
    EXPECT_EQ(grid.pixelColor(20, 20), QColor(128, 128, 128));
}

// Catches lists that take typed keys or keep quiet about them.
TEST(KeypadWindowTest, ListsRefuseTypingWithABeep) {
    int beeps = 0;
    ui::SetBeepHook([&] { ++beeps; });
    ui::StringTable texts;
    texts.Load(ui::KXPTZRemoteStringsText());
    kxptz::Keypad keypad([](const kxptz::Command&) {});
    kxptz::KeypadWidget window(keypad, [&](const std::function<void(kxptz::Keypad&)>& a) { a(keypad); }, texts);
    keypad.ShowControl(1, 3);
    keypad.NewCommand(61, 1, "Gate;Door;");
    window.Sync();
    auto* list = window.findChild<QComboBox*>(QStringLiteral("cmbPreset_3"));
    ASSERT_NE(list, nullptr);
    QTest::keyClick(list, Qt::Key_D);
    QTest::keyClick(list, Qt::Key_Down);
    EXPECT_EQ(beeps, 2);
    EXPECT_EQ(list->currentIndex(), 0);
    ui::SetBeepHook({});
}

// Catches a control that is freed under its own window's click when the
// host lets it go from the event (the window must stop using it).
TEST_F(PtzContainer, HostLetsGoFromTheEvent) {
    Show(2, 3);
    sink->Take();
    QPointer<QWidget> window = host.HostedWidget();
    QPointer<QWidget> left = Find(QStringLiteral("btnLeft_3"));
    ASSERT_TRUE(window && left);
    // The host detaches the control as soon as it hears the command.
    auto letGo = com::MakeObject<LettingGoSink>();
    letGo->onHeard = [this] {
        host.Detach();
        hosted = {};
        control = {};
        sink = {};
    };
    ASSERT_EQ(ui::test::AdviseOnDispatchPoint(*control.Get(), *letGo.Get()), com::S_OK);
    Click(left);
    EXPECT_EQ(letGo->heard, 1);
    EXPECT_FALSE(control);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(window);
}

// Catches a keypad control whose interfaces, connection point or member names a container finds moved.
TEST(PtzHostView, ContainerSeesTheKeypadsInterfacesPointAndMembers) {
    ui::test::ExpectHostView(kxptz::kProgId, {kxptz::IID_PTZRemote, kxptz::DIID_PTZRemoteEvents,
                                              com::IID_IDispatch, "showCONTROL", kxptz::DISPID_SHOWCONTROL});
}
