// The task wizard's test container: a window that creates the control by
// ProgID from the program folder, fills it with a few recordings and an
// archive span as the desk does, shows the wizard of each type from its
// buttons and lists every event the control raises. An archive request is
// answered with a made-up progress (time left, percentages up to 100).
//
// taskowiz_container [--shots DIR]: with --shots, walks the wizards by itself,
// saves a picture of each page into DIR and ends.

#include "controls/taskowiz/TaskoWizIds.h"
#include "platform/com/ClassTable.h"
#include "platform/com/ConnectionPoint.h"
#include "platform/com/Dispatch.h"
#include "platform/time/OleDate.h"
#include "ui/ControlHost.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCalendarWidget>
#include <QDialog>
#include <QDir>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QSlider>
#include <QStackedWidget>
#include <QTimer>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <bit>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace com = plat::com;
using com::Variant;

namespace {

// Turns an event into one log line, such as Completed(2), choosing the format of each argument by
// its variant type.
std::string Describe(com::DISPID id, std::span<const Variant> args) {
    static const char* const kNames[] = {"", "PlayRecording", "KillCreateArchive", "CreateKXArchive",
                                         "CreateAVI", "Completed", "PlayArchive"};
    // The names are indexed by event id, so the empty entry fills place 0; an id outside 1 to 6 is
    // printed as a number.
    std::string line = id >= 1 && id <= 6 ? kNames[id] : std::to_string(id);
    line += "(";
    for (size_t i = 0; i < args.size(); ++i) {
        const Variant& v = args[i];
        line += i ? ", " : "";
        char text[64];
        if (v.vt == com::VT_DATE) {
            // A date travels as the bit pattern of a double, so it is cast back bit by bit and not
            // converted as a number.
            line += plat::OleDate(std::bit_cast<double>(v.bits)).Format("%Y-%m-%d %H:%M:%S");
        } else if (v.vt == com::VT_BSTR) {
            line += "\"" + v.str + "\"";
        } else if (v.vt == com::VT_I8) {
            std::snprintf(text, sizeof text, "0x%016llx", static_cast<unsigned long long>(v.bits));
            line += text;
        } else {
            line += std::to_string(v.AsI4Bits());
        }
    }
    return line + ")";
}

// The receiver of the control's events: it passes id and arguments to the handler and always
// reports success.
class Sink : public com::IDispatch {
public:
    explicit Sink(std::function<void(com::DISPID, std::span<const Variant>)> handler) : m_handler(std::move(handler)) {}
    void* FindInterface(const com::IID& iid) {
        // The control's connection point is found under IDispatch's id, so answering for that
        // interface and IUnknown is enough here.
        return iid == com::IID_IUnknown || iid == com::IID_IDispatch ? static_cast<com::IDispatch*>(this) : nullptr;
    }
    HRESULT GetIDsOfNames(std::string_view, com::DISPID*) override { return com::DISP_E_UNKNOWNNAME; }
    HRESULT Invoke(com::DISPID id, uint16_t, std::span<const Variant> args, Variant*) override {
        m_handler(id, args);
        return com::S_OK;
    }

private:
    std::function<void(com::DISPID, std::span<const Variant>)> m_handler;
};

// Packs an OLE date, counted in days, into a variant; the counterpart of the date case in
// Describe.
Variant Date(double d) {
    return Variant::Fixed(com::VT_DATE, std::bit_cast<uint64_t>(d));
}

// Holds the control, its host and the event connection. Create sets these up, and ShowWizard and
// Call then work on them. Events come back through the sink into OnEvent, which starts or stops
// the timer that plays the archive's progress.
class ContainerWindow : public QWidget {
public:
    ContainerWindow() {
        setWindowTitle(QStringLiteral("Task wizard test container"));
        auto* layout = new QVBoxLayout(this);
        auto* buttons = new QHBoxLayout();
        struct Command {
            const char* text;
            int type;
        };
        for (const Command& c : {Command{"Playback Video", 1}, Command{"Create Archive", 3},
                                 Command{"Create CD or DVD", 2}, Command{"Backup Recordings To CD or DVD", 6}}) {
            auto* button = new QPushButton(QString::fromLatin1(c.text), this);
            // The type is captured by value, because c ends with the loop while the button lives
            // on.
            connect(button, &QPushButton::clicked, this, [this, type = c.type] { ShowWizard(type); });
            buttons->addWidget(button);
        }
        layout->addLayout(buttons);
        m_status = new QLabel(this);
        layout->addWidget(m_status);
        m_log = new QListWidget(this);
        layout->addWidget(m_log, 1);
        resize(720, 360);
        m_host = std::make_unique<ui::ControlHost>(*this);
        // Ten steps of 400 ms make a whole archive run last about four seconds.
        m_progress.setInterval(400);
        connect(&m_progress, &QTimer::timeout, this, [this] { Advance(); });
    }

