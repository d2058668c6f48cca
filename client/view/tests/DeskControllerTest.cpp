#include "client/audio/SoundMgr.h"
#include "client/directory/ConnectionEntryMngr.h"
#include "client/directory/GroupEntry.h"
#include "client/directory/HostEntry.h"
#include "client/directory/tests/LoopbackHostEntry.h"
#include "client/hostcomm/ConnectionMngr.h"
#include "client/hostcomm/MainWnd.h"
#include "client/hostcomm/WindowMessages.h"
#include "client/video/LayoutInfo.h"
#include "client/video/VWnd.h"
#include "client/video/VWndArray.h"
#include "client/view/DeskController.h"
#include "client/view/ViewAudio.h"
#include "client/view/ViewSettings.h"
#include "client/view/tests/LockUpWatch.h"
#include "platform/messages/MessageTarget.h"
#include "platform/sound/MemorySoundBackend.h"
#include "tools/testhost/HostSession.h"
#include "tools/testhost/TestHost.h"
#include "ui/tests/QtTestEnvironment.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {

// The main view as the desk's rules and the connection manager see it:
// notes every call in order and answers with plain fields. The manager's
// close and idle requests go to the controller, as the view passes them.
class WindowsDouble : public IDeskWindows, public IConnectionMngrHost {
public:
    // --- IDeskWindows ---
    void PostCloseToFrame() override { calls.push_back("post close"); }
    void ShowClosingSplash() override { calls.push_back("splash"); }
    void StopAudioAndRecording() override { calls.push_back("stop audio"); }
    void PrepareClose() override { calls.push_back("prepare close"); }
    void OnSessionGone() override { calls.push_back("session gone"); }
    void RestoreNormalView() override { calls.push_back("normal view"); }
    bool AskRestoreConnection() override {
        calls.push_back("ask");
        return answerYes;
    }
    void ResetAllWindows() override { calls.push_back("reset windows"); }
    void ClearHostState() override { calls.push_back("clear host state"); }
    void ShowAllDisconnected() override { calls.push_back("all disconnected"); }
    void RedrawTiles() override { calls.push_back("redraw tiles"); }
    void PrepareConnect() override { calls.push_back("prepare connect"); }
    void ConnectEntry(const DeskEntryChoice* chosen) override {
        calls.push_back("connect " + (chosen ? chosen->name : std::string("selection")));
    }
    void ApplyLayout(int layoutType) override { calls.push_back("layout " + std::to_string(layoutType)); }
    uint32_t GetRetry() const override { return retry; }
    uint32_t GetReconnectSeconds() const override { return reconnectSeconds; }

    // --- IConnectionMngrHost ---
    void ShowStatusText(const std::string&) override {}
    void SetPTZRealTimeMode(bool) override {}
    void SetConnectionState(int) override {}
    std::string GetModemPortName() const override { return {}; }
    bool RunModemDialog() override { return false; }
    bool IsClosingApplication() const override { return controller->IsExiting(); }
    void CloseApplication() override { controller->CloseApplication(); }
    void SetCameraMapEntry(int, int, int) override {}
    bool GetViewControlRight() const override { return false; }
    bool IsOperatorAudioAllowed() const override { return true; }
    int GetBigWindowAudioInput() const override { return 0; }
    CPeerToPeerManager* GetPeerToPeerManager() override { return nullptr; }
    uint32_t GetRetrySetting() const override { return retry; }
    uint32_t GetReconnectTimeSeconds() const override { return reconnectSeconds; }
    ResolverSettings GetResolverSettings() const override { return {}; }
    std::vector<uint8_t> ConvertPcm16To8(std::span<const uint8_t>) override { return std::vector<uint8_t>(8000, 0x80); }

    bool Called(const std::string& call) const { return std::count(calls.begin(), calls.end(), call) > 0; }

    CDeskController* controller = nullptr;
    uint32_t retry = 5;
    uint32_t reconnectSeconds = 5;
    bool answerYes = false;
    std::vector<std::string> calls;
};

// The main frame as sessions post to it: a lost connection goes to the
// controller; status texts are freed.
class FrameDouble : public plat::MessageTarget {
public:
    explicit FrameDouble(CDeskController& controller) : m_controller(controller) {
        hostcomm::SetMainWndTarget(GetTargetId());
    }
    ~FrameDouble() override { hostcomm::SetMainWndTarget(plat::kNoTarget); }
    plat::LRESULT OnMessage(plat::UINT message, plat::WPARAM wParam, plat::LPARAM lParam) override {
        if (message == WTM_STATUSTEXT) {
            delete[] reinterpret_cast<char*>(wParam);
        } else if (message == WTM_DISCONNECT && lParam != 0) {
            m_controller.OnRemoteDisconnect(static_cast<uint64_t>(lParam));
        }
        return 0;
    }

private:
    CDeskController& m_controller;
};

