/*
 * Drives the door panel from a profile file to the frames that a loopback test host receives. Each
 * test starts the desk, writes the profile, builds the panel, connects through the desk's host
 * list and clicks a door button. The result is read back from the host's received frames, filtered
 * by command code and then by item tag. Where no frame is expected, the test runs the event loop
 * for a fixed time before checking that the list is empty.
 */
#include "client/hostcomm/KXCommRemote.h"
#include "client/video/DORemoteManager.h"
#include "client/view/tests/DeskFixture.h"
#include "platform/file/tests/TestSupport.h"
#include "ui/Button.h"

#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <string>
#include <vector>

namespace {

std::vector<testhost::HostFrame> FramesOf(const testhost::TestHost& host, int code) {
    std::vector<testhost::HostFrame> found;
    for (const testhost::HostFrame& frame : host.ReceivedFrames()) {
        if (frame.Code() == code) {
            found.push_back(frame);
        }
    }
    return found;
}

// A missing item gives 0xFFFFFFFF, which cannot pass for output 1, so a frame without the tag
// fails the comparison.
uint32_t ItemValue(const testhost::HostFrame& frame, uint32_t tag) {
    const auto items = testhost::ParseItems(frame.body);
    const testhost::ReceivedItem* item = testhost::FindItem(items, tag);
    return item != nullptr ? testhost::ItemU32(*item) : 0xFFFFFFFFu;
}

constexpr int kDigitalOutputCommand = 65;
constexpr uint32_t kOutputItem = 330;

// A desk, and a program folder whose "DORemote.ini" names only the second door.
class DoorPanelDeskTest : public desktest::DeskFixture {
protected:
    // The environment variable is set only while the panel is created, so the profile must be
    // written before this call. The result is null when the folder has no profile.
    std::unique_ptr<CDORemoteManager> MakePanel() {
        plat::test::ScopedEnv programEnv("KX_PROGRAM_DIR", program.Path());
        return CDORemoteManager::CreateIfConfigured(nullptr);
    }
    // The temporary stream closes at the end of the statement, so the text is on disk before a
    // following MakePanel reads it.
    void WriteProfile(const std::string& text) { std::ofstream(program.Path() + "/DORemote.ini") << text; }

    plat::test::ScratchDir program;
};

// Catches a panel made without its file, a button enabled without a name, and a press that does not reach
// the connected host as its output number.
TEST_F(DoorPanelDeskTest, GateButtonTriggersOutputOneOnTheConnectedHost) {
    testhost::TestHost host;
    testhost::HostSession side(host, {});
    Start();
    // Must run before WriteProfile, while the folder is still empty.
    EXPECT_EQ(MakePanel(), nullptr) << "no DORemote.ini";
    WriteProfile("[DOOR2]\nName=Gate\n");
    const std::unique_ptr<CDORemoteManager> panel = MakePanel();
    ASSERT_NE(panel, nullptr);
    EXPECT_TRUE(panel->isVisible());
    EXPECT_TRUE(panel->windowFlags() & Qt::WindowStaysOnTopHint);
    EXPECT_TRUE(panel->IsDlgItemEnabled(kDoor2Button));
    EXPECT_EQ(panel->GetDlgItemText(kDoor2Button), "Gate");
    EXPECT_FALSE(panel->IsDlgItemEnabled(kDoor1Button));
    EXPECT_FALSE(panel->IsDlgItemEnabled(kElevatorButton));

    panel->ClickButton(kDoor2Button);
    // The condition is never true, so this runs the loop for the whole 100 ms.
    ui::test::ProcessUntil([] { return false; }, 100);
    EXPECT_TRUE(FramesOf(host, kDigitalOutputCommand).empty()) << "no host connected yet";

    AddHost("Lobby", host.Port());
    ASSERT_TRUE(ConnectAndWait(host, side, "Lobby"));
    panel->ClickButton(kDoor2Button);
    ASSERT_TRUE(ui::test::ProcessUntil([&] { return !FramesOf(host, kDigitalOutputCommand).empty(); }, 20000));
    const std::vector<testhost::HostFrame> sent = FramesOf(host, kDigitalOutputCommand);
    // Exactly one frame also shows that the click made before connecting was not kept and sent
    // later. It guards the access to sent[0] too.
    ASSERT_EQ(sent.size(), 1U);
    // The DOOR2 button is expected to send 1, not 2.
    EXPECT_EQ(ItemValue(sent[0], kOutputItem), 1U);
}

// Catches an output sent to one host of a group (the panel drives a single host's doors only).
TEST_F(DoorPanelDeskTest, NothingIsSentWhileAGroupOfTwoHostsIsConnected) {
    testhost::TestHost north;
    testhost::TestHost south;
    testhost::HostSession northSide(north, {.cameraCount = 2});
    testhost::HostSession southSide(south, {.cameraCount = 2});
    Start();
    WriteProfile("[DOOR1]\nName=Front\nAccessCode=3\n");
    const std::unique_ptr<CDORemoteManager> panel = MakePanel();
    ASSERT_NE(panel, nullptr);

    CConnectionEntryMngr& directory = view->GetStatusWindow()->Directory();
    AddHost("North", north.Port());
    AddHost("South", south.Port());
    // The group refers to its members by the names given to AddHost above.
    directory.AppendGroupEntry(desktest::TwoHostGroup("Both", "North", "South", 2));
    list->Select("Both", true);
    view->OnConnectDisconnect();
    ASSERT_TRUE(north.WaitForClient(5000));
    ASSERT_TRUE(south.WaitForClient(5000));
    ASSERT_TRUE(northSide.SendHostVersion());
    ASSERT_TRUE(southSide.SendHostVersion());
    // The click means something only once both sessions are logged in; before that, silence would
    // prove nothing about groups.
    ASSERT_TRUE(ui::test::ProcessUntil(
        [&] {
            const auto* sessions = view->GetConnectionMngr();
            return sessions->GetSessionAt(1) != nullptr && sessions->GetSessionAt(0)->IsLoggedIn() &&
                   sessions->GetSessionAt(1)->IsLoggedIn();
        },
        10000));

    panel->ClickButton(kDoor1Button);
    // Nothing to wait for: a while for a frame that must not come.
    ui::test::ProcessUntil([] { return false; }, 300);
    EXPECT_TRUE(FramesOf(north, kDigitalOutputCommand).empty());
    EXPECT_TRUE(FramesOf(south, kDigitalOutputCommand).empty());
}

} // namespace