    bool Create() {
        const HRESULT hr = com::CreateInstance(taskowiz::kProgId, m_control);
        if (com::Failed(hr)) {
            m_status->setText(QStringLiteral("The control could not be created (0x%1)").arg(static_cast<unsigned>(hr), 8, 16));
            return false;
        }
        com::ComPtr<ui::IHostedControl> hosted;
        // The control is given a place in the window only if it offers the hosting interface; the
        // rest works through IDispatch alone.
        if (com::Succeeded(m_control.As(hosted))) {
            m_host->Attach(*hosted.Get(), 5011, QStringLiteral("Tasko_wizards"), QRect(0, 0, 10, 10));
        }
        com::ComPtr<com::IConnectionPointContainer> points;
        m_control.As(points);
        points->FindConnectionPoint(com::IID_IDispatch, m_point.ReleaseAndGetAddressOf());
        m_sink = com::MakeObject<Sink>([this](com::DISPID id, std::span<const Variant> args) { OnEvent(id, args); });
        // The cookie identifies this connection and is needed to end it in the destructor.
        m_point->Advise(m_sink.Get(), &m_cookie);
        m_status->setText(QStringLiteral("Control %1 created; recordings today 09:00-10:00 and 14:00-16:30, "
                                         "yesterday 23:30-01:00; an archive today 12:00-13:00")
                              .arg(QString::fromLatin1(taskowiz::kProgId)));
        return true;
    }

    ~ContainerWindow() override {
        // The sink's handler holds a pointer to this window, so the connection is ended before
        // anything is torn down. The host goes next, while m_control still keeps the control
        // alive.
        if (m_point) {
            m_point->Unadvise(m_cookie);
        }
        m_host.reset();
    }

    // Fills the control before each wizard, so the spans follow the current day. Invoke returns
    // only after the modal sheet has ended; until then events and timer ticks are handled inside
    // the sheet's loop.
    void ShowWizard(int type) {
        Fill();
        Variant shown;
        const Variant arg = Variant::I4(type);
        m_control->Invoke(taskowiz::DISPID_SHOWWIZARD, com::DISPATCH_METHOD, std::span(&arg, 1), &shown);
        Log("ShowWizard(" + std::to_string(type) + ") returned");
    }

