#pragma once

#include "client/audio/SoundMgr.h"
#include "client/core/Settings.h"
#include "client/directory/ConnectionEntryMngr.h"
#include "client/directory/GroupEntry.h"
#include "client/directory/HostEntry.h"
#include "client/directory/tests/LoopbackHostEntry.h"
#include "client/hostcomm/ConnectionMngr.h"
#include "client/hostcomm/MainWnd.h"
#include "client/shell/MainFrame.h"
#include "client/shell/SplashWnd.h"
#include "client/shell/tests/ShellTestSupport.h"
#include "client/view/AmbrelView.h"
#include "client/view/CallWin.h"
#include "client/view/HostedControls.h"
#include "client/view/ViewDialogs.h"
#include "client/view/ViewGlobals.h"
#include "client/view/tests/LockUpWatch.h"
#include "platform/sound/MemorySoundBackend.h"
#include "tools/testhost/HostSession.h"
#include "tools/testhost/TestHost.h"
#include "ui/MessageBox.h"
#include "ui/ScreenMonitorProvider.h"
#include "ui/StringTable.h"
#include "ui/tests/QtTestEnvironment.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <unistd.h>

namespace ui {
std::string_view KXClientStringsText();
}

namespace desktest {

// A group of two hosts' cameras: the first `perHost` cells show cameras 0 ..
// perHost - 1 of `first`, the next as many those of `second`.
inline std::unique_ptr<tagGROUPENTRY> TwoHostGroup(const std::string& name, const std::string& first,
                                                   const std::string& second, int perHost) {
    auto group = std::make_unique<tagGROUPENTRY>();
    group->Name = name;
    group->CameraView = 2 * perHost;
    for (int c = 0; c < 2 * perHost; ++c) {
        auto cell = std::make_unique<tagCAMERAENTRY>();
        cell->Index = c;
        cell->HostName = c < perHost ? first : second;
        cell->ID = c % perHost;
        group->Cells.push_back(std::move(cell));
    }
    return group;
}

// The connection list's selection as the status window reads it.
class SelectionDouble : public ICallWinConnectionList {
public:
    std::optional<Row> GetRow(int index) const override {
        std::lock_guard lock(m_lock);
        if (index != -1 || selected.empty()) {
            return std::nullopt;
        }
        return Row{selected, group};
    }
    void OnHostAnswer(const std::string&, bool) override {}

    void Select(const std::string& name, bool isGroup) {
        std::lock_guard lock(m_lock);
        selected = name;
        group = isGroup;
    }

private:
    mutable std::mutex m_lock;
    std::string selected;
    bool group = false;
};

// The whole desk in a main frame, on the offscreen screens, with test hosts
// on loopback and, where a test asks for one, a sound manager on in-memory
// devices (the shipped program always has one).
class DeskFixture : public ::testing::Test {
protected:
    void SetUp() override {
        ui::test::App();
        ui::Strings().Load(ui::KXClientStringsText());
        apptest::ResetSettings();
        ui::ScreenMonitorProvider::Install();
    }
    void TearDown() override {
        ui::SetMessageBoxResponder({});
        hostcomm::SetMainWndTarget(plat::kNoTarget);
        CSplashWnd::HideSplashScreen();
        frame.reset();
        SetMonitorProvider(nullptr);
        if (sound) {
            g_pSoundMgr = nullptr;
            sound.reset();
        }
        apptest::ResetSettings();
    }

    // A sound manager before the view starts; the capture library stays out
    // (loading it in a test program leaves its tables behind).
    void UseSoundManager() {
        CSoundMgr::Options options;
        options.sleep = [](uint32_t) {};
        sound = std::make_unique<CSoundMgr>(std::move(options));
        g_pSoundMgr = sound.get();
    }

    void Start() {
        RegSetDword(g_strSettingsKey, "Retry", 5);
        RegSetDword(g_strSettingsKey, "ReconnectTime", 5);
        char folder[] = "/tmp/kx-nocapture.XXXXXX";
        ASSERT_NE(::mkdtemp(folder), nullptr);
        ::setenv("KX_PROGRAM_DIR", folder, 1);
        frame = std::make_unique<CMainFrame>();
        frame->Create([&](CMainFrame& owner) {
            CAmbrelView::Options options;
            options.timeFormat = "HH:mm:ss";
            options.timeFormatGiven = true;
            options.createSnapshotControl = createSnapshot;
            options.createJoystick = createJoystick;
            // Monitoring mode: nothing is loaded from or saved to the stores.
            options.createDirectory = [] { return std::make_unique<CConnectionEntryMngr>(true); };
            options.createDialogs = createDialogs;
            auto made = std::make_unique<CAmbrelView>(owner, options);
            view = made.get();
            return made;
        });
        ::unsetenv("KX_PROGRAM_DIR");
        ::rmdir(folder);
        view->GetStatusWindow()->SetConnectionList(list);
        hostcomm::SetMainWndTarget(frame->GetTargetId());
        ASSERT_TRUE(ui::test::ProcessUntil([&] { return view->GetFullScreenList() != nullptr; }, 3000));
    }

    tagHOSTENTRY& AddHost(const std::string& name, uint16_t port) {
        auto entry = LoopbackHostEntry(name, port);
        return *view->GetStatusWindow()->Directory().AppendHostEntry(std::move(entry));
    }

    // Connects the selected entry and answers as the host; true once the
    // desk shows live windows and the host's cameras are laid out.
    bool ConnectAndWait(testhost::TestHost& host, testhost::HostSession& side, const std::string& name,
                        bool group = false) {
        list->Select(name, group);
        view->OnConnectDisconnect();
        return ui::test::ProcessUntil([&] { return host.ConnectionCount() > 0; }, 5000) &&
               host.WaitForClient(5000) && side.SendHostVersion() &&
               ui::test::ProcessUntil([&] { return view->IsAnyConnected() && g_nViewState.load() == 2; }, 5000);
    }

    // The joystick control's factory of the view (none: no joystick).
    CCallWin::JoystickFactory createJoystick;
    // The snapshot manager's factory (none by default).
    std::function<std::unique_ptr<CKXSnapshot>()> createSnapshot = [] { return std::unique_ptr<CKXSnapshot>(); };
    std::shared_ptr<SelectionDouble> list = std::make_shared<SelectionDouble>();
    // The dialogs of the view's commands; none: the program's.
    std::function<std::unique_ptr<IViewDialogs>(CAmbrelView&)> createDialogs;
    std::unique_ptr<CMainFrame> frame;
    CAmbrelView* view = nullptr;
    std::shared_ptr<plat::MemorySoundBackend> soundDevices = std::make_shared<plat::MemorySoundBackend>();
    plat::ScopedSoundBackend soundScope{soundDevices};
    std::unique_ptr<CSoundMgr> sound;
};

} // namespace desktest
