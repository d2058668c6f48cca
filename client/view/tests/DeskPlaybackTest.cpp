#include "client/core/ProgramGlobals.h"
#include "client/playback/Player.h"
#include "client/playback/gui/PlaybackDlg.h"
#include "client/recording/RecFile.h"
#include "client/recording/tests/RecTestFixture.h"
#include "client/shell/RecManagerService.h"
#include "client/video/ViewManager.h"
#include "client/view/ViewPlayback.h"
#include "client/view/tests/DeskFixture.h"
#include "platform/file/tests/TestSupport.h"
#include "platform/messages/MessageLoop.h"
#include "ui/FileDialog.h"
#include "ui/TreeCtrl.h"

#include <filesystem>

namespace {

using desktest::DeskFixture;

// The desk over a recording drive that holds one recording of 20 seconds,
// catalogued by the recording manager's thread as the program starts it.
class DeskPlaybackTest : public DeskFixture {
protected:
    void TearDown() override {
        ui::SetFileDialogResponder({});
        if (service) {
            service->RequestQuit();
            service->WaitForThreadEnd(20000);
        }
        DeskFixture::TearDown();
        service.reset();
        std::lock_guard guard(g_RecManager.GetLock());
        g_RecManager.ClearAll();
    }
    void StartWithRecordings(bool withRecording) {
        if (withRecording) {
            const std::string folder = drive.Path() + "/DEZOVODE/20240305100000";
            std::filesystem::create_directories(folder);
            rectest::WriteBytes(folder + "/00000001.kxr", rectest::MakeFile(640, 20, rectest::Time(10, 0, 0)));
            CRecording recording(folder);
            recording.Rebuild();
        }
        RegSetString(g_strSettingsKey + "DriveMap", "C", drive.Path());
        Start();
        service = std::make_unique<CRecManagerService>(g_RecManager, plat::CurrentThreadId(),
                                                       [this] { return frame ? frame->View() : nullptr; });
        ASSERT_TRUE(service->StartThread());
        if (withRecording) {
            ASSERT_TRUE(ui::test::ProcessUntil([] { return g_RecManager.HasRecordings(); }, 10000));
        }
    }
    CPlaybackDlg* Dialog() const { return view->GetLocalPlayback()->Dialog(); }

    plat::test::ScratchDir drive;
    std::unique_ptr<CRecManagerService> service;
};

} // namespace

// Catches playback opening without recordings when the operator declines
// the archive, or cancels its file dialog.
TEST_F(DeskPlaybackTest, NoRecordingsAndNoArchiveOpensNothing) {
    StartWithRecordings(false);
    std::vector<ui::MessageBoxRequest> asked;
    int answer = ui::IDNO;
    ui::SetMessageBoxResponder([&](const ui::MessageBoxRequest& r) {
        asked.push_back(r);
        return answer;
    });
    int fileDialogs = 0;
    ui::SetFileDialogResponder([&](const ui::FileDialogRequest& r) -> std::optional<std::string> {
        ++fileDialogs;
        EXPECT_EQ(r.filter, "Video Archive (*.kxa)|*.kxa||");
        return std::nullopt;
    });
    view->OnCommand(32776);
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0].text, "There are no available recordings.\nWould you like to load archive ?");
    EXPECT_EQ(asked[0].caption, "Playback");
    EXPECT_EQ(fileDialogs, 0);
    EXPECT_FALSE(view->IsPlaybackMode());
    answer = ui::IDYES;
    view->OnCommand(32776);
    EXPECT_EQ(fileDialogs, 1);
    EXPECT_FALSE(view->IsPlaybackMode());
    EXPECT_EQ(Dialog(), nullptr);
}

// Catches the Playback command not opening the dialog over the managed
// recordings, a time nobody recorded opening it, the manager's removals not
// reaching its tree, and closing that leaves another layout or turns
// reconnects back on.
TEST_F(DeskPlaybackTest, OpenPlayRemoveAndClose) {
    StartWithRecordings(true);
    plat::SYSTEMTIME uncovered = rectest::Time(12, 0, 0);
    EXPECT_FALSE(view->OpenLocalPlayback(uncovered));
    EXPECT_FALSE(view->IsPlaybackMode());

    view->OnCommand(32776);
    ASSERT_TRUE(view->IsPlaybackMode());
    ASSERT_NE(Dialog(), nullptr);
    EXPECT_TRUE(view->IsReconnectOff());
    EXPECT_TRUE(Dialog()->isVisible());
    ASSERT_TRUE(ui::test::ProcessUntil([&] { return Dialog()->GetPlayer() != nullptr; }, 5000));
    view->SetViewLayoutMode(1);
    EXPECT_EQ(g_nLayoutMode.load(), 1);

    Dialog()->OnCommand(CPlaybackDlg::kRecordingManager);
    ui::TreeCtrl* tree = Dialog()->Tree();
    ASSERT_NE(tree->GetChildItem(tree->GetRootItem()), nullptr);
    {
        CRecording* recording = nullptr;
        {
            std::lock_guard guard(g_RecManager.GetLock());
            recording = g_RecManager.GetRecordingsNoLock().front();
        }
        g_RecManager.DeleteRecording(recording);
    }
    EXPECT_TRUE(ui::test::ProcessUntil([&] { return tree->GetChildItem(tree->GetRootItem()) == nullptr; }, 10000));

    view->OnCommand(32776);
    EXPECT_FALSE(view->IsPlaybackMode());
    EXPECT_EQ(Dialog(), nullptr);
    EXPECT_EQ(g_nLayoutMode.load(), 0);
    EXPECT_TRUE(view->IsReconnectOff());
}