    HRESULT Call(com::DISPID id, std::vector<Variant> args) {
        return m_control->Invoke(id, com::DISPATCH_METHOD, args, nullptr);
    }

private:
    void Fill() {
        const Variant cameras = Variant::I2(16);
        m_control->Invoke(taskowiz::DISPID_NUMCAMERAS, com::DISPATCH_PROPERTYPUT, std::span(&cameras, 1), nullptr);
        const Variant key = Variant::Text("Software\\Halvent\\Remote\\");
        m_control->Invoke(taskowiz::DISPID_REGISTRYKEY, com::DISPATCH_PROPERTYPUT, std::span(&key, 1), nullptr);
        for (int i = 0; i < 16; ++i) {
            // The index counts from 0 and the name from 1: index 3 is "Camera4", the one camera
            // that gets 0 as its last argument.
            Call(taskowiz::DISPID_SETCAMERAINFO,
                 {Variant::I2(static_cast<int16_t>(i)), Variant::Text("Camera" + std::to_string(i + 1)),
                  Variant::I4(i == 3 ? 0 : 1)});
        }
        // Old recordings are removed first, or every further wizard would add the same spans
        // again.
        Call(taskowiz::DISPID_REMOVERECORDINGS, {});
        const plat::OleDate now = plat::OleDate::GetCurrentTime();
        // Midnight today; a day is 1.0 in an OLE date, so an hour is 1/24 and 16.5 / 24 means
        // 16:30.
        const double today = plat::OleDate(now.GetYear(), now.GetMonth(), now.GetDay(), 0, 0, 0).Value();
        // Times are sent one per call, a start followed by its end. The last pair runs across
        // midnight, from 23:30 yesterday to 01:00 today.
        for (const double d : {today + 9.0 / 24, today + 10.0 / 24, today + 14.0 / 24, today + 16.5 / 24,
                               today - 0.5 / 24, today + 1.0 / 24}) {
            Call(taskowiz::DISPID_ADDRECORDING, {Date(d)});
        }
        Call(taskowiz::DISPID_ADDARCHIVE, {Date(today + 12.0 / 24)});
        Call(taskowiz::DISPID_ADDARCHIVE, {Date(today + 13.0 / 24)});
    }

    void OnEvent(com::DISPID id, std::span<const Variant> args) {
        Log(Describe(id, args));
        if (id == taskowiz::EVENT_CREATEKXARCHIVE || id == taskowiz::EVENT_CREATEAVI) {
            // Both kinds of archive start again from zero, even if an earlier run is still
            // ticking.
            m_percent = 0;
            m_progress.start();
        } else if (id == taskowiz::EVENT_KILLCREATEARCHIVE) {
            m_progress.stop();
        }
    }

    // One tick of the made-up progress: the time left first, then the percentage, until 100 stops
    // the timer.
    void Advance() {
        m_percent = std::min(100, m_percent + 10);
        Call(taskowiz::DISPID_UPDATETIMELEFT,
             {Variant::Text(std::to_string((100 - m_percent) / 10 * 4 / 10) + " seconds")});
        Call(taskowiz::DISPID_UPDATEPROGRESS, {Variant::I2(static_cast<int16_t>(m_percent))});
        if (m_percent >= 100) {
            m_progress.stop();
        }
    }

    void Log(const std::string& line) {
        m_log->addItem(QString::fromStdString(line));
        std::printf("%s\n", line.c_str());
        // Flushed at once, so that the lines also appear in time when the output goes to a pipe or
        // file.
        std::fflush(stdout);
    }

