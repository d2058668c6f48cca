#include "client/core/ProgramGlobals.h"
#include "client/directory/ConnectionEntryMngr.h"
#include "client/playback/Player.h"
#include "client/playback/gui/PlaybackDlg.h"
#include "client/playback/gui/PlaybackNav.h"
#include "client/playback/gui/PlaybackTimeLine.h"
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
#include "client/view/TaskWizardDesk.h"
#include "client/view/ViewPlayback.h"
#include "client/view/ViewServices.h"
#include "client/view/tests/RecordingControl.h"
#include "platform/com/ClassTable.h"
#include "platform/time/OleDate.h"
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
#include "tools/testhost/HostSession.h"
#include "tools/testhost/TestHost.h"

#include <QApplication>
#include <QCalendarWidget>
#include <QDialog>
#include <QPushButton>
#include <QSlider>
#include <QStackedWidget>
#include <QTest>
#include <QTimer>
#include <QGuiApplication>
#include <QScreen>
#include <QToolButton>
#include <QWindow>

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
// the archive, or cancels its file dialog, and a declined playback that
// still turns the desk's reconnects off.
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
    EXPECT_FALSE(view->IsReconnectOff()) << "declined playback turned reconnects off";
    answer = ui::IDYES;
    view->OnCommand(32776);
    EXPECT_EQ(fileDialogs, 1);
    EXPECT_FALSE(view->IsPlaybackMode());
    EXPECT_EQ(Dialog(), nullptr);
    EXPECT_FALSE(view->IsReconnectOff()) << "a cancelled archive choice turned reconnects off";
}

