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
#include "client/recording/tests/RecorderTestRig.h"
#include "client/shell/RecManagerService.h"
#include "client/video/ViewManager.h"
#include "client/view/SnapshotDesk.h"
#include "client/view/ViewPlayback.h"
#include "client/core/SystemTimeUtils.h"
#include "ui/Clipboard.h"
#include "client/view/tests/DeskFixture.h"
#include "platform/file/tests/TestSupport.h"
#include "platform/messages/MessageLoop.h"
#include "ui/DateTimeCtrl.h"
#include "ui/FileDialog.h"
#include "ui/MessageBox.h"
#include "ui/ToolBar.h"
#include "ui/TreeCtrl.h"

#include <QToolButton>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <vector>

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
    // Seconds of four cameras in plain colours from start, compressed as the
    // recorder would (the fixture writer's recording, which may run over midnight).
    void WritePictureRecording(const plat::SYSTEMTIME& start = rectest::Time(10, 0, 0), int seconds = 20) {
        const std::string folder =
            drive.Path() + "/DEZOVODE/" + plat::CalendarTime(start).Format("%Y%m%d%H%M%S");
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
        for (int i = 0; i < seconds; ++i) {
            tagRECTABLEENTRY540 e;
            (plat::CalendarTime(start) + i).GetAsSystemTime(e.time);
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

    // Two recordings made by the project's recorder on four cameras with
    // sound on the first and the third, 5 March 10:00:00 for 20 s and 6 March
    // 09:00:00 for 10 s, every second's pictures differing from the last;
    // and the fixture writer's from 5 March 23:59:30 over midnight for 76 s
    // (the recorder starts a new recording at midnight).
    void RecordTwoDays() {
        WritePictureRecording(rectest::Time(23, 59, 30), 76);
        rectest::Rig rig(drive.Path(), rectest::Time(10, 0, 0));
        RecorderSettings settings;
        settings.sound = true;
        rig.recorder->SetSettings(settings);
        uint32_t seed = 0;
        const auto record = [&](const plat::SYSTEMTIME& start, int seconds) {
            rig.clock.SetLocal(start);
            for (int i = 0; i < rig.cameras.count; ++i) {
                rig.cameras.W(i).time = plat::GetLocalTime();
            }
            rig.Start();
            for (int second = 0; second < seconds; ++second) {
                for (int i = 0; i < rig.cameras.count; ++i) {
                    rig.cameras.SetPicture(i, 64, 48, ++seed);
                }
                const plat::SYSTEMTIME t = plat::GetLocalTime();
                const std::vector<uint8_t> pcm(8000, static_cast<uint8_t>(second));
                for (uint32_t channel : {0u, 2u}) {
                    rig.recorder->AddSoundBlock(channel, pcm.data(), static_cast<int32_t>(pcm.size()), &t);
                }
                rig.Block(1000);
            }
            rig.Stop();
        };
        record(rectest::Time(10, 0, 0), 20);
        record(rectest::Time(9, 0, 0, 0, 6), 10);
    }
    static size_t RecordingCount() {
        std::lock_guard guard(g_RecManager.GetLock());
        return g_RecManager.GetRecordingsNoLock().size();
    }
    // Searches as the operator does: the pickers, then Search; true once the
    // dialog shows that time.
    bool SearchTo(const plat::SYSTEMTIME& t) {
        Dialog()->Control<ui::DateTimeCtrl>(CPlaybackDlg::kSearchDate)->SetTime(t);
        Dialog()->Control<ui::DateTimeCtrl>(CPlaybackDlg::kSearchTime)->SetTime(t);
        Dialog()->ClickButton(CPlaybackDlg::kSearchButton);
        return ShowsTime(t);
    }
    bool ShowsTime(const plat::SYSTEMTIME& t) {
        return ui::test::ProcessUntil([&] { return Dialog()->GetCurrentTime() == plat::CalendarTime(t); }, 20000);
    }
    static std::vector<uint8_t> PictureOf(int window) {
        const std::span<const uint8_t> bits = GetVWnd(window)->GetFrameBits();
        return {bits.begin(), bits.end()};
    }

    void StartWithRecordings(bool withRecording, bool pictures = false, bool twoDays = false) {
        if (twoDays) {
            RecordTwoDays();
        } else if (pictures) {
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
        if (twoDays) {
            ASSERT_TRUE(ui::test::ProcessUntil([] { return RecordingCount() == 3; }, 20000));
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
    // The player goes on writing the picture while it plays: it is read under its lock, as the
    // windows read it.
    const auto underLock = [&](const std::function<void()>& read) {
        ASSERT_TRUE(picture->lock.Lock("DeskPlaybackTest"));
        read();
        picture->lock.Unlock();
    };
    ASSERT_TRUE(ui::test::ProcessUntil(
        [&] {
            bool shown = false;
            underLock([&] { shown = picture->hasPicture && GetVWnd(0)->GetBitmapInfo().biWidth == 320; });
            // The time shown before the first play time is the clock's: wait for the recording's.
            return shown &&
                   Dialog()->GetDlgItemText(CPlaybackDlg::kPlayTimeText).rfind("March 05 2024 10:00:", 0) == 0;
        },
        20000));
    EXPECT_EQ(Dialog()->GetDlgItemText(CPlaybackDlg::kPlayTimeText).rfind("March 05 2024 10:00:", 0), 0u)
        << Dialog()->GetDlgItemText(CPlaybackDlg::kPlayTimeText);
    std::vector<uint8_t> bits;
    underLock([&] {
        const std::span<const uint8_t> shown = GetVWnd(0)->GetFrameBits();
        bits.assign(shown.begin(), shown.end());
    });
    ASSERT_EQ(bits.size(), 320u * 240u * 3u);
    // The first camera's red comes out of the decoded picture.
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

// Catches a store over two days that the desk does not play as one: the
// midnight recording under the wrong day or with a wrong length, search and
// play that stop at midnight, sound entries that ignore which cameras have
// sound, and a channel without sound that stays audible.
TEST_F(DeskPlaybackTest, TwoDaysWithSoundOnTwoCameras) {
    StartWithRecordings(false, false, true);
    view->OnCommand(32776);
    ASSERT_NE(Dialog(), nullptr);
    ASSERT_TRUE(ui::test::ProcessUntil([&] { return Dialog()->GetPlayer() != nullptr; }, 20000));
    ASSERT_TRUE(ShowsTime(rectest::Time(10, 0, 0)));

    // The tree: two days, the midnight recording under the first.
    Dialog()->OnCommand(CPlaybackDlg::kRecordingManager);
    ui::TreeCtrl* tree = Dialog()->Tree();
    std::vector<std::vector<std::string>> days;
    for (auto* day = tree->GetChildItem(tree->GetRootItem()); day != nullptr; day = tree->GetNextSiblingItem(day)) {
        days.push_back({tree->GetItemText(day)});
        for (auto* item = tree->GetChildItem(day); item != nullptr; item = tree->GetNextSiblingItem(item)) {
            days.back().push_back(tree->GetItemText(item));
        }
    }
    ASSERT_EQ(days.size(), 2u);
    EXPECT_EQ(days[0][0], "March 05, 2024");
    EXPECT_EQ(days[1][0], "March 06, 2024");
    ASSERT_EQ(days[0].size(), 3u);
    ASSERT_EQ(days[1].size(), 2u);
    std::sort(days[0].begin() + 1, days[0].end());
    EXPECT_EQ(days[0][1], "10:00:00 (00:00:19)");
    EXPECT_EQ(days[0][2], "23:59:30 (00:01:15)");
    EXPECT_EQ(days[1][1], "09:00:00 (00:00:09)");
    Dialog()->ClickButton(CPlaybackDlg::kClose);

    // Sound: the first and the third camera have it.
    const ui::PopupMenu audio = Dialog()->BuildPopup(CPlaybackDlg::kAudioMenu);
    for (int c = 0; c < 4; ++c) {
        const auto* item = audio.FindItem(CPlaybackDlg::kFirstAudioChannel + c);
        ASSERT_NE(item, nullptr) << c;
        EXPECT_EQ(item->grayed, c == 1 || c == 3) << c;
    }
    Dialog()->OnCommand(CPlaybackDlg::kFirstAudioChannel + 1);
    EXPECT_TRUE(Dialog()->IsMuted());
    EXPECT_EQ(Dialog()->Sound().channel, 0);
    Dialog()->OnCommand(CPlaybackDlg::kFirstAudioChannel + 2);
    EXPECT_FALSE(Dialog()->IsMuted());
    EXPECT_EQ(Dialog()->Sound().channel, 2);
    // The large window's played camera takes the sound with it.
    CVBigWnd* big = view->GetBigWindow();
    ASSERT_NE(big, nullptr);
    big->SelectPlaybackCamera(0);
    EXPECT_FALSE(Dialog()->IsMuted());
    EXPECT_EQ(Dialog()->Sound().channel, 0);
    big->SelectPlaybackCamera(3);
    EXPECT_TRUE(Dialog()->IsMuted()) << "a camera without sound mutes";
    big->SelectPlaybackCamera(2);
    EXPECT_FALSE(Dialog()->IsMuted());
    EXPECT_EQ(Dialog()->Sound().channel, 2);

    // Search on either day and inside the midnight recording.
    EXPECT_TRUE(SearchTo(rectest::Time(9, 0, 5, 0, 6)));
    EXPECT_TRUE(SearchTo(rectest::Time(0, 0, 20, 0, 6)));
    std::vector<ui::MessageBoxRequest> asked;
    int answer = ui::IDNO;
    ui::SetMessageBoxResponder([&](const ui::MessageBoxRequest& r) {
        asked.push_back(r);
        return answer;
    });
    const plat::SYSTEMTIME unrecorded = rectest::Time(12, 0, 0, 0, 6);
    Dialog()->Control<ui::DateTimeCtrl>(CPlaybackDlg::kSearchDate)->SetTime(unrecorded);
    Dialog()->Control<ui::DateTimeCtrl>(CPlaybackDlg::kSearchTime)->SetTime(unrecorded);
    Dialog()->ClickButton(CPlaybackDlg::kSearchButton);
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_NE(asked[0].text.find("Recording not found."), std::string::npos) << asked[0].text;
    EXPECT_EQ(Dialog()->GetCurrentTime(), plat::CalendarTime(rectest::Time(0, 0, 20, 0, 6)));
    answer = ui::IDYES;
    Dialog()->ClickButton(CPlaybackDlg::kSearchButton);
    EXPECT_TRUE(ui::test::ProcessUntil(
        [&] { return Dialog()->GetCurrentTime().Format("%d %H:%M") == "06 09:00"; }, 20000))
        << Dialog()->GetCurrentTime().Format("%d %H:%M:%S");
    ui::SetMessageBoxResponder({});

    // Playing goes on over midnight, and the next recording is the next day's.
    ASSERT_TRUE(SearchTo(rectest::Time(23, 59, 57)));
    Dialog()->OnCommand(playdlg::kFastForward);
    EXPECT_TRUE(ui::test::ProcessUntil(
        [&] {
            return Dialog()->GetDlgItemText(CPlaybackDlg::kPlayTimeText).rfind("March 06 2024 00:00:", 0) == 0;
        },
        20000))
        << Dialog()->GetDlgItemText(CPlaybackDlg::kPlayTimeText);
    Dialog()->OnCommand(playdlg::kStop);
    Dialog()->OnCommand(playdlg::kNextRecording);
    EXPECT_TRUE(ShowsTime(rectest::Time(9, 0, 0, 0, 6)));
    view->OnCommand(32776);
    EXPECT_FALSE(view->IsPlaybackMode());
}

// Catches a saved selection that cannot be opened again, opens outside
// archive mode, holds another period or plays other pictures than the
// recording it came from; and an MP4 save that leaves the view unpainted
// behind its file dialog while the export runs.
TEST_F(DeskPlaybackTest, SavedSelectionReopensAndPlaysTheSamePictures) {
    StartWithRecordings(false, false, true);
    const std::string archive = drive.Path() + "/saved/selection.kxa";
    const std::string movie = drive.Path() + "/saved/selection.mp4";
    std::filesystem::create_directories(drive.Path() + "/saved");
    std::optional<std::string> chosen;
    std::vector<ui::FileDialogRequest> files;
    ui::SetFileDialogResponder([&](const ui::FileDialogRequest& r) {
        files.push_back(r);
        return chosen;
    });
    std::vector<ui::MessageBoxRequest> boxes;
    ui::SetMessageBoxResponder([&](const ui::MessageBoxRequest& r) {
        boxes.push_back(r);
        return ui::IDOK;
    });
    view->OnCommand(32776);
    ASSERT_NE(Dialog(), nullptr);
    ASSERT_TRUE(ui::test::ProcessUntil([&] { return Dialog()->GetPlayer() != nullptr; }, 20000));

    ASSERT_TRUE(SearchTo(rectest::Time(10, 0, 2)));
    Dialog()->OnCommand(CPlaybackDlg::kMarkStart);
    ASSERT_TRUE(SearchTo(rectest::Time(10, 0, 9)));
    Dialog()->OnCommand(CPlaybackDlg::kMarkEnd);
    ASSERT_TRUE(SearchTo(rectest::Time(10, 0, 5)));
    const std::vector<uint8_t> first = PictureOf(0);
    const std::vector<uint8_t> third = PictureOf(2);
    ASSERT_FALSE(first.empty());
    ASSERT_NE(first, third);

    // A cancelled MP4 save paints nothing; a chosen one paints the view first.
    CViewPlayback* playback = view->GetLocalPlayback();
    Dialog()->OnCommand(CPlaybackDlg::kSaveMp4);
    EXPECT_EQ(playback->GetViewRepaints(), 0);
    chosen = movie;
    Dialog()->OnCommand(CPlaybackDlg::kSaveMp4);
    EXPECT_EQ(playback->GetViewRepaints(), 1);
    EXPECT_TRUE(std::filesystem::exists(movie));

    chosen = archive;
    Dialog()->OnCommand(CPlaybackDlg::kSaveArchive);
    ASSERT_EQ(files.size(), 3u);
    EXPECT_EQ(files.back().filter, "Video Archive (*.kxa)|*.kxa||");
    EXPECT_EQ(std::filesystem::path(files.back().fileName).filename().string(), "05_Mar_2024_10_00_02");
    ASSERT_TRUE(std::filesystem::exists(archive));
    EXPECT_TRUE(boxes.empty()) << boxes.front().text;

    // Open ▸ the archive: archive mode over the saved seconds only.
    Dialog()->OnCommand(CPlaybackDlg::kOpen);
    ASSERT_TRUE(Dialog()->IsArchiveMode());
    EXPECT_EQ(Dialog()->GetArchivePath(), archive);
    EXPECT_EQ(Dialog()->GetZoom(), playdlg::kArchiveZoom);
    auto* bar = Dialog()->Control<ui::ToolBar>(CPlaybackDlg::kTransportToolBar);
    EXPECT_FALSE(bar->Button(playdlg::kPrevRecording)->isEnabled());
    EXPECT_FALSE(bar->Button(playdlg::kNextRecording)->isEnabled());
    // The player stands at the archive's start first.
    ASSERT_TRUE(ShowsTime(rectest::Time(10, 0, 2)));
    ASSERT_TRUE(SearchTo(rectest::Time(10, 0, 5)));
    EXPECT_EQ(PictureOf(0), first);
    EXPECT_EQ(PictureOf(2), third);
    EXPECT_TRUE(SearchTo(rectest::Time(10, 0, 9)));
    EXPECT_TRUE(boxes.empty());
    Dialog()->Control<ui::DateTimeCtrl>(CPlaybackDlg::kSearchTime)->SetTime(rectest::Time(10, 0, 11));
    Dialog()->ClickButton(CPlaybackDlg::kSearchButton);
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_NE(boxes[0].text.find("Current archive doesn't contain"), std::string::npos) << boxes[0].text;

    // It plays on from there.
    ASSERT_TRUE(SearchTo(rectest::Time(10, 0, 3)));
    Dialog()->OnCommand(playdlg::kPlay);
    EXPECT_TRUE(ShowsTime(rectest::Time(10, 0, 5)));
    view->OnCommand(32776);
    EXPECT_FALSE(view->IsPlaybackMode());
}
