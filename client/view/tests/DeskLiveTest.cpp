#include "client/directory/GroupEntry.h"
#include "client/video/FullScreen.h"
#include "client/video/FullScreenList.h"
#include "client/video/LayoutInfo.h"
#include "client/view/ViewServices.h"
#include "client/view/tests/DeskFixture.h"
#include "tools/testhost/LiveHost.h"

#include <memory>
#include <string>
#include <vector>

namespace {

using desktest::DeskFixture;

class DeskLiveTest : public DeskFixture {
protected:
    // A group of the named hosts, `perHost` cameras each, laid out for `cameraView`.
    void AddGroup(const std::string& name, const std::vector<std::string>& hosts, int perHost, int cameraView) {
        auto group = std::make_unique<tagGROUPENTRY>();
        group->Name = name;
        group->CameraView = cameraView;
        int index = 0;
        for (const std::string& host : hosts) {
            for (int c = 0; c < perHost; ++c) {
                auto cell = std::make_unique<tagCAMERAENTRY>();
                cell->Index = index++;
                cell->HostName = host;
                cell->ID = c;
                group->Cells.push_back(std::move(cell));
            }
        }
        view->GetStatusWindow()->Directory().AppendGroupEntry(std::move(group));
    }
    void Connect(const std::string& name, bool group) {
        list->Select(name, group);
        view->OnConnectDisconnect();
    }
};

} // namespace

// Catches a close that never ends (or ends only after a long wait) while live
// hosts stream and a sound manager runs: the last session's removal asking for
// the close again under the lock that keeps captured audio from the sessions.
TEST_F(DeskLiveTest, ExitWithLiveHostsAndASoundManagerEndsPromptly) {
    struct Case {
        const char* what;
        int hosts;
        bool group;
    };
    for (const Case& c : {Case{"one host", 1, false}, Case{"a group of two hosts", 2, true}}) {
        SCOPED_TRACE(c.what);
        UseSoundManager();
        Start();
        ASSERT_NE(view->Audio(), nullptr);
        std::vector<std::unique_ptr<testhost::LiveHost>> hosts;
        std::vector<std::string> names;
        for (int h = 0; h < c.hosts; ++h) {
            hosts.push_back(std::make_unique<testhost::LiveHost>(testhost::LiveHost::Options{
                .cameras = 4, .framesPerSecond = 25, .systemId = static_cast<uint32_t>(20 + h)}));
            names.push_back("Host" + std::to_string(h));
            AddHost(names.back(), hosts.back()->Port());
        }
        if (c.group) {
            AddGroup("Site", names, 4, 4 * c.hosts);
        }
        Connect(c.group ? "Site" : names.front(), c.group);
        ASSERT_TRUE(ui::test::ProcessUntil(
            [&] {
                for (const auto& host : hosts) {
                    if (host->FramesSent() < 10) {
                        return false;
                    }
                }
                return view->IsAnyConnected();
            },
            10000))
            << "every host streams";
        frame->show();
        {
            LockUpWatch watch(20, "closing with live hosts and a sound manager");
            frame->SendMessage(WM_SYSCOMMAND, SC_CLOSE);
            EXPECT_TRUE(view->IsClosing());
            EXPECT_TRUE(ui::test::ProcessUntil([&] { return !frame->isVisible(); }, 5000))
                << "the frame closes within 5 s";
        }
        EXPECT_FALSE(view->GetConnectionMngr()->HasSessions());
        hosts.clear();
        TearDown();
        SetUp();
    }
}

// Catches a view that keeps 64 camera windows (and their tiles and frame
// requests) for a single host of fewer cameras, or that lets a group member's
// count override the group's own layout.
TEST_F(DeskLiveTest, ASingleHostsCameraCountIsTheViewsOwnButNotInAGroup) {
    struct Case {
        const char* what;
        bool group;
        int hostCameras;
        int expectedCount;     // the view's camera count once connected
        int expectedLayoutFor; // the count whose layout the windows show
    };
    for (const Case& c : {Case{"single host of 4", false, 4, 4, 4}, Case{"single host of 9", false, 9, 9, 9},
                          Case{"group of 9 over a host of 4", true, 4, 64, 9}}) {
        SCOPED_TRACE(c.what);
        Start();
        testhost::LiveHost host({.cameras = c.hostCameras, .framesPerSecond = 10, .systemId = 31});
        AddHost("Lobby", host.Port());
        if (c.group) {
            AddGroup("Hall", {"Lobby"}, c.hostCameras, 9);
        }
        Connect(c.group ? "Hall" : "Lobby", c.group);
        const int expectedTiles = CLayoutInfo().GetWindowCount(CLayoutInfo().GetLayoutType(c.expectedLayoutFor));
        CFullScreen* screen = view->GetFullScreenList()->GetWindow(1);
        ASSERT_NE(screen, nullptr);
        EXPECT_TRUE(ui::test::ProcessUntil(
            [&] { return host.FramesSent() > 0 && screen->GetTileCount() == expectedTiles; }, 10000))
            << "tiles: " << screen->GetTileCount();
        EXPECT_EQ(view->GetCameraCount(), c.expectedCount);
        EXPECT_EQ(view->Services()->GetCameraCount(), c.expectedCount) << "what sessions and windows read";
        EXPECT_EQ(screen->GetLayoutType(), CLayoutInfo().GetLayoutType(c.expectedLayoutFor));
        EXPECT_EQ(view->Services()->GetMirror().outputCount, c.group ? 0 : 2) << "the host's outputs";
        TearDown();
        SetUp();
    }
}
