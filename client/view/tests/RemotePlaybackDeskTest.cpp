#include "client/video/VWnd.h"
#include "client/video/VWndArray.h"
#include "client/view/ViewAudio.h"
#include "client/view/ViewCommands.h"
#include "client/view/gui/HostRecWizard.h"
#include "client/view/gui/RemotePlaybackDlg.h"
#include "client/view/gui/RemoteWnd.h"
#include "client/view/HostedControls.h"
#include "client/view/tests/DeskFixture.h"
#include "client/view/tests/RecordingControl.h"
#include "platform/com/ClassTable.h"
#include "platform/file/FileSystem.h"
#include "tools/testhost/RecordingServer.h"
#include "ui/Clipboard.h"
#include "ui/ComboBox.h"
#include "ui/DateTimeCtrl.h"
#include "ui/MessageBox.h"

#include <QApplication>
#include <QTimer>

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <thread>

namespace {

class RemotePlaybackDeskTest : public desktest::DeskFixture {
protected:
    // The desk started with sound, the host entered as "Lobby" and connected.
    bool StartConnectedToLobby(testhost::TestHost& host, testhost::HostSession& side) {
        UseSoundManager();
        Start();
        AddHost("Lobby", host.Port());
        return ConnectAndWait(host, side, "Lobby");
    }
};

std::vector<testhost::HostFrame> FramesOf(const testhost::TestHost& host, int code, size_t from = 0) {
    std::vector<testhost::HostFrame> found;
    const std::vector<testhost::HostFrame> frames = host.ReceivedFrames();
    for (size_t i = from; i < frames.size(); ++i) {
        if (frames[i].Code() == code) {
            found.push_back(frames[i]);
        }
    }
    return found;
}

bool WaitForCount(const testhost::TestHost& host, int code, size_t from, size_t count) {
    return ui::test::ProcessUntil([&] { return FramesOf(host, code, from).size() >= count; }, 20000);
}

int32_t ItemInt(const testhost::HostFrame& frame, uint32_t tag) {
    const auto items = testhost::ParseItems(frame.body);
    const testhost::ReceivedItem* item = testhost::FindItem(items, tag);
    return item != nullptr ? static_cast<int32_t>(testhost::ItemU32(*item)) : -1;
}

// Runs `body` on the modal window of type W that `open` starts, then closes
// that window if the body left it open.
template <class W> void RunInside(const std::function<void()>& open, const std::function<void(W&)>& body) {
    bool ran = false;
    QTimer::singleShot(0, [&] {
        W* window = nullptr;
        ui::test::ProcessUntil(
            [&] {
                window = dynamic_cast<W*>(QApplication::activeModalWidget());
                return window != nullptr && window->isVisible();
            },
            5000);
        ran = window != nullptr;
        if (window != nullptr) {
            body(*window);
        }
        if (auto* still = dynamic_cast<W*>(QApplication::activeModalWidget())) {
            still->reject();
        }
    });
    open();
    EXPECT_TRUE(ran) << "the window did not open";
}

// With KX_GRAB_DIR set, a picture of the window goes there (for looking at by hand).
void Grab(QWidget& window, const char* name) {
    if (const char* folder = std::getenv("KX_GRAB_DIR")) {
        window.grab().save(QString::fromStdString(std::string(folder) + "/" + name + ".png"));
    }
}

std::vector<uint8_t> ReadAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Catches a dialog that does not start and stop the host's playback, a
// transport that sends the wrong mode or speed, check marks that follow the
// press instead of the host, host titles or cameras taken unchecked, frames
// that never reach the remote windows, the "not found" question answered
// wrongly, and host audio played meanwhile.
TEST_F(RemotePlaybackDeskTest, PlaysTheHostsRecordingsFromTheDesk) {
    testhost::TestHost host;
    testhost::HostSession::Script script;
    script.cameraCount = 6;
    testhost::HostSession side(host, script);
    testhost::RecordingServer::Options options;
    options.cameras = 6;
    options.recordedCameras = 4;
    testhost::RecordingServer recordings(host, options);
    ASSERT_TRUE(StartConnectedToLobby(host, side));
    const size_t mark = host.ReceivedFrames().size();
    std::vector<std::string> questions;
    int answer = ui::IDYES;
    ui::SetMessageBoxResponder([&](const ui::MessageBoxRequest& request) {
        questions.push_back(request.text);
        return answer;
    });

    RunInside<CRemotePlaybackDlg>([&] { view->OnCommand(viewcmd::kRemotePlayback); }, [&](CRemotePlaybackDlg& dlg) {
        ASSERT_TRUE(WaitForCount(host, 36, mark, 1));
        EXPECT_TRUE(view->Audio()->IsHostAudioHeldBack());
        EXPECT_FALSE(dlg.IsDlgItemEnabled(CRemotePlaybackDlg::kCameraComboId)) << "a 5.14 host plays the layout";
        EXPECT_TRUE(WaitForCount(host, 86, mark, 1)) << "the layout's cameras sent";

        // Transport: the doubling, and the marks follow only the host's answer.
        ASSERT_TRUE(ui::test::ProcessUntil([&] { return dlg.GetPlayState() == 1; }, 20000));
        const size_t before = FramesOf(host, 42, mark).size();
        for (const int button : {rplay::kFastForwardId, rplay::kFastForwardId, rplay::kFastForwardId,
                                 rplay::kFastRewindId, rplay::kPlayId}) {
            dlg.PressTransport(button);
        }
        ASSERT_TRUE(WaitForCount(host, 42, mark, before + 5));
        const auto modes = FramesOf(host, 42, mark);
        std::vector<std::pair<int, int>> sent;
        for (size_t i = before; i < modes.size(); ++i) {
            sent.emplace_back(ItemInt(modes[i], 291), ItemInt(modes[i], 360));
        }
        EXPECT_EQ(sent, (std::vector<std::pair<int, int>>{{2, 2}, {2, 4}, {2, 8}, {3, 2}, {1, 1}}));
        EXPECT_TRUE(ui::test::ProcessUntil([&] { return dlg.GetPlayState() == 1; }, 20000));

        // Frames: the four recorded cameras are drawn with their titles; the rest say "Not Recorded".
        CRemoteFullScreen* layout = dlg.GetFullScreen();
        ASSERT_NE(layout, nullptr);
        ASSERT_GE(layout->GetWindowCount(), 4);
        ASSERT_TRUE(ui::test::ProcessUntil(
            [&] {
                for (int i = 0; i < 4; ++i) {
                    const QImage shown = layout->GetWnd(i)->ShownFrame();
                    if (shown.isNull() || shown.pixelColor(8, shown.height() / 2) == QColor(128, 128, 128)) {
                        return false;
                    }
                }
                return true;
            },
            10000))
            << "frames sent " << recordings.FramesSent() << ", draws " << layout->GetWnd(0)->GetDrawCount();
        // Each of the five transport presses above draws every window once more
        // (the speed note changes); frames queued meanwhile are drawn once.
        const int pressDraws = 5;
        EXPECT_LT(layout->GetWnd(0)->GetDrawCount() - pressDraws, static_cast<int>(recordings.FramesSent()))
            << "queued frames are drawn once";
        EXPECT_EQ(layout->GetWnd(2)->GetCaption(), "Host camera 3");
        ASSERT_GE(layout->GetWindowCount(), 6);
        for (const int unrecorded : {4, 5}) {
            CRemoteWnd* w = layout->GetWnd(unrecorded);
            ASSERT_TRUE(ui::test::ProcessUntil([&] { return !w->ShownFrame().isNull(); }, 20000));
            const QImage shown = w->ShownFrame();
            EXPECT_EQ(shown.pixelColor(8, shown.height() / 2), QColor(128, 128, 128)) << "Not Recorded";
        }
        EXPECT_FALSE(dlg.GetTimeText().empty()) << "the play time is shown";
        Grab(dlg, "remote-playback");

        // Titles: 40 characters kept as 30; a camera outside 0..63 is ignored.
        // Sent from a thread of their own: while frames fill the connection a
        // send waits for the client to read, which needs this thread's loop.
        std::atomic<int> titlesSent{0};
        std::thread titles([&] {
            titlesSent += recordings.SendTitle(1, std::string(40, 'T')) ? 1 : 0;
            titlesSent += recordings.SendTitle(70, "far away") ? 1 : 0;
        });
        ui::test::ProcessUntil([&] { return titlesSent.load() == 2; }, 20000);
        titles.join();
        ASSERT_EQ(titlesSent.load(), 2);
        EXPECT_TRUE(ui::test::ProcessUntil([&] { return dlg.GetCameraTitle(1) == std::string(30, 'T'); }, 20000));
        EXPECT_EQ(dlg.GetCameraTitle(70), "");

        // A day without recordings: Yes goes to the host's time, No sends nothing.
        auto* date = dlg.Control<ui::DateTimeCtrl>(CRemotePlaybackDlg::kDatePickerId);
        date->SetTime(plat::SYSTEMTIME{2024, 1, 0, 10, 0, 0, 0, 0});
        size_t go = FramesOf(host, 43, mark).size();
        dlg.ClickButton(CRemotePlaybackDlg::kGoId);
        ASSERT_TRUE(WaitForCount(host, 43, mark, go + 2)) << "Go, then the host's time after Yes";
        EXPECT_EQ(questions.size(), 1u);
        const auto gone = FramesOf(host, 43, mark);
        const auto items = testhost::ParseItems(gone.back().body);
        ASSERT_NE(testhost::FindItem(items, 292), nullptr);
        EXPECT_EQ(testhost::FindItem(items, 292)->value[0] | (testhost::FindItem(items, 292)->value[1] << 8), 2025);
        answer = ui::IDNO;
        go = FramesOf(host, 43, mark).size();
        dlg.ClickButton(CRemotePlaybackDlg::kGoId);
        ASSERT_TRUE(ui::test::ProcessUntil([&] { return questions.size() == 2; }, 20000));
        // A command after the answer shows what reached the host meanwhile.
        const size_t modesBefore = FramesOf(host, 42, mark).size();
        dlg.PressTransport(rplay::kStopId);
        ASSERT_TRUE(WaitForCount(host, 42, mark, modesBefore + 1));
        EXPECT_EQ(FramesOf(host, 43, mark).size(), go + 1) << "No sends nothing";

        dlg.reject();
    });
    ASSERT_TRUE(WaitForCount(host, 37, mark, 1)) << "closing stops the host's playback";
    EXPECT_FALSE(view->Audio()->IsHostAudioHeldBack());
}

// Catches an old host played like a new one (size, combo, command 40), a
// snapshot taken from the live picture instead of the played frame, and a
// dialog left open when its host goes.
TEST_F(RemotePlaybackDeskTest, OldHostPlaysOneCameraAndALostHostClosesTheDialog) {
    testhost::TestHost host;
    testhost::HostSession::Script script;
    script.version = 5.13;
    testhost::HostSession side(host, script);
    testhost::RecordingServer recordings(host, {});
    Start();
    AddHost("Lobby", host.Port());
    ASSERT_TRUE(ConnectAndWait(host, side, "Lobby"));
    const size_t mark = host.ReceivedFrames().size();
    bool closedByHost = false;
    RunInside<CRemotePlaybackDlg>([&] { view->OnCommand(viewcmd::kRemotePlayback); }, [&](CRemotePlaybackDlg& dlg) {
        EXPECT_EQ(dlg.size(), QSize(640, 580));
        EXPECT_TRUE(dlg.IsDlgItemEnabled(CRemotePlaybackDlg::kCameraComboId));
        EXPECT_EQ(dlg.GetFullScreen()->GetWindowCount(), 1);
        ui::test::ProcessUntil([&] { return !dlg.GetFullScreen()->GetWnd(0)->ShownFrame().isNull(); }, 20000);
        Grab(dlg, "remote-playback-old-host");
        auto* combo = dlg.Control<ui::ComboBox>(CRemotePlaybackDlg::kCameraComboId);
        combo->setCurrentIndex(2);
        emit combo->activated(2);
        ASSERT_TRUE(WaitForCount(host, 40, mark, 1));
        EXPECT_EQ(ItemInt(FramesOf(host, 40, mark).back(), 7), 2);
        EXPECT_TRUE(FramesOf(host, 86, mark).empty()) << "an old host gets no camera set";

        // The snapshot button copies the played frame, not a camera window's live picture.
        CRemoteWnd* shown = dlg.GetFullScreen()->GetWnd(0);
        ASSERT_TRUE(ui::test::ProcessUntil(
            [&] {
                const QImage frame = shown->ShownFrame();
                return shown->GetCamera() == 2 && !frame.isNull() &&
                       frame.pixelColor(frame.width() / 2, frame.height() / 2).green() > 60;
            },
            20000));
        ui::SetClipboardImage(QImage());
        dlg.PressTransport(rplay::kSnapshotId);
        EXPECT_TRUE(ui::test::ProcessUntil([] { return !ui::ClipboardImage().isNull(); }, 20000));
        const auto played = GetVWnd(dlg.GetFullScreen()->GetWnd(0)->GetCamera());
        ASSERT_TRUE(played && played->LockPlayBmp("test"));
        const QSize playedSize(played->PlayHeader().biWidth, std::abs(played->PlayHeader().biHeight));
        played->UnlockPlayBmp();
        const QImage copied = ui::ClipboardImage();
        EXPECT_EQ(copied.size(), playedSize);
        // Every recorded camera's picture is green and red; a camera window without live video is black.
        EXPECT_GT(copied.pixelColor(copied.width() / 2, copied.height() / 2).green(), 60);
        const std::string title = dlg.GetFrameTitle();
        EXPECT_EQ(title.rfind(dlg.GetCameraTitle(2) + "_", 0), 0u) << title;
        host.CloseClient();
        closedByHost = ui::test::ProcessUntil([&] { return !dlg.isVisible(); }, 20000);
    });
    EXPECT_TRUE(closedByHost);
}

class ArchiveFolder {
public:
    ArchiveFolder() {
        char pattern[] = "/tmp/kxhostarcXXXXXX";
        m_path = ::mkdtemp(pattern);
    }
    ~ArchiveFolder() { std::system(("rm -rf '" + m_path + "'").c_str()); }
    const std::string& Path() const { return m_path; }

private:
    std::string m_path;
};

// Goes through page 1 of the wizard with a request of `seconds` from 10:00.
void FillRequest(CHostRecWizard& wizard, int seconds) {
    CHostRecPage1& page = wizard.Page1();
    page.Control<ui::DateTimeCtrl>(CHostRecPage1::kStartDateId)->SetTime({2025, 3, 1, 3, 0, 0, 0, 0});
    page.Control<ui::DateTimeCtrl>(CHostRecPage1::kStartTimeId)->SetTime({2025, 3, 1, 3, 10, 0, 0, 0});
    page.Control<ui::DateTimeCtrl>(CHostRecPage1::kEndDateId)->SetTime({2025, 3, 1, 3, 0, 0, 0, 0});
    page.Control<ui::DateTimeCtrl>(CHostRecPage1::kEndTimeId)
        ->SetTime({2025, 3, 1, 3, 10, static_cast<uint16_t>(seconds / 60), static_cast<uint16_t>(seconds % 60), 0});
}

// Page 1 with a minute's request into `folder`, then Next until page 3 shows
// the host's built archive.
bool ToPage3(CHostRecWizard& wizard, const ArchiveFolder& folder) {
    wizard.m_archiveFolder = folder.Path();
    FillRequest(wizard, 60);
    wizard.PressButton(ui::PSBTN_NEXT);
    return ui::test::ProcessUntil([&] { return wizard.GetActiveIndex() == 2; }, 20000);
}

// A host on loopback whose recording server builds and serves an archive of
// `archiveSize` bytes in blocks of `blockSize`.
struct ArchiveHost {
    static testhost::RecordingServer::Options Archive(uint32_t archiveSize, uint32_t blockSize, int archiveError) {
        testhost::RecordingServer::Options options;
        options.archiveSize = archiveSize;
        options.blockSize = blockSize;
        options.archiveError = archiveError;
        return options;
    }
    ArchiveHost(uint32_t archiveSize, uint32_t blockSize, int archiveError = 0)
        : recordings(host, Archive(archiveSize, blockSize, archiveError)) {}

