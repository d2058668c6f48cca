// Loads every library the programs load by name from the program folder, uses
// each and ends, the way KXClient does: this program is linked like KXClient
// (its symbols exported, the client's core and windowing layers inside), so a
// library that carries a second copy of the program's globals binds that copy
// to the program's own objects. Their constructors then run again over the
// program's objects as the library loads (the settings key falls back to its
// first value) and their destructors twice at exit (heap corruption after main
// returns). A library's windows must live on the program's user-interface
// loop as they do in the program itself: the task wizard's pages are checked
// for posted messages (from a worker) and timers while the wizard runs. Exit
// status 0 only when every library loaded, worked and left the program's
// objects alone, through to the end of the process.
#include "client/core/LogFile.h"
#include "client/core/ProgramGlobals.h"
#include "platform/com/ClassTable.h"
#include "platform/com/Dispatch.h"
#include "platform/dynlib/DynamicLibrary.h"
#include "platform/file/KnownFolders.h"
#include "platform/messages/MessageTarget.h"
#include "platform/messages/Timers.h"
#include "platform/sync/WaitResult.h"
#include "ui/ControlHost.h"
#include "ui/LoopBridge.h"

#include <QApplication>
#include <QDialog>
#include <QElapsedTimer>
#include <QTimer>
#include <QWidget>

#include <cstdio>
#include <functional>
#include <string>
#include <string_view>
#include <thread>
#include <typeinfo>
#include <vector>

