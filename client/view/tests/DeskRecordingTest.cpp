#include "client/core/ProgramGlobals.h"
#include "client/recording/RecFile.h"
#include "client/recording/RecSettings.h"
#include "client/shell/RecManagerService.h"
#include "client/shell/StatusBars.h"
#include "client/recording/RecManagerServices.h"
#include "client/view/CallWin.h"
#include "client/view/CallWinPages.h"
#include "client/recording/RecFileFormat.h"
#include "client/video/VWnd.h"
#include "client/video/VWndArray.h"
#include "client/view/tests/DeskFixture.h"
#include "platform/file/tests/TestSupport.h"
#include "platform/messages/MessageLoop.h"
#include "tools/testhost/LiveHost.h"
#include "ui/ProgressCtrl.h"

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

namespace {

using desktest::DeskFixture;

class DeskRecordingTest : public DeskFixture {
protected:
    // As the program ends: the manager's thread first, then the desk (and
    // its sessions, which ask whether recording runs), then the recorder.
    void TearDown() override {
        if (plat::MessageLoop* loop = plat::MessageLoop::Current()) {
            loop->SetThreadMessageHandler({});
        }
        if (service) {
            service->RequestQuit();
            service->WaitForThreadEnd(20000);
        }
        DeskFixture::TearDown();
        service.reset();
    }

    // The recording manager started as the program starts it, its notices
    // handed to the view as the application hands them.
    void StartRecordingManager() {
        RegSetString(g_strSettingsKey + "DriveMap", "C", drive.Path());
        RegSetInt(g_strSettingsKey + "Record", "RecFileSize", 16);
        service = std::make_unique<CRecManagerService>(g_RecManager, plat::CurrentThreadId(),
                                                       [this] { return frame ? frame->View() : nullptr; });
        plat::MessageLoop::Current()->SetThreadMessageHandler([this](const plat::Message& m) {
            if (m.message == WTM_RECSTARTED) {
                view->OnRecordingStarted(m.wParam == 1, m.lParam);
                started += m.wParam == 1 ? 1 : 100;
            } else if (m.message == WTM_RECSTOPPED) {
                view->OnRecordingStopped(m.wParam, m.lParam);
                stopped += m.wParam == 0 ? 1 : 100;
            }
        });
        ASSERT_TRUE(service->StartThread());
    }

    std::vector<std::string> RecordingFiles() const {
        std::vector<std::string> files;
        std::error_code ec;
        for (auto it = std::filesystem::recursive_directory_iterator(drive.Path(), ec);
             !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec)) {
            if (it->path().extension() == ".kxr") {
                files.push_back(it->path().string());
            }
        }
        return files;
    }

    bool Shown(QWidget* bar, int id) {
        return !dynamic_cast<ui::ControlMap*>(bar)->GetDlgItem(id)->isHidden();
    }

    plat::test::ScratchDir drive;
    std::unique_ptr<CRecManagerService> service;
    int started = 0;
    int stopped = 0;
};

} // namespace