class DeskControllerTest : public ::testing::Test {
protected:
    DeskControllerTest() {
        ui::test::App();
        windows.controller = &controller;
        for (int w = 0; w < kWindows; ++w) {
            SetVWnd(w, std::make_shared<CVWnd>(w));
        }
        controller.SetDirectory(directory.get());
        controller.SetSessions(sessions);
    }
    ~DeskControllerTest() override {
        controller.SetSessions(nullptr);
        controller.SetAudio(nullptr);
        if (audio) {
            sound->SetView(nullptr);
        }
        sessions->DeleteAllSessions();
        sessions.reset();
        // Status texts still queued are the frame's to free.
        ui::test::ProcessUntil([] { return false; }, 20);
        for (int w = 0; w < kWindows; ++w) {
            SetVWnd(w, nullptr);
        }
    }

    // The sound manager on in-memory devices, and the view's audio side on it.
    void UseSoundManager() {
        CSoundMgr::Options options;
        options.sleep = [](uint32_t) {};
        sound = std::make_unique<CSoundMgr>(std::move(options));
        audio = std::make_shared<CViewAudio>(*sound, std::make_shared<CViewSettings>());
        sound->SetView(audio);
        audio->SetConnectionMngr(sessions);
        controller.SetAudio(audio);
    }

    tagHOSTENTRY& AddHost(const std::string& name, uint16_t port) {
        auto entry = LoopbackHostEntry(name, port);
        return *directory->AppendHostEntry(std::move(entry));
    }
    void AddGroup(const std::string& name, const std::string& host, int cameraView) {
        auto group = std::make_unique<tagGROUPENTRY>();
        group->Name = name;
        group->CameraView = cameraView;
        auto cell = std::make_unique<tagCAMERAENTRY>();
        cell->HostName = host;
        group->Cells.push_back(std::move(cell));
        directory->AppendGroupEntry(std::move(group));
    }
    // A session of the entry, logged in at the test host.
    bool ConnectLive(testhost::TestHost& host, testhost::HostSession& side, tagHOSTENTRY& entry) {
        return sessions->ConnectHost(entry) &&
               ui::test::ProcessUntil([&] { return host.ConnectionCount() > 0; }, 5000) &&
               host.WaitForClient(5000) && side.SendHostVersion() &&
               ui::test::ProcessUntil([&] { return sessions->IsAnyConnected(); }, 5000);
    }

    static constexpr int kWindows = 4;
    uint64_t now = 1000000;
    WindowsDouble windows;
    CDeskController controller{windows, [this] { return now; }};
    FrameDouble frame{controller};
    std::unique_ptr<CConnectionEntryMngr> directory = std::make_unique<CConnectionEntryMngr>(true);
    std::shared_ptr<CConnectionMngr> sessions = std::make_shared<CConnectionMngr>(*directory, windows);
    std::shared_ptr<plat::MemorySoundBackend> soundDevices = std::make_shared<plat::MemorySoundBackend>();
    plat::ScopedSoundBackend soundScope{soundDevices};
    std::unique_ptr<CSoundMgr> sound;
    std::shared_ptr<CViewAudio> audio;
};

} // namespace

// Catches a close that hangs when the last session's removal asks for the
// close again while the audio lock is held, and a close that ends before the
// live session has gone or that schedules a reconnect for it.
TEST_F(DeskControllerTest, CloseWithALiveSessionAndASoundManagerEndsAfterTheLoss) {
    UseSoundManager();
    testhost::TestHost host;
    testhost::HostSession side(host, {.cameraCount = 1});
    tagHOSTENTRY& entry = AddHost("Dock", host.Port());
    ASSERT_TRUE(ConnectLive(host, side, entry));

    LockUpWatch watch(20, "closing with a live session and a sound manager");
    controller.CloseApplication();
    EXPECT_TRUE(controller.IsExiting());
    EXPECT_FALSE(windows.Called("post close")) << "the close waits for the session";
    ASSERT_TRUE(ui::test::ProcessUntil([&] { return !controller.HasSessions(); }, 5000));
    EXPECT_TRUE(windows.Called("post close"));
    EXPECT_TRUE(audio->IsExiting()) << "no captured audio goes out any more";
    EXPECT_FALSE(entry.bReconnect) << "a loss during the close schedules nothing";
    EXPECT_TRUE(host.WaitForClientGone(5000));
}