    testhost::TestHost host;
    testhost::HostSession side{host, {}};
    testhost::RecordingServer recordings;
};

// Catches a request not sent as asked, blocks asked at the wrong offsets or
// written unequal to the host's archive, host errors not offered again from
// page 1, a finished wizard not reported to the host, and the 5-second rule.
TEST_F(RemotePlaybackDeskTest, ArchiveDownloadsAByteEqualFile) {
    ArchiveHost served(923, 400, 2);
    testhost::TestHost& host = served.host;
    testhost::HostSession& side = served.side;
    testhost::RecordingServer& recordings = served.recordings;
    ASSERT_TRUE(StartConnectedToLobby(host, side));
    ArchiveFolder folder;
    const size_t mark = host.ReceivedFrames().size();
    std::vector<std::string> boxes;
    ui::SetMessageBoxResponder([&](const ui::MessageBoxRequest& request) {
        boxes.push_back(request.text);
        return ui::IDYES;
    });
    std::string path;
    RunInside<CHostRecWizard>([&] { view->OnCommand(viewcmd::kHostArchive); }, [&](CHostRecWizard& wizard) {
        EXPECT_TRUE(view->Audio()->IsHostAudioHeldBack());
        wizard.m_archiveFolder = folder.Path();
        Grab(wizard, "archive-page1");
        FillRequest(wizard, 4);
        EXPECT_FALSE(wizard.PressButton(ui::PSBTN_NEXT) && wizard.GetActiveIndex() != 0);
        ASSERT_EQ(boxes.size(), 1u);
        EXPECT_EQ(boxes[0], ui::LoadString(324)) << "4 s refused";
        FillRequest(wizard, 5);
        wizard.PressButton(ui::PSBTN_NEXT);
        // The host refuses once (code 2): Yes goes back to page 1.
        ASSERT_TRUE(ui::test::ProcessUntil([&] { return boxes.size() == 2 && wizard.GetActiveIndex() == 0; }, 20000));
        EXPECT_EQ(boxes[1], ui::LoadString(327));
        recordings.SetArchiveError(0);
        wizard.PressButton(ui::PSBTN_NEXT);
        ASSERT_TRUE(ui::test::ProcessUntil([&] { return wizard.GetActiveIndex() == 2; }, 20000)) << "page 3";
        const auto request = recordings.LastArchiveRequest();
        ASSERT_TRUE(request.seen);
        EXPECT_EQ(request.codec, 0x67706a6du) << "mjpg";
        EXPECT_EQ(request.cameras.size(), 64u);
        EXPECT_EQ(request.start.size(), 16u);
        EXPECT_EQ(request.end.size(), 16u);
        path = wizard.m_archivePath;
        Grab(wizard, "archive-page3");
        EXPECT_EQ(path, folder.Path() + "/d_Mar_2025_10_00_00.kxa");
        wizard.PressButton(ui::PSBTN_NEXT);
        ASSERT_TRUE(ui::test::ProcessUntil([&] { return wizard.GetActiveIndex() == 4; }, 20000)) << "page 5";
        EXPECT_EQ(recordings.RequestedOffsets(), (std::vector<uint32_t>{0, 400, 800}));
        EXPECT_EQ(ReadAll(path), recordings.Archive());
        Grab(wizard, "archive-page5");
        wizard.PressButton(ui::PSBTN_FINISH);
    });
    ASSERT_TRUE(WaitForCount(host, 54, mark, 1));
    EXPECT_EQ(ItemInt(FramesOf(host, 54, mark).back(), 308) & 0xFF, 1) << "Finish reported";
    EXPECT_EQ(ReadAll(path), recordings.Archive()) << "the finished file stays";
    EXPECT_FALSE(view->Audio()->IsHostAudioHeldBack());
}

// Catches unasked blocks written into the archive, and a partial file left
// behind when the host goes during the transfer.
TEST_F(RemotePlaybackDeskTest, ArchiveRefusesUnaskedBlocksAndLossDeletesTheFile) {
    ArchiveHost served(2000, 500);
    testhost::TestHost& host = served.host;
    testhost::HostSession& side = served.side;
    testhost::RecordingServer& recordings = served.recordings;
    ASSERT_TRUE(StartConnectedToLobby(host, side));
    ArchiveFolder folder;
    std::string path;
    RunInside<CHostRecWizard>([&] { view->OnCommand(viewcmd::kHostArchive); }, [&](CHostRecWizard& wizard) {
        ASSERT_TRUE(ToPage3(wizard, folder));
        path = wizard.m_archivePath;
        // Every answer brings a block nobody asked for before the right one.
        recordings.SetFault(testhost::RecordingServer::Fault::UnaskedBlock);
        wizard.PressButton(ui::PSBTN_NEXT);
        ASSERT_TRUE(ui::test::ProcessUntil([&] { return wizard.GetActiveIndex() == 4; }, 20000));
        EXPECT_EQ(recordings.RequestedOffsets(), (std::vector<uint32_t>{0, 500, 1000, 1500}));
        EXPECT_EQ(ReadAll(path), recordings.Archive());
        wizard.PressButton(ui::PSBTN_FINISH);
    });
    EXPECT_TRUE(plat::FileExists(path));

    std::string partial;
    RunInside<CHostRecWizard>([&] { view->OnCommand(viewcmd::kHostArchive); }, [&](CHostRecWizard& wizard) {
        ASSERT_TRUE(ToPage3(wizard, folder));
        partial = wizard.m_archivePath;
        EXPECT_EQ(partial, path.substr(0, path.size() - 4) + "_1.kxa") << "the taken name gets a suffix";
        recordings.SetFault(testhost::RecordingServer::Fault::Stall);
        wizard.PressButton(ui::PSBTN_NEXT);
        ASSERT_TRUE(ui::test::ProcessUntil([&] { return ReadAll(partial).size() == 500; }, 20000));
        EXPECT_EQ(wizard.GetActiveIndex(), 3) << "still transferring";
        wizard.Page4().ShowProgress();
        Grab(wizard, "archive-page4");
        host.CloseClient();
        EXPECT_TRUE(ui::test::ProcessUntil([&] { return !wizard.isVisible(); }, 20000)) << "loss ends the wizard";
    });
    EXPECT_FALSE(plat::FileExists(partial)) << "the partial file is deleted";
    EXPECT_TRUE(plat::FileExists(path)) << "the finished one stays";
}

// Catches a block that comes after the operator cancelled the transfer, while
// the view still hands the wizard to the sessions, being written (bringing
// back the removed file) or answered with a request for the next block, and
// a request sent after the host was told that the wizard ended.
TEST_F(RemotePlaybackDeskTest, ArchiveTakesNothingAfterCancel) {
    ArchiveHost served(2000, 500);
    testhost::TestHost& host = served.host;
    testhost::HostSession& side = served.side;
    testhost::RecordingServer& recordings = served.recordings;
    ASSERT_TRUE(StartConnectedToLobby(host, side));
    ArchiveFolder folder;
    std::string partial;
    size_t cancelled = 0;
    RunInside<CHostRecWizard>([&] { view->OnCommand(viewcmd::kHostArchive); }, [&](CHostRecWizard& wizard) {
        ASSERT_TRUE(ToPage3(wizard, folder));
        partial = wizard.m_archivePath;
        recordings.SetFault(testhost::RecordingServer::Fault::Stall);
        wizard.PressButton(ui::PSBTN_NEXT);
        ASSERT_TRUE(ui::test::ProcessUntil(
            [&] { return ReadAll(partial).size() == 500 && recordings.RequestedOffsets().size() == 2; }, 20000));
        cancelled = host.ReceivedFrames().size();
        wizard.PressButton(ui::PSBTN_CANCEL);
        EXPECT_FALSE(plat::FileExists(partial)) << "the cancel removes the partial file";
        // The block asked for comes now; a status text behind it tells when
        // the session has handled it.
        const std::vector<uint8_t> late(500, 0x5A);
        ASSERT_TRUE(host.SendItems(53, testhost::ItemWriter().Dword(305, 500).Dword(306, 500).Binary(307, late)));
        ASSERT_TRUE(host.SendItems(47, testhost::ItemWriter().Text(299, "handled")));
        EXPECT_TRUE(ui::test::ProcessUntil(
            [&] {
                return wizard.Page2().GetDlgItemText(CHostRecPage2::kStatusId).find("handled") != std::string::npos;
            },
            20000));
        EXPECT_FALSE(plat::FileExists(partial)) << "nothing written after the cancel";
    });
    ASSERT_TRUE(WaitForCount(host, 54, cancelled, 1));
    EXPECT_EQ(ItemInt(FramesOf(host, 54, cancelled).back(), 308) & 0xFF, 0) << "not finished";
    EXPECT_TRUE(FramesOf(host, 52, cancelled).empty()) << "nothing asked after the cancel";
    EXPECT_FALSE(plat::FileExists(partial));
}

} // namespace

