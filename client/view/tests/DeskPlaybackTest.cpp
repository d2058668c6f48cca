#include "client/core/ProgramGlobals.h"
#include "client/directory/ConnectionEntryMngr.h"
#include "client/playback/Player.h"
#include "client/playback/gui/PlaybackDlg.h"
#include "client/recording/RecFile.h"
#include "client/recording/RecFileBuilder.h"
#include "client/video/BigWnd.h"
#include "client/video/Compress.h"
#include "client/video/FullScreen.h"
#include "client/video/FullScreenList.h"
#include "client/video/VWnd.h"
#include "client/video/VWndArray.h"
#include "client/recording/tests/RecTestFixture.h"
#include "client/shell/RecManagerService.h"
#include "client/video/ViewManager.h"
#include "client/view/SnapshotDesk.h"
#include "client/view/ViewPlayback.h"
#include "client/core/SystemTimeUtils.h"
#include "ui/Clipboard.h"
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
    // Twenty seconds of four cameras in plain colours, compressed as the recorder would.
    void WritePictureRecording() {
        const std::string folder = drive.Path() + "/DEZOVODE/20240305100000";
        std::filesystem::create_directories(folder);
        CRecFileBuilder b;
        b.Header().cameraCount = 4;
        const QColor colours[4] = {QColor(200, 40, 40), QColor(40, 200, 40), QColor(40, 40, 200), QColor(200, 200, 40)};
        std::vector<std::pair<std::vector<uint8_t>, std::vector<uint8_t>>> frames;
        for (int c = 0; c < 4; ++c) {
            b.Header().cameraNames[static_cast<size_t>(c)] = "Cam " + std::to_string(c + 1);
            BITMAPINFOHEADER in{};
            FillBitmapInfoHeader24(in, 320, 240);
            std::vector<uint8_t> pixels(in.biSizeImage);
            for (size_t i = 0; i + 2 < pixels.size(); i += 3) {
                pixels[i] = static_cast<uint8_t>(colours[c].blue());
                pixels[i + 1] = static_cast<uint8_t>(colours[c].green());
                pixels[i + 2] = static_cast<uint8_t>(colours[c].red());
            }
            CCompress enc(in, 10, 6500, MakeFourCC('m', 'j', 'p', 'g'));
            bool key = false;
            const uint32_t n = enc.Compress(&in, pixels, key);
            const auto data = enc.GetEncoded();
            BITMAPINFOHEADER out = enc.GetOutHeader();
            out.biSizeImage = n;
            std::vector<uint8_t> format(40);
            WriteLE(out, std::span<uint8_t, 40>(format.data(), 40));
            frames.push_back({format, {data.begin(), data.begin() + n}});
        }
        for (int i = 0; i < 20; ++i) {
            tagRECTABLEENTRY540 e;
            e.time = rectest::Time(10, 0, i);
            for (int c = 0; c < 4; ++c) {
                const size_t ch = static_cast<size_t>(c);
                e.frameOffset[ch] = b.AddFrame(static_cast<uint8_t>(c), frames[ch].first, frames[ch].second);
                e.flags[ch] = kRecFlagPicture | kRecFlagKey | (i == 0 ? kRecFlagFirstOfRun : 0);
            }
            b.AddBlock(e);
        }
        rectest::WriteBytes(folder + "/00000001.kxr", b.Finish());
        CRecording recording(folder);
        recording.Rebuild();
    }

    void StartWithRecordings(bool withRecording, bool pictures = false) {
        if (pictures) {
            WritePictureRecording();
        } else if (withRecording) {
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
        if (withRecording || pictures) {
            ASSERT_TRUE(ui::test::ProcessUntil([] { return g_RecManager.HasRecordings(); }, 20000));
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
// recordings, a time nobody recorded opening it, a host entry whose reconnect
// stays due in playback, the manager's removals not reaching its tree, and
// closing that leaves another layout or turns reconnects back on.
TEST_F(DeskPlaybackTest, OpenPlayRemoveAndClose) {
    StartWithRecordings(true);
    auto lost = std::make_unique<tagHOSTENTRY>();
    lost->Name = "Lobby";
    lost->bReconnect = 1;
    tagHOSTENTRY* entry = view->GetStatusWindow()->Directory().AppendHostEntry(std::move(lost));
    plat::SYSTEMTIME uncovered = rectest::Time(12, 0, 0);
    EXPECT_FALSE(view->OpenLocalPlayback(uncovered));
    EXPECT_FALSE(view->IsPlaybackMode());

    entry->bReconnect = 1;
    view->OnCommand(32776);
    ASSERT_TRUE(view->IsPlaybackMode());
    EXPECT_EQ(entry->bReconnect, 0);
    ASSERT_NE(Dialog(), nullptr);
    EXPECT_TRUE(view->IsReconnectOff());
    EXPECT_TRUE(Dialog()->isVisible());
    ASSERT_TRUE(ui::test::ProcessUntil([&] { return Dialog()->GetPlayer() != nullptr; }, 20000));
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
    EXPECT_TRUE(ui::test::ProcessUntil([&] { return tree->GetChildItem(tree->GetRootItem()) == nullptr; }, 20000));

    view->OnCommand(32776);
    EXPECT_FALSE(view->IsPlaybackMode());
    EXPECT_EQ(Dialog(), nullptr);
    EXPECT_EQ(g_nLayoutMode.load(), 0);
    EXPECT_TRUE(view->IsReconnectOff());
}

// Catches played pictures that never reach the camera windows the desk
// draws from or the large window, or a dialog that shows no play time; the
// desk and the large window are kept as PNGs.
TEST_F(DeskPlaybackTest, PlayShowsPicturesOnTheDesk) {
    StartWithRecordings(false, true);
    view->OnCommand(32776);
    ASSERT_NE(Dialog(), nullptr);
    ASSERT_TRUE(ui::test::ProcessUntil([&] { return Dialog()->GetPlayer() != nullptr; }, 20000));
    Dialog()->OnCommand(playdlg::kPlay);
    const auto picture = GetVWnd(0)->GetPlaybackPicture();
    ASSERT_TRUE(ui::test::ProcessUntil(
        [&] {
            // The time shown before the first play time is the clock's: wait for the recording's.
            return picture->hasPicture &&
                   Dialog()->GetDlgItemText(CPlaybackDlg::kPlayTimeText).rfind("March 05 2024 10:00:", 0) == 0 &&
                   GetVWnd(0)->GetBitmapInfo().biWidth == 320;
        },
        20000));
    EXPECT_EQ(Dialog()->GetDlgItemText(CPlaybackDlg::kPlayTimeText).rfind("March 05 2024 10:00:", 0), 0u)
        << Dialog()->GetDlgItemText(CPlaybackDlg::kPlayTimeText);
    EXPECT_EQ(GetVWnd(0)->GetFrameBits().size(), 320u * 240u * 3u);
    // The first camera's red comes out of the decoded picture.
    const std::span<const uint8_t> bits = GetVWnd(0)->GetFrameBits();
    EXPECT_GT(bits[1000 * 3 + 2], 150);
    EXPECT_LT(bits[1000 * 3 + 1], 90);
    CFullScreen* screen = view->GetFullScreenList()->GetWindow(1);
    ASSERT_NE(screen, nullptr);
    EXPECT_TRUE(ui::test::ProcessUntil(
        [&] {
            const QImage image = screen->grab().toImage();
            for (int y = 0; y < image.height(); y += 4) {
                for (int x = 0; x < image.width(); x += 4) {
                    const QColor c = image.pixelColor(x, y);
                    if (c.red() > 150 && c.green() < 90 && c.blue() < 90) {
                        return true;
                    }
                }
            }
            return false;
        },
        20000))
        << "the first camera's picture in a tile";
    screen->grab().save(QStringLiteral("desk-local-playback.png"));
    // The large window shows the second camera's green, then the fourth's yellow.
    CVBigWnd* big = view->GetBigWindow();
    ASSERT_NE(big, nullptr);
    const auto bigShows = [&](const QColor& want) {
        const QImage image = big->grab().toImage();
        int hits = 0;
        for (int y = 0; y < image.height(); y += 4) {
            for (int x = 0; x < image.width(); x += 4) {
                const QColor c = image.pixelColor(x, y);
                hits += std::abs(c.red() - want.red()) < 40 && std::abs(c.green() - want.green()) < 40 &&
                        std::abs(c.blue() - want.blue()) < 40;
            }
        }
        // Most of the picture, not a stray caption pixel.
        return hits > image.width() * image.height() / 16 / 4;
    };
    big->SelectCamera(1);
    EXPECT_TRUE(ui::test::ProcessUntil([&] { return bigShows(QColor(40, 200, 40)); }, 20000))
        << "the second camera in the large window";
    EXPECT_FALSE(bigShows(QColor(200, 40, 40)));
    big->SelectCamera(3);
    EXPECT_TRUE(ui::test::ProcessUntil([&] { return bigShows(QColor(200, 200, 40)); }, 20000))
        << "the fourth camera in the large window";
    big->grab().save(QStringLiteral("large-window-local-playback.png"));

    // Snapshots take the played-back pictures, titled with the play time.
    CSnapshotDesk* snapshots = view->GetSnapshots();
    std::string title;
    Dialog()->OnCommand(playdlg::kStop);
    // The title carries the time the player stands at.
    EXPECT_TRUE(ui::test::ProcessUntil(
        [&] {
            return snapshots->CopyPictureToClipboard(title, -1) &&
                   title == "Cam 4_" + SystemTimeToText(Dialog()->GetPlayTime());
        },
        20000))
        << title;
    EXPECT_EQ(Dialog()->GetPlayTime().wHour, 10);
    const QImage yellow = ui::ClipboardImage();
    ASSERT_EQ(yellow.size(), QSize(320, 240));
    const QColor middle = yellow.pixelColor(160, 120);
    EXPECT_GT(middle.red(), 150);
    EXPECT_GT(middle.green(), 150);
    EXPECT_LT(middle.blue(), 90);
    ASSERT_TRUE(snapshots->CopyPictureToClipboard(title, 0));
    EXPECT_EQ(title.rfind("Cam 1_", 0), 0u) << title;
    EXPECT_GT(ui::ClipboardImage().pixelColor(160, 120).red(), 150);
    EXPECT_LT(ui::ClipboardImage().pixelColor(160, 120).green(), 90);
    // A window that plays nothing gives nothing.
    EXPECT_FALSE(snapshots->CopyPictureToClipboard(title, 9));
    Dialog()->grab().save(QStringLiteral("playback-dialog.png"));
    // The dialog stands on the screen beside the desk.
    EXPECT_TRUE(Dialog()->isWindow());
    EXPECT_TRUE(Dialog()->isVisible());
    EXPECT_GT(Dialog()->width(), 200);
    Dialog()->OnCommand(CPlaybackDlg::kRecordingManager);
    Dialog()->grab().save(QStringLiteral("playback-recordings.png"));
    Dialog()->ClickButton(CPlaybackDlg::kClose);
    EXPECT_FALSE(Dialog()->IsTreeShown());
    Dialog()->OnCommand(CPlaybackDlg::kSearchOnMotion);
    CSearchOnMotionDlg* search = Dialog()->SearchOnMotion();
    ASSERT_NE(search, nullptr);
    search->Grid().Set(2, 3, true);
    search->Grid().Set(2, 4, true);
    search->RefreshGrid();
    ui::test::ProcessUntil([&] { return search->isVisible(); }, 20000);
    search->grab().save(QStringLiteral("search-on-motion.png"));
    view->OnCommand(32776);
    EXPECT_FALSE(view->IsPlaybackMode());
}