// Catches a desk whose Record command does not reach a recorder over its
// camera windows (no files, or files the store cannot read back), or whose
// bars do not follow the start and stop results within one tick.
TEST_F(DeskRecordingTest, RecordFromTheDeskWritesReadableFilesAndShowsTheBars) {
    Start();
    testhost::LiveHost host(testhost::LiveHost::Options{
        .cameras = 4, .framesPerSecond = 25, .systemId = 31, .recordingRight = 1});
    AddHost("Yard", host.Port());
    list->Select("Yard", false);
    view->OnConnectDisconnect();
    ASSERT_TRUE(
        ui::test::ProcessUntil([&] { return view->IsAnyConnected() && host.FramesSent() > 10; }, 10000));
    // The host's access settings grant local recording.
    ASSERT_TRUE(ui::test::ProcessUntil([&] { return view->GetConnectionMngr()->CanAnyRecord(); }, 5000));
    StartRecordingManager();
    CRecStat* recStat = frame->RecStat();
    CDriveStat* driveStat = frame->DriveStat();
    recStat->Timer().stop();
    driveStat->Timer().stop();

    view->OnCommand(ID_RECORD);
    ASSERT_TRUE(ui::test::ProcessUntil([&] { return started != 0; }, 10000)) << "the start result comes back";
    ASSERT_EQ(started, 1) << "a successful start";
    EXPECT_TRUE(g_RecManager.IsRecording());
    recStat->OnTick();
    driveStat->OnTick();
    EXPECT_TRUE(Shown(recStat, IDC_RECSTAT_INDICATOR)) << "\"STD\" within one tick";
    EXPECT_EQ(recStat->GetDlgItemText(IDC_RECSTAT_INDICATOR), "STD");
    EXPECT_TRUE(Shown(recStat, IDC_RECSTAT_SIZE));
    EXPECT_EQ(recStat->Control<ui::ProgressCtrl>(IDC_RECSTAT_SIZE)->maximum(), 16);
    EXPECT_TRUE(Shown(recStat, IDC_RECSTAT_TIME)) << "a session is connected";
    EXPECT_NE(recStat->GetDlgItemText(IDC_RECSTAT_TIME).find("Current Local Time: "), std::string::npos);
    EXPECT_TRUE(Shown(driveStat, IDC_DRIVESTAT_MODE));
    driveStat->OnTick();
    EXPECT_EQ(driveStat->GetDlgItemText(IDC_DRIVESTAT_MODE), "WRITING");
    EXPECT_EQ(driveStat->GetDlgItemText(IDC_DRIVESTAT_DRIVE), "C:");
    EXPECT_NE(driveStat->GetDlgItemText(IDC_DRIVESTAT_START).find("Recordings start: "), std::string::npos);
    EXPECT_NE(driveStat->GetDlgItemText(IDC_DRIVESTAT_DRIVECAP).find(" Gb"), std::string::npos);

    // Some frames of every camera, then stop.
    const uint64_t sentAtStart = host.FramesSent();
    ASSERT_TRUE(ui::test::ProcessUntil([&] { return host.FramesSent() > sentAtStart + 40; }, 10000));
    view->OnCommand(ID_RECORD);
    ASSERT_TRUE(ui::test::ProcessUntil([&] { return stopped != 0; }, 10000)) << "the stop result comes back";
    EXPECT_EQ(stopped, 1) << "stopped as asked";
    EXPECT_FALSE(g_RecManager.IsRecording());
    recStat->OnTick();
    driveStat->OnTick();
    EXPECT_FALSE(Shown(recStat, IDC_RECSTAT_INDICATOR));
    EXPECT_FALSE(Shown(recStat, IDC_RECSTAT_SIZE));
    EXPECT_FALSE(Shown(driveStat, IDC_DRIVESTAT_MODE));

    const std::vector<std::string> files = RecordingFiles();
    ASSERT_FALSE(files.empty()) << "a recording file under the drive's folder";
    for (const std::string& path : files) {
        CRecFile file(path);
        EXPECT_TRUE(file.ReadHeader()) << path;
        EXPECT_GT(file.m_nBlocks, 0u) << path;
    }
}