namespace {

using plat::com::ComPtr;
using plat::com::IDispatch;
using plat::com::Variant;

int g_failures = 0;

void Fail(std::string_view library, std::string_view what) {
    std::fprintf(stderr, "%.*s: %.*s\n", static_cast<int>(library.size()), library.data(),
                 static_cast<int>(what.size()), what.data());
    ++g_failures;
}

// The program's globals as this program set them, checked after every load.
const std::string kProbeKey = std::string(kInitialSettingsKey) + "LoadedLibrariesProbe\\";
const std::string kProbeProduct = "Loaded libraries probe";

void CheckGlobals(std::string_view library) {
    if (g_strSettingsKey != kProbeKey) {
        Fail(library, "the program's settings key changed to \"" + g_strSettingsKey + "\"");
    }
    if (g_strProductName != kProbeProduct) {
        Fail(library, "the program's product name changed to \"" + g_strProductName + "\"");
    }
}

// A control: made by ProgID, hosted in a window, given the program's settings
// key where it takes one, and let go again.
void UseControl(const char* progId, QWidget& owner) {
    ComPtr<IDispatch> control;
    if (plat::com::Failed(plat::com::CreateInstance(progId, control))) {
        Fail(progId, "not created");
        return;
    }
    CheckGlobals(progId);
    ComPtr<ui::IHostedControl> hosted;
    if (plat::com::Succeeded(control.As(hosted))) {
        ui::ControlHost host(owner);
        if (!host.Attach(*hosted.Get(), 1000, QString::fromLatin1(progId), QRect(0, 0, 80, 60))) {
            Fail(progId, "not hosted");
        }
        QApplication::processEvents();
        host.Detach();
    }
    plat::com::DISPID key = 0;
    if (plat::com::Succeeded(control->GetIDsOfNames("RegistryKey", &key))) {
        const Variant value = Variant::Text(g_strSettingsKey);
        Variant ignored;
        if (plat::com::Failed(control->Invoke(key, plat::com::DISPATCH_PROPERTYPUT, {&value, 1}, &ignored))) {
            Fail(progId, "refused its settings key");
        }
        Variant back;
        if (plat::com::Failed(control->Invoke(key, plat::com::DISPATCH_PROPERTYGET, {}, &back)) ||
            back.str != g_strSettingsKey) {
            Fail(progId, "did not keep its settings key");
        }
    }
}

// Runs the event loops until `done` holds; false after 20 s.
bool ProcessUntil(const std::function<bool()>& done) {
    QElapsedTimer clock;
    clock.start();
    while (!done()) {
        if (clock.elapsed() > 20000) {
            return false;
        }
        QApplication::processEvents(QEventLoop::WaitForMoreEvents, 20);
    }
    return true;
}

// The windows of a running wizard (the sheet and its pages): each must be a
// target of the program's message layer on its user-interface loop, take a
// message a worker posts and run a timer. The writer page's media poll and
// every other timer of a hosted window depend on this.
void CheckWizardWindows(QDialog& sheet, plat::MessageLoop& uiLoop) {
    constexpr const char* kName = "TASKOWIZ.TaskoWizCtrl";
    constexpr plat::UINT kProbeMessage = plat::WM_USER + 0x3f5;
    constexpr plat::UINT kProbeTimer = 0x7f5;
    std::vector<plat::MessageTarget*> targets;
    QList<QWidget*> widgets = sheet.findChildren<QWidget*>();
    widgets.prepend(&sheet);
    for (QWidget* widget : widgets) {
        if (auto* target = dynamic_cast<plat::MessageTarget*>(widget)) {
            targets.push_back(target);
        }
    }
    if (targets.size() < 2) {
        Fail(kName, "the wizard has no pages to check");
        return;
    }
    for (plat::MessageTarget* target : targets) {
        const plat::TargetId id = target->GetTargetId();
        const std::string name = typeid(*target).name();
        if (!(target->Loop() == uiLoop.Handle())) {
            Fail(kName, name + " is not on the program's user-interface loop");
            continue;
        }
        bool posted = false;
        std::thread worker([&] { posted = plat::PostMessage(id, kProbeMessage); });
        worker.join();
        if (!posted) {
            Fail(kName, name + " refused a message from a worker");
            continue;
        }
        if (!ProcessUntil([&] { return !plat::IsPending(id, kProbeMessage); })) {
            Fail(kName, name + " never took a message from a worker");
            continue;
        }
        if (!plat::SetOneShotTimer(id, kProbeTimer, plat::kMinimumTimerMs)) {
            Fail(kName, name + " refused a timer");
            continue;
        }
        if (!ProcessUntil([&] { return uiLoop.NextTimerDelayMs() == plat::INFINITE; })) {
            Fail(kName, name + " timer never ran");
            plat::KillTimer(id, kProbeTimer);
        }
    }
}

// The disc wizard, opened by the control's own method as the desk opens it,
// checked and cancelled from inside its modal run.
void UseTaskWizard(QWidget& owner, plat::MessageLoop& uiLoop) {
    constexpr const char* kName = "TASKOWIZ.TaskoWizCtrl";
    constexpr int32_t kDiscWizard = 2;
    ComPtr<IDispatch> control;
    if (plat::com::Failed(plat::com::CreateInstance(kName, control))) {
        Fail(kName, "not created");
        return;
    }
    ComPtr<ui::IHostedControl> hosted;
    if (plat::com::Failed(control.As(hosted))) {
        Fail(kName, "not a hosted control");
        return;
    }
    ui::ControlHost host(owner);
    if (!host.Attach(*hosted.Get(), 1001, QString::fromLatin1(kName), QRect(0, 0, 80, 60))) {
        Fail(kName, "not hosted");
        return;
    }
    plat::com::DISPID show = 0;
    if (plat::com::Failed(control->GetIDsOfNames("ShowWizard", &show))) {
        Fail(kName, "has no ShowWizard");
        host.Detach();
        return;
    }
    bool seen = false;
    QTimer watch;
    watch.setInterval(20);
    QObject::connect(&watch, &QTimer::timeout, [&] {
        auto* sheet = qobject_cast<QDialog*>(QApplication::activeModalWidget());
        if (sheet == nullptr || seen) {
            return;
        }
        seen = true;
        CheckWizardWindows(*sheet, uiLoop);
        sheet->reject();
    });
    watch.start();
    const Variant type = Variant::I4(kDiscWizard);
    Variant ignored;
    if (plat::com::Failed(control->Invoke(show, plat::com::DISPATCH_METHOD, {&type, 1}, &ignored))) {
        Fail(kName, "did not show its wizard");
    }
    watch.stop();
    if (!seen) {
        Fail(kName, "no wizard came up");
    }
    host.Detach();
    CheckGlobals(kName);
}

void UseOrqCommunication() {
    ComPtr<plat::com::IUnknown> command;
    if (plat::com::Failed(plat::com::CreateInstance("OrqCommunication.NetworkCommand", plat::com::IID_IUnknown,
                                                    command.AsOut()))) {
        Fail("OrqCommunication", "not created");
        return;
    }
    CheckGlobals("OrqCommunication");
}

void UseKXAudio() {
    plat::DynamicLibrary library;
    if (!library.Load(plat::ProgramFolder() + "/libKXAudio.so")) {
        Fail("KXAudio", library.LastError());
        return;
    }
    CheckGlobals("KXAudio");
    const auto present = library.Symbol<int()>("ExpAudioBoardPresent");
    const auto closeAll = library.Symbol<int()>("ExpCloseAllChannels");
    if (present == nullptr || closeAll == nullptr) {
        Fail("KXAudio", "exports missing");
        return;
    }
    present();
    closeAll();
    library.Unload();
    CheckGlobals("KXAudio");
}

} // namespace

int main(int argc, char** argv) {
    QApplication application(argc, argv);
    ui::LoopBridge bridge;
    g_strSettingsKey = kProbeKey;
    g_strProductName = kProbeProduct;
    g_ExceptionsLog.WriteText("Loaded libraries probe started\n");
    {
        QWidget owner;
        owner.resize(320, 240);
        for (const char* progId : {"TASKOWIZ.TaskoWizCtrl", "KXSNAPSHOT.KXSnapshotCtrl", "KXPTZRemote.PTZRemote",
                                   "TamblexJoystickControl.Joystick"}) {
            UseControl(progId, owner);
        }
        UseTaskWizard(owner, bridge.Loop());
        UseOrqCommunication();
        UseKXAudio();
    }
    g_ExceptionsLog.WriteText("Loaded libraries probe ended\n");
    CheckGlobals("the end");
    return g_failures == 0 ? 0 : 1;
}
