// Loads every library the programs load by name from the program folder, uses
// each and ends, the way KXClient does: this program is linked like KXClient
// (its symbols exported, the client's core and windowing layers inside), so a
// library that carries a second copy of the program's globals binds that copy
// to the program's own objects. Their constructors then run again over the
// program's objects as the library loads (the settings key falls back to its
// first value) and their destructors twice at exit (heap corruption after main
// returns). Exit status 0 only when every library loaded, worked and left the
// program's objects alone, through to the end of the process.
#include "client/core/LogFile.h"
#include "client/core/ProgramGlobals.h"
#include "platform/com/ClassTable.h"
#include "platform/com/Dispatch.h"
#include "platform/dynlib/DynamicLibrary.h"
#include "platform/file/KnownFolders.h"
#include "ui/ControlHost.h"
#include "ui/LoopBridge.h"

#include <QApplication>
#include <QWidget>

#include <cstdio>
#include <string>
#include <string_view>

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
        UseOrqCommunication();
        UseKXAudio();
    }
    g_ExceptionsLog.WriteText("Loaded libraries probe ended\n");
    CheckGlobals("the end");
    return g_failures == 0 ? 0 : 1;
}