// Catches a recording of a group whose camera names lose their hosts: two
// hosts' cameras of the same name cannot be told apart in playback or in
// anything saved from it.
TEST_F(DeskRecordingTest, AGroupsRecordingNamesEachCameraWithItsHost) {
    Start();
    testhost::LiveHost north(testhost::LiveHost::Options{
        .cameras = 1, .framesPerSecond = 25, .systemId = 32, .recordingRight = 1});
    testhost::LiveHost south(testhost::LiveHost::Options{
        .cameras = 1, .framesPerSecond = 25, .systemId = 33, .recordingRight = 1});
    AddHost("North", north.Port());
    AddHost("South", south.Port());
    view->GetStatusWindow()->Directory().AppendGroupEntry(desktest::TwoHostGroup("Both", "North", "South", 1));
    list->Select("Both", true);
    view->OnConnectDisconnect();
    ASSERT_TRUE(ui::test::ProcessUntil(
        [&] { return north.FramesSent() > 10 && south.FramesSent() > 10 && view->GetConnectionMngr()->CanAnyRecord(); },
        10000));
    ASSERT_EQ(GetVWnd(0)->GetCameraName(), GetVWnd(1)->GetCameraName()) << "the test hosts name cameras alike";
    StartRecordingManager();
    view->OnCommand(ID_RECORD);
    ASSERT_TRUE(ui::test::ProcessUntil([&] { return started != 0; }, 10000));
    const uint64_t sent = north.FramesSent();
    ASSERT_TRUE(ui::test::ProcessUntil([&] { return north.FramesSent() > sent + 10; }, 10000));
    view->OnCommand(ID_RECORD);
    ASSERT_TRUE(ui::test::ProcessUntil([&] { return stopped != 0; }, 10000));

    const std::vector<std::string> files = RecordingFiles();
    ASSERT_FALSE(files.empty());
    std::ifstream in(files.front(), std::ios::binary);
    const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    ASSERT_GE(bytes.size(), size_t{16});
    const RecVersionLayout layout = GetRecVersionLayout(RecVersionFromMagic(bytes.data()));
    ASSERT_GE(bytes.size(), layout.headerBytes);
    const RecFileHeader header = DecodeRecHeader(std::span<const uint8_t>(bytes.data(), layout.headerBytes), layout);
    const std::string camera = GetVWnd(0)->GetCameraName();
    EXPECT_EQ(header.cameraNames[0], "North - " + camera);
    EXPECT_EQ(header.cameraNames[1], "South - " + camera);
}

// Catches a failed start that says nothing: string 166 with the error icon.
TEST_F(DeskRecordingTest, AFailedStartSaysSo) {
    Start();
    std::vector<ui::MessageBoxRequest> boxes;
    ui::SetMessageBoxResponder([&](const ui::MessageBoxRequest& request) {
        boxes.push_back(request);
        return ui::IDOK;
    });
    view->OnRecordingStarted(false, 0);
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, ui::LoadString(166));
    EXPECT_EQ(boxes[0].caption, g_strProductName);
    EXPECT_EQ(boxes[0].type & 0xF0u, ui::MB_ICONERROR);
    frame->RecStat()->Timer().stop();
    frame->RecStat()->OnTick();
    EXPECT_FALSE(Shown(frame->RecStat(), IDC_RECSTAT_INDICATOR));
}

namespace {

// The codec a recording file's header names (bytes 7 to 10).
std::string CodecOf(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    char bytes[11] = {};
    in.read(bytes, sizeof bytes);
    return in ? std::string(bytes + 7, 4) : std::string();
}

} // namespace