namespace {

// Pixels of the speed note's red in the top-right band of a window's picture.
int SpeedNotePixels(const QImage& frame) {
    int count = 0;
    for (int y = 0; y < std::min(frame.height(), 24); ++y) {
        for (int x = frame.width() / 2; x < frame.width(); ++x) {
            count += frame.pixelColor(x, y) == QColor(255, 0, 0) ? 1 : 0;
        }
    }
    return count;
}

} // namespace

// Catches a Snapshot of a newer host's playback that reaches the snapshot
// manager without the frame (nothing copied, or no title), and a speed note
// ("FF 2x") left drawn after Stop paused the pictures.
TEST_F(RemotePlaybackDeskTest, SnapshotAddsTheSelectedFrameAndStopClearsTheSpeedNote) {
    static constexpr plat::com::CLSID kSnapshotClass{0x7a13, 11};
    std::vector<std::string> calls;
    plat::com::RegisterClass(kSnapshotClass, CKXSnapshot::kProgId, "KXSNAPSHOT.KXSnapshotCtrl.1",
                             [&calls](const plat::com::IID& iid, void** ppv) {
                                 auto control = plat::com::MakeObject<testctl::RecordingControl>();
                                 control->calls = &calls;
                                 return static_cast<plat::com::IDispatch*>(control.Get())->QueryInterface(iid, ppv);
                             });
    createSnapshot = [] {
        auto control = std::make_unique<CKXSnapshot>();
        return control->Create() ? std::move(control) : nullptr;
    };
    testhost::TestHost host;
    testhost::HostSession::Script script;
    script.cameraCount = 6;
    testhost::HostSession side(host, script);
    testhost::RecordingServer::Options options;
    options.cameras = 6;
    options.recordedCameras = 4;
    testhost::RecordingServer recordings(host, options);
    ASSERT_TRUE(StartConnectedToLobby(host, side));

    RunInside<CRemotePlaybackDlg>([&] { view->OnCommand(viewcmd::kRemotePlayback); }, [&](CRemotePlaybackDlg& dlg) {
        CRemoteFullScreen* layout = dlg.GetFullScreen();
        ASSERT_NE(layout, nullptr);
        ASSERT_TRUE(ui::test::ProcessUntil([&] { return dlg.GetPlayState() == 1 && layout->GetWindowCount() >= 6; },
                                           20000));
        CRemoteWnd* third = layout->GetWnd(2);
        ASSERT_TRUE(ui::test::ProcessUntil(
            [&] {
                const QImage shown = third->ShownFrame();
                return !shown.isNull() && shown.pixelColor(8, shown.height() / 2) != QColor(128, 128, 128);
            },
            20000));
        layout->SelectWindow(2);
        ui::SetClipboardImage(QImage());
        calls.clear();
        dlg.PressTransport(rplay::kSnapshotId);
        // Only the frame's hand-over counts: the manager may be asked other
        // things meanwhile (its set-up when it is first reached).
        const auto added = [&] {
            std::vector<std::string> frames;
            for (const std::string& call : calls) {
                if (call.rfind("1:2(", 0) == 0) {
                    frames.push_back(call);
                }
            }
            return frames;
        };
        ASSERT_TRUE(ui::test::ProcessUntil([&] { return !added().empty(); }, 20000)) << "the manager gets the frame";
        EXPECT_FALSE(ui::ClipboardImage().isNull());
        const std::vector<std::string> frames = added();
        ASSERT_EQ(frames.size(), 1u);
        EXPECT_EQ(frames[0].rfind("1:2(8=" + dlg.GetCameraTitle(third->GetCamera()) + "_", 0), 0u) << frames[0];

        // Fast forward draws its note on the windows; Stop takes it away.
        CRemoteWnd* unrecorded = layout->GetWnd(4);
        dlg.PressTransport(rplay::kFastForwardId);
        ASSERT_TRUE(ui::test::ProcessUntil([&] { return SpeedNotePixels(unrecorded->ShownFrame()) > 0; }, 20000));
        dlg.PressTransport(rplay::kStopId);
        EXPECT_TRUE(ui::test::ProcessUntil([&] { return dlg.GetPlayState() == rplay::kModePause; }, 20000));
        EXPECT_TRUE(ui::test::ProcessUntil([&] { return SpeedNotePixels(unrecorded->ShownFrame()) == 0; }, 5000));
        dlg.reject();
    });
    view = nullptr;
    frame.reset();
    plat::com::UnregisterClass(kSnapshotClass);
}