    com::ComPtr<com::IDispatch> m_control;
    com::ComPtr<com::IConnectionPoint> m_point;
    com::ComPtr<Sink> m_sink;
    uint32_t m_cookie = 0;
    std::unique_ptr<ui::ControlHost> m_host;
    QLabel* m_status = nullptr;
    QListWidget* m_log = nullptr;
    QTimer m_progress;
    int m_percent = 0;
};

// --- The picture walk (--shots) ---

QDialog* OpenSheet() {
    // The control's sheet is known here only by the object name that TaskoWizard's constructor
    // gives it; null when none is visible.
    for (QWidget* w : QApplication::topLevelWidgets()) {
        if (w->objectName() == QLatin1String("TaskoWizard") && w->isVisible()) {
            return qobject_cast<QDialog*>(w);
        }
    }
    return nullptr;
}

QWidget* Page(QDialog* sheet) {
    auto* stack = sheet->findChild<QStackedWidget*>();
    return stack ? stack->currentWidget() : nullptr;
}

// Waits in an event loop of its own instead of sleeping, so that painting, timers and the
// control's queued reports go on meanwhile.
void Settle(int ms = 150) {
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

void Click(QWidget* root, int id) {
    // Controls are found by object name, "ctl" and the id in decimal: 0x3024 becomes "ctl12324".
    // If no such button exists, nothing is clicked and only the wait remains.
    if (auto* b = root->findChild<QAbstractButton*>(QStringLiteral("ctl%1").arg(id))) {
        b->click();
    }
    Settle();
}

// Waits first so that pending painting is done. The folder must exist already; main creates it.
void Shot(QWidget* w, const QString& dir, const char* name) {
    Settle();
    w->grab().save(dir + "/" + name + ".png");
    std::printf("saved %s.png\n", name);
}

// Only for a page that has both sliders, as neither lookup is checked for null.
void PickTime(QDialog* sheet, int h, int m) {
    QWidget* page = Page(sheet);
    page->findChild<QSlider*>(QStringLiteral("ctl208"))->setValue(h);
    page->findChild<QSlider*>(QStringLiteral("ctl209"))->setValue(m);
    Settle();
}

// Runs step once the wizard shows.
void WhenShown(std::function<void(QDialog*)> step) {
    QTimer::singleShot(300, [step] {
        if (QDialog* sheet = OpenSheet()) {
            step(sheet);
        }
    });
}

// Runs three wizards in turn, each with its step queued beforehand. A step has to end by closing
// its sheet, or ShowWizard would not return and the walk would stop there.
void WalkAndShoot(ContainerWindow& window, const QString& dir) {
    constexpr int kNext = 0x3024;
    constexpr int kFinish = 0x3025;
    Shot(&window, dir, "container");
    WhenShown([dir](QDialog* sheet) {
        PickTime(sheet, 9, 30);
        Shot(sheet, dir, "play-date-page");
        Click(sheet, kFinish);
    });
    window.ShowWizard(1);
    WhenShown([dir](QDialog* sheet) {
        PickTime(sheet, 14, 10);
        Shot(sheet, dir, "archive-start-page");
        Click(sheet, kNext);
        PickTime(sheet, 15, 45);
        Shot(sheet, dir, "archive-end-page");
        Click(sheet, kNext);
        Shot(sheet, dir, "archive-settings-page");
        Click(Page(sheet), 258);
        Click(Page(sheet), 253);
        Shot(sheet, dir, "archive-settings-mp4");
        Click(sheet, kNext);
        // With the waits in Click and Shot this comes to about 1.8 seconds, some four ticks of the
        // timer, so the picture shows a run still under way.
        Settle(1500);
        Shot(sheet, dir, "archive-progress-page");
        // Takes the total past the four seconds a full run needs, so the next picture shows it
        // finished.
        Settle(3500);
        Shot(sheet, dir, "archive-progress-done");
        Click(sheet, kNext);
        Shot(sheet, dir, "another-archive-page");
        Click(sheet, kFinish);
    });
    window.ShowWizard(3);
    WhenShown([dir](QDialog* sheet) {
        Shot(sheet, dir, "have-archive-page");
        // Calls the sheet's own override through QDialog, so the burn page and the active page are
        // asked as with a real cancel.
        sheet->reject();
    });
    window.ShowWizard(2);
    Shot(&window, dir, "container-after");
}

} // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    ContainerWindow window;
    window.show();
    if (!window.Create()) {
        // The window stays open after a failure so that the status line with the error code can be
        // read.
        return app.exec();
    }
    const QStringList arguments = QCoreApplication::arguments();
    const qsizetype shots = arguments.indexOf(QStringLiteral("--shots"));
    // Place 0 is the program's name, and the option counts only when a folder follows it.
    if (shots > 0 && shots + 1 < arguments.size()) {
        const QString dir = arguments[shots + 1];
        QDir().mkpath(dir);
        // Started from a timer so that the walk begins once the event loop runs. The window may be
        // captured by reference, as it lives until after exec returns.
        QTimer::singleShot(300, [&window, dir] {
            WalkAndShoot(window, dir);
            QCoreApplication::quit();
        });
    }
    return app.exec();
}