// Catches recording settings changed in the wizard that never reach the
// recorder: the next recording kept the compressor the program started with,
// and the running one must keep its own to the end.
TEST_F(DeskRecordingTest, WizardSettingsReachTheNextRecording) {
    Start();
    testhost::LiveHost host(testhost::LiveHost::Options{
        .cameras = 2, .framesPerSecond = 25, .systemId = 32, .recordingRight = 1});
    AddHost("Yard", host.Port());
    list->Select("Yard", false);
    view->OnConnectDisconnect();
    ASSERT_TRUE(
        ui::test::ProcessUntil([&] { return view->IsAnyConnected() && host.FramesSent() > 10; }, 10000));
    ASSERT_TRUE(ui::test::ProcessUntil([&] { return view->GetConnectionMngr()->CanAnyRecord(); }, 5000));
    StartRecordingManager();
    const auto record = [&](const std::function<void()>& meanwhile) {
        const int startedBefore = started;
        const int stoppedBefore = stopped;
        view->OnCommand(ID_RECORD);
        ASSERT_TRUE(ui::test::ProcessUntil([&] { return started > startedBefore; }, 10000));
        ASSERT_EQ(started, startedBefore + 1);
        meanwhile();
        const uint64_t sent = host.FramesSent();
        ASSERT_TRUE(ui::test::ProcessUntil([&] { return host.FramesSent() > sent + 20; }, 10000));
        view->OnCommand(ID_RECORD);
        ASSERT_TRUE(ui::test::ProcessUntil([&] { return stopped > stoppedBefore; }, 10000));
    };
    // The wizard's Finish hands its settings to the manager.
    record([] {
        RecSettings changed = g_RecManager.GetSettings();
        changed.vCompressorId = 'd' | 'm' << 8 | 'b' << 16 | '1' << 24;
        g_RecManager.ChangeSettings(changed, g_strSettingsKey);
    });
    std::vector<std::string> first = RecordingFiles();
    ASSERT_FALSE(first.empty());
    for (const std::string& path : first) {
        EXPECT_EQ(CodecOf(path), "mjpg") << "the running recording keeps its compressor: " << path;
    }
    record([] {});
    int later = 0;
    for (const std::string& path : RecordingFiles()) {
        if (std::find(first.begin(), first.end(), path) == first.end()) {
            ++later;
            EXPECT_EQ(CodecOf(path), "0003") << path;
        }
    }
    EXPECT_GT(later, 0);
}

namespace {

struct LogLines : ICallWinLogPage {
    void AddLine(const std::string& text) override { lines.push_back(text); }
    void AddWarning(const std::string& text) override { warnings.push_back(text); }
    std::vector<std::string> lines;
    std::vector<std::string> warnings;
};

} // namespace

// Catches a recording that ends on its own (a full disk, a restart that finds no drive)
// without a word on screen or in the log page, a stop the operator asked for being
// reported as a failure, and failure boxes that pile up over each other (the second one
// once stood between the operator and Exit).
TEST_F(DeskRecordingTest, ARecordingThatEndsOnItsOwnSaysSoOnce) {
    Start();
    auto log = std::make_shared<LogLines>();
    view->GetStatusWindow()->SetLogPage(log);
    std::vector<ui::MessageBoxRequest> boxes;
    bool nest = true;
    ui::SetMessageBoxResponder([&](const ui::MessageBoxRequest& request) {
        boxes.push_back(request);
        if (nest) {
            // More failures arrive while the first box is open.
            nest = false;
            view->OnRecordingStopped(2, 0);
            view->OnRecordingStarted(false, 0);
        }
        return ui::IDOK;
    });
    view->GetStatusWindow()->AddWarningLine("before"); // the page takes what waited for it
    log->warnings.clear();
    view->OnRecordingStopped(kRecStoppedWriteError, ENOSPC);
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, "Recording stopped: the disk is full.");
    EXPECT_EQ(boxes[0].type & 0xF0u, ui::MB_ICONERROR);
    const std::vector<std::string> logged = {"Recording stopped: the disk is full.", ui::LoadString(166),
                                             ui::LoadString(166)};
    EXPECT_EQ(log->warnings, logged);

    const struct {
        plat::WPARAM code;
        plat::LPARAM value;
        const char* box; // null: nothing shown
    } cases[] = {
        {0, 8, nullptr},
        {1, 8, nullptr},
        {3, 8, nullptr},
        {2, 0, "Failed to start recording!\nPlaease check recording settings!"},
        {kRecStoppedWriteError, EIO, "Recording stopped: write error (OS Err 5)."},
    };
    for (const auto& c : cases) {
        boxes.clear();
        log->warnings.clear();
        view->OnRecordingStopped(c.code, c.value);
        ASSERT_EQ(boxes.size(), c.box ? 1u : 0u) << c.code;
        EXPECT_EQ(log->warnings.size(), c.box ? 1u : 0u) << c.code;
        if (c.box) {
            EXPECT_EQ(boxes[0].text, c.box);
            EXPECT_EQ(log->warnings[0], c.box);
        }
    }
}