// Catches a close without sessions that waits for a loss that never comes,
// and a close with a session that posts the close before the session went.
TEST_F(DeskControllerTest, CloseWithoutSessionsPostsTheCloseAtOnce) {
    UseSoundManager();
    controller.CloseApplication();
    EXPECT_EQ(windows.calls,
              (std::vector<std::string>{"prepare close", "stop audio", "post close", "splash"}));
    EXPECT_TRUE(controller.IsReconnectBlocked());
}

// Catches a single host's counts not taken as the desk's own (64 tiles for
// a 4-camera host), a group member's counts overriding the group's layout,
// counts out of range, and a new connection that keeps the last host's count.
TEST_F(DeskControllerTest, CameraCountOutsideAndInsideGroupMode) {
    AddGroup("Site", "Gate", 9);
    AddGroup("Bare", "Gate", 0);
    const CLayoutInfo layouts;
    struct Case {
        const char* what;
        const char* entry; // null: a single host
        int hostCameras;
        int hostOutputs;
        int count;  // the desk's camera count after the host's information
        int active; // the count the layout holds
        int outputs;
    };
    for (const Case& c : {
             Case{"single host of 4", nullptr, 4, 2, 4, 4, 2},
             Case{"single host of 1", nullptr, 1, 0, 1, 1, 0},
             Case{"single host claiming 300 cameras", nullptr, 300, 99, 64, 64, 16},
             Case{"group of 9 over a host of 4", "Site", 4, 2, 64, 9, 0},
             Case{"group without its own count", "Bare", 4, 2, 64, 64, 0},
         }) {
        SCOPED_TRACE(c.what);
        controller.OnConnectDisconnect();
        EXPECT_EQ(controller.GetCameraCount(), 64) << "a connection starts with every window";
        controller.SetCurrentEntry(c.entry ? c.entry : "Gate", c.entry != nullptr);
        controller.Counts()->TakeHostCounts(controller.IsGroupConnected(), c.hostCameras, c.hostOutputs);
        EXPECT_EQ(controller.GetCameraCount(), c.count);
        EXPECT_EQ(controller.Counts()->GetOutputCount(), c.outputs);
        EXPECT_EQ(controller.GetActiveCameraCount(), c.active);
        windows.calls.clear();
        controller.ApplyConnectionLayout();
        EXPECT_EQ(windows.calls, std::vector<std::string>{"layout " + std::to_string(layouts.GetLayoutType(c.active))});
    }
}

// Catches a lost host that is scheduled when it should not be (operator
// disconnect, close, group with Retry 0), not scheduled when it should, asked
// about when no question belongs, or scheduled at the wrong time.
TEST_F(DeskControllerTest, ALostHostIsScheduledAskedAboutOrLeftAlone) {
    struct Case {
        const char* what;
        uint32_t retry;
        bool group;
        bool operatorDisconnected;
        bool answerYes;
        bool asked;
        bool scheduled;
        uint64_t dueAfterMs;
        uint32_t retryCount;
    };
    AddGroup("Site", "Yard", 4);
    int round = 0;
    for (const Case& c : {
             Case{"single host, Retry 2", 2, false, false, false, false, true, 7000, 1},
             Case{"single host, Retry 0, Yes", 0, false, false, true, true, true, 0, 1},
             Case{"single host, Retry 0, No", 0, false, false, false, true, false, 0, 0},
             Case{"group member, Retry 0", 0, true, false, true, false, false, 0, 0},
             Case{"group member, Retry 3", 3, true, false, false, false, true, 7000, 1},
             Case{"after the operator disconnected", 5, false, true, true, false, false, 0, 0},
         }) {
        SCOPED_TRACE(c.what);
        testhost::TestHost host;
        testhost::HostSession side(host, {.cameraCount = 2});
        // A host entry of its own per case: the loss schedules by name.
        const std::string name = "Yard" + std::to_string(round++);
        tagHOSTENTRY& entry = AddHost(name, host.Port());
        windows.retry = c.retry;
        windows.reconnectSeconds = 7;
        windows.answerYes = c.answerYes;
        controller.OnConnectDisconnect(); // connect: reconnects allowed again
        controller.SetCurrentEntry(c.group ? "Site" : name, c.group);
        ASSERT_TRUE(ConnectLive(host, side, entry));
        if (c.operatorDisconnected) {
            controller.OnConnectDisconnect();
        }
        windows.calls.clear();
        host.CloseClient();
        ASSERT_TRUE(ui::test::ProcessUntil([&] { return !controller.HasSessions(); }, 5000));
        EXPECT_EQ(windows.Called("ask"), c.asked);
        EXPECT_EQ(entry.bReconnect != 0, c.scheduled);
        if (c.scheduled) {
            EXPECT_EQ(entry.NextRetryTick, now + c.dueAfterMs);
        }
        EXPECT_EQ(entry.RetryCount, c.retryCount);
        EXPECT_FALSE(windows.Called("post close"));
    }
}