// Catches the Playback command not opening the dialog over the managed
// recordings, a time nobody recorded opening it or changing the desk, a host entry whose reconnect
// stays due in playback, the manager's removals not reaching its tree, and
// closing that leaves another layout or turns reconnects back on.
TEST_F(DeskPlaybackTest, OpenPlayRemoveAndClose) {
    StartWithRecordings(true);
    auto lost = std::make_unique<tagHOSTENTRY>();
    lost->Name = "Lobby";
    lost->bReconnect = 1;
    tagHOSTENTRY* entry = view->GetStatusWindow()->Directory().AppendHostEntry(std::move(lost));
    plat::SYSTEMTIME uncovered = rectest::Time(12, 0, 0);
    const int cameras = view->GetCameraCount();
    EXPECT_FALSE(view->OpenLocalPlayback(uncovered));
    EXPECT_FALSE(view->IsPlaybackMode());
    // A time nobody recorded leaves the desk as it was.
    EXPECT_EQ(entry->bReconnect, 1);
    EXPECT_FALSE(view->IsReconnectOff());
    EXPECT_EQ(view->GetCameraCount(), cameras);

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

// Catches the task wizard filled with the cameras of the host connected
// before it (an MP4 of window 5 refused although the recordings hold it),
// and its play request opening playback that shows "Not Recorded" on the
// tiles or starts anywhere but at the chosen time.
TEST_F(DeskPlaybackTest, TaskWizardPlaysTheChosenTimeOnTheTiles) {
    testhost::TestHost host;
    testhost::HostSession side(host, {});
    StartWithRecordings(false, true);
    AddHost("Lobby", host.Port());
    ASSERT_TRUE(ConnectAndWait(host, side, "Lobby"));
    ASSERT_EQ(view->GetCameraCount(), 4);

    constexpr plat::com::CLSID kWizardClass{0x7a15, 1};
    std::vector<std::string> calls;
    plat::com::ComPtr<testctl::RecordingControl> made;
    plat::com::RegisterClass(kWizardClass, CTaskoWiz::kProgId, "TASKOWIZ.TaskoWizCtrl.1",
                             [&](const plat::com::IID& iid, void** ppv) {
                                 auto control = plat::com::MakeObject<testctl::RecordingControl>();
                                 control->calls = &calls;
                                 made = control;
                                 return static_cast<plat::com::IDispatch*>(control.Get())->QueryInterface(iid, ppv);
                             });
    view->OnCommand(32830);
    ASSERT_TRUE(made);
    const auto has = [&](const std::string& call) { return std::find(calls.begin(), calls.end(), call) != calls.end(); };
    EXPECT_TRUE(has("4:2(2=64,)")) << "the wizard's camera count";
    EXPECT_TRUE(has("1:9(2=4,8=Camera5,3=1,)"));
    EXPECT_TRUE(view->IsReconnectOff());

    const auto date = [](const plat::SYSTEMTIME& t) {
        return plat::com::Variant::Fixed(plat::com::VT_DATE, std::bit_cast<uint64_t>(plat::OleDate(t).Value()));
    };
    const plat::SYSTEMTIME chosen = rectest::Time(10, 0, 7);
    made->Raise(1, {date(chosen)});
    ASSERT_TRUE(view->IsPlaybackMode());
    ASSERT_NE(Dialog(), nullptr);
    // Without Play: the tiles show the chosen time's pictures.
    EXPECT_TRUE(ShowsTime(chosen)) << Dialog()->GetDlgItemText(CPlaybackDlg::kPlayTimeText);
    for (int window = 0; window < 4; ++window) {
        EXPECT_TRUE(ui::test::ProcessUntil([&] { return GetVWnd(window)->GetState().bShowingPlayback != 0; }, 20000))
            << window;
    }
    EXPECT_GT(PictureOf(0).at(1000 * 3 + 2), 150) << "the first camera's red";
    EXPECT_EQ(Dialog()->GetPlayTime().wSecond, 7);

    // An MP4 of the fifth window is taken like any other.
    made->Raise(4, {plat::com::Variant::Text(drive.Path() + "/five.mp4"), date(rectest::Time(10, 0, 0)),
                    date(rectest::Time(10, 0, 5)), plat::com::Variant::I4(4), plat::com::Variant::I4(-1),
                    plat::com::Variant::I4(1), plat::com::Variant::I4(0x67706A6D), plat::com::Variant::I4(2000)});
    ASSERT_TRUE(view->GetTaskWizard()->LastRequest().has_value());
    EXPECT_EQ(view->GetTaskWizard()->LastRequest()->video.camera, 4);
    made->Raise(2, {});
    view->OnCommand(32776);
    EXPECT_FALSE(view->IsPlaybackMode());
    plat::com::UnregisterClass(kWizardClass);
}

// Catches a second playback (the Playback command again, or the task
// wizard's play request) whose tiles stay "Not Recorded" while the player
// plays: the windows' pictures of the first one were left behind.
TEST_F(DeskPlaybackTest, PlaybackOpenedAgainShowsItsPictures) {
    StartWithRecordings(false, true);
    const auto allShowPlayback = [&] {
        return ui::test::ProcessUntil(
            [&] {
                for (int window = 0; window < 4; ++window) {
                    if (GetVWnd(window)->GetState().bShowingPlayback == 0) {
                        return false;
                    }
                }
                return true;
            },
            20000);
    };
    view->OnCommand(32776);
    ASSERT_NE(Dialog(), nullptr);
    ASSERT_TRUE(allShowPlayback());
    view->OnCommand(32776);
    ASSERT_EQ(Dialog(), nullptr);
    EXPECT_FALSE(GetVWnd(0)->GetPlaybackPicture()->hasPicture);

    view->OnCommand(32776);
    ASSERT_NE(Dialog(), nullptr);
    EXPECT_TRUE(allShowPlayback()) << "the Playback command again";
    view->OnCommand(32776);
    const plat::SYSTEMTIME chosen = rectest::Time(10, 0, 7);
    view->PlayRecordingAt(chosen);
    ASSERT_NE(Dialog(), nullptr);
    EXPECT_TRUE(allShowPlayback()) << "the wizard's play request";
    EXPECT_TRUE(ShowsTime(chosen));
}

// Catches the task wizard's Playback Video (the program's own wizard, shown
// modally, with a host connected) whose Finish opens playback that shows "Not Recorded" on the
// tiles or starts anywhere but at the time chosen in the wizard.
TEST_F(DeskPlaybackTest, TaskoPlaybackFinishShowsTheChosenTime) {
    testhost::TestHost host;
    testhost::HostSession side(host, {});
    StartWithRecordings(false, true);
    AddHost("Lobby", host.Port());
    ASSERT_TRUE(ConnectAndWait(host, side, "Lobby"));
    const auto control = [](QWidget* root, int id) -> QWidget* {
        return root != nullptr ? root->findChild<QWidget*>(QStringLiteral("ctl%1").arg(id)) : nullptr;
    };
    bool finished = false;
    QTimer::singleShot(0, [&] {
        QDialog* sheet = nullptr;
        ui::test::ProcessUntil(
            [&] {
                for (QWidget* w : QApplication::topLevelWidgets()) {
                    if (w->objectName() == QLatin1String("TaskoWizard") && w->isVisible()) {
                        sheet = qobject_cast<QDialog*>(w);
                    }
                }
                return sheet != nullptr;
            },
            10000);
        if (sheet == nullptr) {
            return;
        }
        auto* stack = sheet->findChild<QStackedWidget*>();
        QWidget* page = stack != nullptr ? stack->currentWidget() : nullptr;
        auto* calendar = page != nullptr ? page->findChild<QCalendarWidget*>(QStringLiteral("ctl204")) : nullptr;
        if (calendar == nullptr) {
            sheet->done(0);
            return;
        }
        calendar->setSelectedDate(QDate(2024, 3, 5));
        const int values[] = {10, 0, 7};
        for (int i = 0; i < 3; ++i) {
            if (auto* slider = qobject_cast<QSlider*>(control(page, 208 + i))) {
                slider->setValue(values[i]);
            }
        }
        QCoreApplication::processEvents();
        auto* finish = qobject_cast<QPushButton*>(control(sheet, 0x3025));
        if (finish != nullptr && finish->isEnabled()) {
            finish->click();
            finished = true;
        } else {
            sheet->done(0);
        }
    });
    view->OnCommand(32830);
    ASSERT_TRUE(finished) << "the wizard's Finish";
    ASSERT_TRUE(view->IsPlaybackMode());
    ASSERT_NE(Dialog(), nullptr);
    const plat::SYSTEMTIME chosen = rectest::Time(10, 0, 7);
    EXPECT_TRUE(ShowsTime(chosen)) << Dialog()->GetDlgItemText(CPlaybackDlg::kPlayTimeText);
    for (int window = 0; window < 4; ++window) {
        EXPECT_TRUE(ui::test::ProcessUntil([&] { return GetVWnd(window)->GetState().bShowingPlayback != 0; }, 20000))
            << window;
    }
    Dialog()->OnCommand(playdlg::kPlay);
    EXPECT_TRUE(ShowsTime(rectest::Time(10, 0, 9)));
    EXPECT_GT(PictureOf(0).at(1000 * 3 + 2), 150) << "the first camera's red";
}

// Catches playback controls left inside the main view (behind the video
// window) or not belonging to the video window, dialogs of the desk that
// belong to the main window (a window manager brings it over the video
// with them), a video window left behind once a dialog closed, and a Full
// Screen View command that does not bring the video window forward.
TEST_F(DeskPlaybackTest, ControlsAndDialogsStandOverTheVideoWindow) {
    StartWithRecordings(true);
    CFullScreen* video = view->GetFullScreenList()->GetWindow(1);
    ASSERT_NE(video, nullptr);
    ASSERT_TRUE(ui::test::ProcessUntil([&] { return video->isVisible(); }, 5000));
    for (const bool maximised : {true, false}) {
        SCOPED_TRACE(maximised);
        view->GetViewManager()->SetLayoutMode(0, maximised);
        ASSERT_TRUE(view->OpenLocalPlayback());
        ASSERT_NE(Dialog(), nullptr);
        EXPECT_TRUE(Dialog()->isWindow()) << "the controls inside the main view";
        EXPECT_TRUE(Dialog()->isVisible());
        ASSERT_NE(Dialog()->windowHandle(), nullptr);
        EXPECT_EQ(Dialog()->windowHandle()->transientParent(), video->windowHandle());
        EXPECT_TRUE(video->screen()->availableGeometry().contains(Dialog()->frameGeometry().center()));
        view->CloseLocalPlayback();
    }
    view->GetViewManager()->SetLayoutMode(0, true);

    QDialog dialog(view); // as the desk's dialogs are made
    dialog.show();
    ASSERT_NE(dialog.windowHandle(), nullptr);
    EXPECT_EQ(dialog.windowHandle()->transientParent(), video->windowHandle());
    EXPECT_TRUE(ui::test::ProcessUntil([&] { return QGuiApplication::focusWindow() == dialog.windowHandle(); }, 5000));
    dialog.hide();
    EXPECT_TRUE(ui::test::ProcessUntil([&] { return QGuiApplication::focusWindow() == video->windowHandle(); }, 5000))
        << "the video window after the dialog closed";

    dialog.show();
    ASSERT_TRUE(ui::test::ProcessUntil([&] { return QGuiApplication::focusWindow() == dialog.windowHandle(); }, 5000));
    dialog.setModal(false);
    view->OnCommand(32799);
    EXPECT_TRUE(ui::test::ProcessUntil([&] { return QGuiApplication::focusWindow() == video->windowHandle(); }, 5000))
        << "Full Screen View";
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

// Catches a paused seek (Search, a click on the time line) that moves the
// clock but leaves the tiles on the old pictures, and tiles stamped with
// another time than the one shown (before Play, no time at all).
TEST_F(DeskPlaybackTest, PausedSeeksShowTheNewPicturesAndTime) {
    StartWithRecordings(false, false, true);
    view->OnCommand(32776);
    ASSERT_NE(Dialog(), nullptr);
    ASSERT_TRUE(ui::test::ProcessUntil([&] { return Dialog()->GetPlayer() != nullptr; }, 20000));
    ASSERT_TRUE(ShowsTime(rectest::Time(10, 0, 0)));
    const auto stamped = [&](const plat::SYSTEMTIME& t) {
        return ui::test::ProcessUntil(
            [&] { return plat::CalendarTime(view->Services()->GetPlayTime()) == plat::CalendarTime(t); }, 20000);
    };
    EXPECT_TRUE(stamped(rectest::Time(10, 0, 0))) << "the first pictures' stamp before Play";
    // The middle of the first tile as the screen shows it (the stamp stays out).
    CFullScreen* screen = view->GetFullScreenList()->GetWindow(1);
    ASSERT_NE(screen, nullptr);
    const CRect r = screen->GetTileRect(0);
    const QRect middle(r.left + r.Width() / 4, r.top + r.Height() / 4, r.Width() / 2, r.Height() / 2);
    const auto tile = [&] { return screen->grab(middle).toImage(); };
    ASSERT_TRUE(ui::test::ProcessUntil([&] { return GetVWnd(0)->GetState().bShowingPlayback != 0; }, 20000));

    std::vector<QImage> seen{tile()};
    const auto showsNew = [&] {
        return ui::test::ProcessUntil([&] { return std::find(seen.begin(), seen.end(), tile()) == seen.end(); }, 20000);
    };
    const plat::SYSTEMTIME targets[] = {rectest::Time(10, 0, 12), rectest::Time(10, 0, 4)};
    for (const plat::SYSTEMTIME& target : targets) {
        SCOPED_TRACE(plat::CalendarTime(target).Format("%H:%M:%S"));
        ASSERT_TRUE(SearchTo(target));
        EXPECT_TRUE(showsNew()) << "the tile kept the old picture";
        EXPECT_TRUE(stamped(target));
        seen.push_back(tile());
    }
    // The stamp follows each still picture: back at the first target the
    // tile is what it was there, time included.
    const auto settle = [&] {
        for (int i = 0; i < 5; ++i) {
            QCoreApplication::processEvents();
        }
    };
    ASSERT_TRUE(SearchTo(targets[0]));
    ASSERT_TRUE(stamped(targets[0]));
    settle();
    const QImage first = screen->grab(QRect(r.left, r.top, r.Width(), r.Height())).toImage();
    ASSERT_TRUE(SearchTo(targets[1]));
    ASSERT_TRUE(stamped(targets[1]));
    settle();
    const QImage second = screen->grab(QRect(r.left, r.top, r.Width(), r.Height())).toImage();
    EXPECT_NE(first, second);
    ASSERT_TRUE(SearchTo(targets[0]));
    EXPECT_TRUE(ui::test::ProcessUntil(
        [&] { return screen->grab(QRect(r.left, r.top, r.Width(), r.Height())).toImage() == first; }, 5000))
        << "the tile's stamp lags a seek behind";
    EXPECT_EQ(Dialog()->GetPlayState(), playdlg::kStateStopped);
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
