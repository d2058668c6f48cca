// The local playback dialog over recordings made by the project's recorder,
// driven as the operator would, offscreen.
#include "client/playback/Player.h"
#include "client/playback/gui/PlaybackDlg.h"
#include "client/playback/gui/PlaybackNav.h"
#include "client/playback/gui/SearchOnMotionDlg.h"
#include "client/playback/tests/PlayerTestRig.h"
#include "ui/AnimateCtrl.h"
#include "ui/Button.h"
#include "ui/DateTimeCtrl.h"
#include "ui/FileDialog.h"
#include "ui/MessageBox.h"
#include "ui/PopupMenu.h"
#include "ui/SliderCtrl.h"
#include "ui/Static.h"
#include "ui/ToolBar.h"
#include "ui/TreeCtrl.h"
#include "platform/time/WallClock.h"
#include "ui/tests/QtTestEnvironment.h"

#include <QToolButton>

#include <gtest/gtest.h>

#include <array>
#include <filesystem>
#include <fstream>

using namespace playertest;

namespace {

// The camera windows and the dialog as the player sees them: pictures kept
// here, the play time and the player's notices posted to the dialog.
class WindowsDouble : public IPlayerView {
public:
    WindowsDouble() {
        for (int i = 0; i < 4; ++i) {
            pictures.push_back(std::make_shared<CPlaybackPicture>());
        }
    }
    int GetCameraWindowCount() const override { return 4; }
    std::shared_ptr<CPlaybackPicture> GetPlaybackPicture(int window) override {
        return window >= 0 && window < 4 ? pictures[static_cast<size_t>(window)] : nullptr;
    }
    void InvalidateCameraWindow(int) override {}
    void SetCameraCaption(int, const std::string&) override {}
    int GetLayoutMode() const override { return 0; }
    bool IsFullScreenDisplay() const override { return false; }
    void InPlaybackMode(const std::function<void()>& action) override { action(); }
    plat::TargetId GetPlaybackDialog() const override { return dialog.load(); }
    void OnEndOfRecordings() override { plat::PostMessage(dialog.load(), WTM_PLAYDLG_STOP); }
    void StepForwardCommand() override { plat::PostMessage(dialog.load(), WTM_PLAYDLG_STEPFORWARD); }
    int GetSoundOutputDevice() const override { return -1; }
    int GetPlaybackSoundFormat() const override { return 0; }

    bool AnyPicture() const {
        for (const auto& p : pictures) {
            if (p->lock.Lock("test")) {
                const bool has = p->hasPicture;
                p->lock.Unlock();
                if (has) {
                    return true;
                }
            }
        }
        return false;
    }

    std::vector<std::shared_ptr<CPlaybackPicture>> pictures;
    std::atomic<plat::TargetId> dialog{plat::kNoTarget};
};

struct Save {
    bool mp4;
    int64_t from;
    int64_t to;
    CRecording* recording;
};

class HostDouble : public IPlaybackDlgHost {
public:
    explicit HostDouble(CRecManager& m) : manager(m) {}
    std::shared_ptr<IPlayerView> GetPlayerView() override { return windows; }
    CRecManager& GetRecManager() override { return manager; }
    CSoundMgr* GetSoundMgr() override { return nullptr; }
    QWidget* GetMessageOwner() override { return nullptr; }
    bool IsTwelveHourClock() const override { return false; }
    void OnPlaybackTimeChanged(const plat::SYSTEMTIME& t) override { times.push_back(t); }
    void OnPlaySpeedChanged(int speed) override { speeds.push_back(speed); }
    void RunHostCommand(int id) override { commands.push_back(id); }
    int GetBigWindowChannel() const override { return 2; }
    std::string GetProductTitle() const override { return "KXClient"; }
    plat::TargetId GetMainWindowTarget() const override { return mainWindow; }
    void SaveSelection(bool mp4, int64_t from, int64_t to, CRecording* recording, CRecExtract*, QWidget*) override {
        saves.push_back({mp4, from, to, recording});
    }

    CRecManager& manager;
    plat::TargetId mainWindow = plat::kNoTarget;
    std::shared_ptr<WindowsDouble> windows = std::make_shared<WindowsDouble>();
    std::vector<plat::SYSTEMTIME> times;
    std::vector<int> speeds;
    std::vector<int> commands;
    std::vector<Save> saves;
};

// The main window as the dialog's play-time notices reach it: each one's
// time read through the address it carries, as it arrives.
class MainWindowDouble : public plat::MessageTarget {
public:
    plat::LRESULT OnMessage(plat::UINT message, plat::WPARAM wParam, plat::LPARAM lParam) override {
        if (message == WTM_PLAYBACKTIME) {
            EXPECT_EQ(lParam, 0);
            times.push_back(*reinterpret_cast<const plat::CalendarTime*>(wParam));
        }
        return 0;
    }
    std::vector<plat::CalendarTime> times;
};

// Message boxes and file dialogs answered by the test, their requests kept.
struct Answers {
    Answers() {
        ui::SetMessageBoxResponder([this](const ui::MessageBoxRequest& r) {
            boxes.push_back(r);
            return answer;
        });
        ui::SetFileDialogResponder([this](const ui::FileDialogRequest& r) -> std::optional<std::string> {
            files.push_back(r);
            return file;
        });
    }
    ~Answers() {
        ui::SetMessageBoxResponder(nullptr);
        ui::SetFileDialogResponder(nullptr);
    }
    int answer = ui::IDOK;
    std::optional<std::string> file;
    std::vector<ui::MessageBoxRequest> boxes;
    std::vector<ui::FileDialogRequest> files;
};

// Twenty seconds of four cameras (sound on the first) from 10:00:00.
class PlaybackDlgTest : public ::testing::Test {
protected:
    PlaybackDlgTest() : store(20), host(*store.rig.manager) {}

    void Open(std::optional<plat::SYSTEMTIME> at = std::nullopt, const std::string& archive = {}) {
        dialog = std::make_unique<CPlaybackDlg>(host, at, archive, nullptr);
        host.windows->dialog = dialog->GetTargetId();
        ASSERT_TRUE(ui::test::ProcessUntil([&] { return dialog->GetPlayer() != nullptr; }));
    }
    void SetSearch(const plat::SYSTEMTIME& t) {
        dialog->Control<ui::DateTimeCtrl>(CPlaybackDlg::kSearchDate)->SetTime(t);
        dialog->Control<ui::DateTimeCtrl>(CPlaybackDlg::kSearchTime)->SetTime(t);
    }
    bool ShownAt(const plat::SYSTEMTIME& t) {
        return ui::test::ProcessUntil([&] { return dialog->GetCurrentTime() == plat::CalendarTime(t); }, 20000);
    }
    void TearDown() override { dialog.reset(); }

    RecordedStore store;
    HostDouble host;
    Answers answers;
    std::unique_ptr<CPlaybackDlg> dialog;
};

} // namespace

// Catches a dialog that never makes its player, plays nothing into the
// camera windows' pictures, or does not show the played time.
TEST_F(PlaybackDlgTest, PlayShowsPicturesAndTheTime) {
    Open();
    dialog->OnCommand(playdlg::kPlay);
    EXPECT_TRUE(ui::test::ProcessUntil([&] { return host.windows->AnyPicture(); }));
    EXPECT_TRUE(ui::test::ProcessUntil([&] { return !host.times.empty(); }));
    const std::string text = dialog->GetDlgItemText(CPlaybackDlg::kPlayTimeText);
    EXPECT_EQ(text.rfind("March 05 2024 10:00:", 0), 0u) << text;
    EXPECT_TRUE(dialog->Control<ui::ToolBar>(CPlaybackDlg::kTransportToolBar)->Button(playdlg::kPlay)->isChecked());
}

// Catches a play time that never reaches the main window, one posted again
// for a time already shown, or a notice that does not lead to the time the
// dialog shows.
TEST_F(PlaybackDlgTest, NewPlayTimesAreToldToTheMainWindow) {
    MainWindowDouble main;
    host.mainWindow = main.GetTargetId();
    Open(Time(10, 0, 2));
    // The player shows where it starts; then nothing moves until Play.
    ASSERT_TRUE(ShownAt(Time(10, 0, 2)));
    ASSERT_TRUE(ui::test::ProcessUntil([&] { return !plat::IsPending(main.GetTargetId(), WTM_PLAYBACKTIME); }));
    EXPECT_EQ(main.times, (std::vector<plat::CalendarTime>{plat::CalendarTime(Time(10, 0, 2))}));
    main.times.clear();
    const plat::CalendarTime first(Time(10, 0, 3));
    const plat::CalendarTime second(Time(10, 0, 4));
    for (const auto& t : {first, first, second, second}) {
        dialog->OnPlayTime(t);
        ASSERT_TRUE(ui::test::ProcessUntil([&] { return !plat::IsPending(main.GetTargetId(), WTM_PLAYBACKTIME); }));
    }
    EXPECT_EQ(main.times, (std::vector<plat::CalendarTime>{first, second}));

    // Played pictures tell it too, with the time the dialog shows.
    main.times.clear();
    dialog->OnCommand(playdlg::kPlay);
    ASSERT_TRUE(ui::test::ProcessUntil([&] { return !main.times.empty(); }, 20000));
    EXPECT_EQ(main.times.back().Format("%H:%M"), "10:00");
}

// Catches search pickers that start anywhere but the present date and time
// (the time picker at midnight, say).
TEST_F(PlaybackDlgTest, SearchPickersStartNow) {
    plat::SYSTEMTIME now{};
    now.wYear = 2025;
    now.wMonth = 7;
    now.wDay = 14;
    now.wHour = 16;
    now.wMinute = 42;
    now.wSecond = 31;
    {
        plat::ScopedClockOverride clock(now);
        dialog = std::make_unique<CPlaybackDlg>(host, std::nullopt, std::string(), nullptr);
    }
    const plat::SYSTEMTIME date = dialog->Control<ui::DateTimeCtrl>(CPlaybackDlg::kSearchDate)->GetTime();
    const plat::SYSTEMTIME time = dialog->Control<ui::DateTimeCtrl>(CPlaybackDlg::kSearchTime)->GetTime();
    EXPECT_EQ((std::array<int, 6>{date.wYear, date.wMonth, date.wDay, time.wHour, time.wMinute, time.wSecond}),
              (std::array<int, 6>{2025, 7, 14, 16, 42, 31}));
}

// Catches the transport buttons or the jog dial not reaching the speeds the
// tables give, and the slider not following a fast speed.
TEST_F(PlaybackDlgTest, TransportAndJogDial) {
    Open();
    dialog->OnCommand(playdlg::kPlay);
    std::vector<int> speeds;
    for (int id : {playdlg::kFastForward, playdlg::kFastForward, playdlg::kFastForward, playdlg::kFastRewind,
                   playdlg::kFastRewind}) {
        dialog->OnCommand(id);
        speeds.push_back(dialog->GetPlaySpeed());
    }
    EXPECT_EQ(speeds, (std::vector<int>{2, 4, 8, -2, -4}));
    EXPECT_EQ(host.speeds.back(), -4);

    dialog->OnCommand(CPlaybackDlg::kToggleJogDial);
    EXPECT_TRUE(dialog->IsJogDialShown());
    auto* slider = dialog->Control<ui::SliderCtrl>(CPlaybackDlg::kJogSlider);
    dialog->OnCommand(playdlg::kFastForward); // 2
    dialog->OnCommand(playdlg::kFastForward); // 4
    dialog->OnCommand(playdlg::kFastForward); // 8
    dialog->OnCommand(playdlg::kFastForward); // 16
    dialog->OnCommand(CPlaybackDlg::kJogStop);
    EXPECT_EQ(slider->GetPos(), 10);
    // The four jog pictures are pictures, and a click on one acts.
    for (int id : {CPlaybackDlg::kJogRewind, CPlaybackDlg::kJogStop, CPlaybackDlg::kJogPlay,
                   CPlaybackDlg::kJogForward}) {
        auto* picture = dialog->Control<ui::Button>(id);
        ASSERT_NE(picture, nullptr) << id;
        EXPECT_TRUE(picture->text().isEmpty()) << id;
        EXPECT_FALSE(picture->icon().isNull()) << id;
        EXPECT_TRUE(picture->isVisible()) << id;
    }
    dialog->grab().save(QStringLiteral("playback-jog-dial.png"));
    dialog->ClickButton(CPlaybackDlg::kJogPlay);
    EXPECT_EQ(slider->GetPos(), 13);
    EXPECT_EQ(dialog->GetPlayState(), playdlg::kStatePlaying);
    dialog->OnCommand(CPlaybackDlg::kJogStop);
    dialog->OnCommand(CPlaybackDlg::kJogForward);
    EXPECT_EQ(slider->GetPos(), 16);
    for (int i = 0; i < 3; ++i) {
        dialog->OnCommand(CPlaybackDlg::kJogForward);
    }
    EXPECT_EQ(dialog->GetPlaySpeed(), 16);
    EXPECT_EQ(slider->GetPos(), 24);
    EXPECT_EQ(dialog->BuildPopup(CPlaybackDlg::kViewMenu).Items().front().text, "VCR");
    dialog->OnCommand(CPlaybackDlg::kToggleJogDial);
    EXPECT_EQ(dialog->BuildPopup(CPlaybackDlg::kViewMenu).Items().front().text, "JogDial");
}

// Catches a search that moves without asking, ignores No, or does not go
// to the nearest recorded time on Yes.
TEST_F(PlaybackDlgTest, SearchAsksForTheNearestTime) {
    Open();
    SetSearch(Time(10, 0, 12));
    dialog->ClickButton(CPlaybackDlg::kSearchButton);
    EXPECT_TRUE(ShownAt(Time(10, 0, 12)));
    EXPECT_TRUE(answers.boxes.empty());

    SetSearch(Time(11, 30, 0));
    answers.answer = ui::IDNO;
    dialog->ClickButton(CPlaybackDlg::kSearchButton);
    ASSERT_EQ(answers.boxes.size(), 1u);
    EXPECT_NE(answers.boxes[0].text.find("Recording not found."), std::string::npos);
    EXPECT_EQ(answers.boxes[0].type, ui::MB_YESNOCANCEL | ui::MB_ICONEXCLAMATION);
    // No command went to the player: it stays where it was.
    EXPECT_EQ(dialog->GetPlayer()->GetPlayTime(), Time(10, 0, 12));

    answers.answer = ui::IDYES;
    dialog->ClickButton(CPlaybackDlg::kSearchButton);
    EXPECT_EQ(answers.boxes.size(), 2u);
    EXPECT_TRUE(ui::test::ProcessUntil(
        [&] { return dialog->GetCurrentTime() > plat::CalendarTime(Time(10, 0, 12)); }, 20000));
}

// Catches a recording tree that groups or words its items wrongly, and a
// day item left behind by its last recording.
TEST_F(PlaybackDlgTest, RecordingsTree) {
    Open();
    dialog->OnCommand(CPlaybackDlg::kRecordingManager);
    ASSERT_TRUE(dialog->IsTreeShown());
    ui::TreeCtrl* tree = dialog->Tree();
    ui::HTREEITEM root = tree->GetRootItem();
    ASSERT_NE(root, nullptr);
    EXPECT_EQ(tree->GetItemText(root), "KXClient");
    ui::HTREEITEM day = tree->GetChildItem(root);
    ASSERT_NE(day, nullptr);
    EXPECT_EQ(tree->GetItemText(day), "March 05, 2024");
    ui::HTREEITEM item = tree->GetChildItem(day);
    ASSERT_NE(item, nullptr);
    EXPECT_EQ(tree->GetItemText(item).rfind("10:00:00 (00:00:", 0), 0u) << tree->GetItemText(item);

    // Deleting the day asks first; Cancel keeps everything.
    tree->SelectItem(day);
    answers.answer = ui::IDCANCEL;
    dialog->ClickButton(CPlaybackDlg::kDelete);
    ASSERT_EQ(answers.boxes.size(), 1u);
    EXPECT_EQ(answers.boxes[0].text, "All recordings made on March 05, 2024 are about to be deleted.");
    EXPECT_EQ(store.Recordings().size(), 1u);
    answers.answer = ui::IDOK;
    const uint64_t id = store.Recordings().front()->GetId();
    dialog->ClickButton(CPlaybackDlg::kDelete);
    EXPECT_TRUE(store.Recordings().empty());
    // The manager's notice takes the item and its day.
    plat::PostMessage(dialog->GetTargetId(), WTM_PLAYDLG_RECREMOVED, static_cast<plat::WPARAM>(id), 0);
    EXPECT_TRUE(ui::test::ProcessUntil([&] { return tree->GetChildItem(root) == nullptr; }));
    EXPECT_TRUE(dialog->TreeModel().Days().empty());
    // Close with no recordings left ends local playback through the host.
    dialog->ClickButton(CPlaybackDlg::kClose);
    EXPECT_EQ(host.commands, (std::vector<int>{32776}));
}

// Catches saving below five seconds, a save that reaches the host with the
// wrong period, and popups greyed against their rules.
TEST_F(PlaybackDlgTest, SelectionSaveAndPopups) {
    Open();
    ui::PopupMenu save = dialog->BuildPopup(CPlaybackDlg::kSaveMenu);
    EXPECT_TRUE(save.FindItem(CPlaybackDlg::kClearSelection)->grayed);

    SetSearch(Time(10, 0, 2));
    dialog->ClickButton(CPlaybackDlg::kSearchButton);
    ASSERT_TRUE(ShownAt(Time(10, 0, 2)));
    dialog->OnCommand(CPlaybackDlg::kMarkStart);
    SetSearch(Time(10, 0, 6));
    dialog->ClickButton(CPlaybackDlg::kSearchButton);
    ASSERT_TRUE(ShownAt(Time(10, 0, 6)));
    dialog->OnCommand(CPlaybackDlg::kMarkEnd);
    dialog->OnCommand(CPlaybackDlg::kSaveArchive);
    ASSERT_EQ(answers.boxes.size(), 1u);
    EXPECT_EQ(answers.boxes[0].text, "Cannot create archive for selection less than 5 seconds.");
    EXPECT_EQ(answers.boxes[0].caption, "Archive");
    EXPECT_EQ(answers.boxes[0].type, ui::MB_OK | ui::MB_ICONSTOP);
    EXPECT_TRUE(host.saves.empty());

    SetSearch(Time(10, 0, 7));
    dialog->ClickButton(CPlaybackDlg::kSearchButton);
    ASSERT_TRUE(ShownAt(Time(10, 0, 7)));
    dialog->OnCommand(CPlaybackDlg::kMarkEnd);
    dialog->OnCommand(CPlaybackDlg::kSaveMp4);
    ASSERT_EQ(host.saves.size(), 1u);
    EXPECT_TRUE(host.saves[0].mp4);
    EXPECT_EQ(host.saves[0].to - host.saves[0].from, 5);
    EXPECT_EQ(host.saves[0].recording, nullptr);
    EXPECT_FALSE(dialog->BuildPopup(CPlaybackDlg::kSaveMenu).FindItem(CPlaybackDlg::kClearSelection)->grayed);

    // Four cameras give four channel entries; those without sound are greyed.
    const ui::PopupMenu audio = dialog->BuildPopup(CPlaybackDlg::kAudioMenu);
    int entries = 0;
    for (int c = 0; c < 4; ++c) {
        const auto* item = audio.FindItem(CPlaybackDlg::kFirstAudioChannel + c);
        ASSERT_NE(item, nullptr) << c;
        EXPECT_EQ(item->grayed, c != 0) << c;
        ++entries;
    }
    EXPECT_EQ(entries, 4);
    EXPECT_EQ(audio.FindItem(CPlaybackDlg::kFirstAudioChannel + 4), nullptr);
    // A channel without sound mutes playback sound (no capture board here).
    dialog->OnCommand(CPlaybackDlg::kFirstAudioChannel + 2);
    EXPECT_TRUE(dialog->IsMuted());
    EXPECT_TRUE(dialog->BuildPopup(CPlaybackDlg::kAudioMenu).FindItem(CPlaybackDlg::kMute)->checked);
    dialog->OnCommand(CPlaybackDlg::kFirstAudioChannel + 0);
    EXPECT_FALSE(dialog->IsMuted());
}

// Catches lists and split archives that load the wrong files, an empty
// load not reported, and archive mode without its zoom and greyed entries.
TEST_F(PlaybackDlgTest, ArchivesListsAndSplits) {
    namespace fs = std::filesystem;
    std::vector<std::string> files;
    for (const auto& e : fs::recursive_directory_iterator(store.dir.path)) {
        if (e.path().extension() == ".kxr") {
            files.push_back(e.path().string());
        }
    }
    ASSERT_FALSE(files.empty());
    const fs::path arc = fs::path(store.dir.Sub("archive")) / "v.1";
    fs::create_directories(arc);
    fs::copy_file(files[0], arc / "arc.kxa");
    fs::copy_file(files[0], arc / "arc_part02.kxa");
    fs::copy_file(files[0], arc / "arc_part03.kxa");
    fs::copy_file(files[0], arc / "arc_part05.kxa"); // after a gap: not read

    Open(std::nullopt, (arc / "arc.kxa").string());
    EXPECT_TRUE(dialog->IsArchiveMode());
    ASSERT_NE(dialog->GetArchiveRecording(), nullptr);
    EXPECT_EQ(dialog->GetArchiveRecording()->GetFileCount(), 3);
    EXPECT_EQ(dialog->GetZoom(), playdlg::kArchiveZoom);
    auto* bar = dialog->Control<ui::ToolBar>(CPlaybackDlg::kTransportToolBar);
    EXPECT_FALSE(bar->Button(playdlg::kPrevRecording)->isEnabled());
    const ui::PopupMenu tools = dialog->BuildPopup(CPlaybackDlg::kToolsMenu);
    EXPECT_TRUE(tools.FindItem(CPlaybackDlg::kRecordingManager)->grayed);
    EXPECT_FALSE(tools.FindItem(CPlaybackDlg::kCreateCd)->grayed);

    // Search inside the archive: its last bound plays, a second later is refused.
    std::vector<plat::SYSTEMTIME> periods;
    dialog->GetPlayer()->GetCurrentReader()->GetRecordedPeriods(periods);
    ASSERT_FALSE(periods.empty());
    plat::SYSTEMTIME last = periods.back();
    last.wMilliseconds = 0;
    SetSearch(last);
    dialog->ClickButton(CPlaybackDlg::kSearchButton);
    EXPECT_TRUE(answers.boxes.empty());
    plat::SYSTEMTIME beyond{};
    ASSERT_TRUE((plat::CalendarTime(last) + 1).GetAsSystemTime(beyond));
    SetSearch(beyond);
    dialog->ClickButton(CPlaybackDlg::kSearchButton);
    ASSERT_EQ(answers.boxes.size(), 1u);
    EXPECT_NE(answers.boxes[0].text.find("Current archive doesn't contain"), std::string::npos);

    // Two parts without the third.
    fs::remove(arc / "arc_part03.kxa");
    answers.file = (arc / "arc.kxa").string();
    dialog->OnCommand(CPlaybackDlg::kOpen); // managed recordings exist: back to them
    EXPECT_FALSE(dialog->IsArchiveMode());
    EXPECT_EQ(dialog->GetZoom(), 1);
    dialog->OnCommand(CPlaybackDlg::kOpen);
    ASSERT_TRUE(dialog->IsArchiveMode());
    EXPECT_EQ(dialog->GetArchiveRecording()->GetFileCount(), 2);

    // A list whose files are all missing: 358 and an empty archive.
    dialog->OnCommand(CPlaybackDlg::kOpen);
    const fs::path list = arc / "INDEX.KXL";
    std::ofstream(list) << "\\nothing\\here.kxr\n\\..\\escape.kxr\n";
    answers.file = list.string();
    answers.boxes.clear();
    dialog->OnCommand(CPlaybackDlg::kOpen);
    ASSERT_EQ(answers.boxes.size(), 1u);
    EXPECT_EQ(answers.boxes[0].text, "File " + list.string() + " is not a valid recording.");
    EXPECT_TRUE(dialog->IsArchiveMode());
    ASSERT_NE(dialog->GetArchiveRecording(), nullptr);
    EXPECT_EQ(dialog->GetArchiveRecording()->GetFileCount(), 0);
}

// Catches a recording cut short (a copy that stopped early) that opens without a word and
// plays nothing: it says it is damaged and how much plays, and plays its whole blocks; cut
// into its pictures it is refused as no valid recording.
TEST_F(PlaybackDlgTest, ACutRecordingSaysSoAndPlaysWhatIsWhole) {
    namespace fs = std::filesystem;
    std::string source;
    for (const auto& e : fs::recursive_directory_iterator(store.dir.path)) {
        if (e.path().extension() == ".kxr") {
            source = e.path().string();
        }
    }
    ASSERT_FALSE(source.empty());
    CRecFile whole(source);
    ASSERT_TRUE(whole.ReadHeader());
    const uint32_t blocks = whole.m_nBlocks;
    ASSERT_GT(blocks, 10u);
    std::ifstream in(source, std::ios::binary);
    const std::vector<char> bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    const uint64_t tableStart = bytes.size() - uint64_t{blocks} * 1296;
    const fs::path dir = fs::path(store.dir.Sub("cut"));
    fs::create_directories(dir);
    const struct {
        const char* what;
        uint64_t length;
        uint32_t playable; // 0: refused
    } cases[] = {
        {"one byte", bytes.size() - 1, blocks - 1},
        {"half the table", tableStart + 1296 * (blocks / 2) + 100, blocks / 2},
        {"all but the first entry", tableStart + 1296 + 5, 1},
        {"into the pictures", tableStart - 20000, 0},
    };
    int n = 0;
    for (const auto& c : cases) {
        const std::string path = (dir / ("cut" + std::to_string(++n) + ".kxa")).string();
        std::ofstream(path, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(c.length));
        answers.boxes.clear();
        dialog.reset();
        for (const auto& picture : host.windows->pictures) {
            picture->lock.Lock("test");
            picture->hasPicture = false;
            picture->lock.Unlock();
        }
        Open(std::nullopt, path);
        ASSERT_TRUE(ui::test::ProcessUntil([&] { return !answers.boxes.empty(); })) << c.what;
        ASSERT_EQ(answers.boxes.size(), 1u) << c.what;
        if (c.playable == 0) {
            EXPECT_EQ(answers.boxes[0].text, "File " + path + " is not a valid recording.") << c.what;
            continue;
        }
        EXPECT_EQ(answers.boxes[0].text, "File " + path + " is damaged: " + std::to_string(c.playable) + " of " +
                                             std::to_string(blocks) + " blocks can be played.")
            << c.what;
        ASSERT_TRUE(dialog->IsArchiveMode()) << c.what;
        ASSERT_EQ(dialog->GetArchiveRecording()->GetFileCount(), 1);
        EXPECT_EQ(dialog->GetArchiveRecording()->GetFile(0)->m_nBlocks, c.playable) << c.what;
        // The period ends at the last whole block, whose time the intact file gives.
        plat::SYSTEMTIME lastWhole{};
        ASSERT_TRUE(whole.ReadBlockTime(lastWhole, static_cast<int>(c.playable) - 1));
        EXPECT_EQ(*dialog->GetArchiveRecording()->m_pEnd, lastWhole) << c.what;
        dialog->OnCommand(playdlg::kPlay);
        EXPECT_TRUE(ui::test::ProcessUntil([&] { return host.windows->AnyPicture(); })) << c.what;
    }
}

// Catches the search on motion not reachable from the dialog, motion changes
// listed inside the detection interval, and a listed entry that does not
// move the player there.
TEST_F(PlaybackDlgTest, SearchOnMotionListsAndPlays) {
    Open();
    const ui::PopupMenu tools = dialog->BuildPopup(CPlaybackDlg::kToolsMenu);
    ASSERT_NE(tools.FindItem(CPlaybackDlg::kSearchOnMotion), nullptr);
    dialog->OnCommand(CPlaybackDlg::kSearchOnMotion);
    CSearchOnMotionDlg* search = dialog->SearchOnMotion();
    ASSERT_NE(search, nullptr);
    EXPECT_TRUE(search->isVisible());

    // Starting without an area says so.
    search->OnCommand(CSearchOnMotionDlg::kStart);
    ASSERT_EQ(answers.boxes.size(), 1u);
    EXPECT_EQ(answers.boxes[0].text, "To perform Search on Motion you have to select search area");
    EXPECT_FALSE(search->IsSearching());

    search->OnCommand(2314); // interval 5 s
    search->OnMotionChange(plat::CalendarTime(Time(10, 0, 4)));
    search->OnMotionChange(plat::CalendarTime(Time(10, 0, 7)));
    search->OnMotionChange(plat::CalendarTime(Time(10, 0, 14)));
    ASSERT_EQ(search->MotionTimes().size(), 2u);
    ui::TreeCtrl* tree = search->Tree();
    ui::HTREEITEM day = tree->topLevelItem(0);
    ASSERT_NE(day, nullptr);
    EXPECT_EQ(tree->GetItemText(day), "March 05, 2024");
    ui::HTREEITEM second = tree->GetNextSiblingItem(tree->GetChildItem(day));
    ASSERT_NE(second, nullptr);
    tree->SelectItem(second);
    search->OnCommand(CSearchOnMotionDlg::kPlayEntry);
    EXPECT_FALSE(search->isVisible());
    EXPECT_TRUE(ShownAt(Time(10, 0, 14)));

    // The grid keeps its cell from small to large.
    search->Grid().Set(0, 0, true);
    search->OnCommand(2297);
    EXPECT_TRUE(search->Grid().IsSelected(0, 0));
    EXPECT_EQ(search->Grid().Areas().size(), 1u);

    // The animation runs while a search does, and stops with it.
    auto* animation = search->Control<ui::AnimateCtrl>(CSearchOnMotionDlg::kAnimation);
    ASSERT_NE(animation, nullptr);
    EXPECT_FALSE(animation->IsPlaying());
    search->OnCommand(CSearchOnMotionDlg::kStart);
    ASSERT_TRUE(search->IsSearching());
    EXPECT_TRUE(animation->IsPlaying());
    EXPECT_TRUE(ui::test::ProcessUntil([&] { return !search->IsSearching(); }, 20000));
    EXPECT_FALSE(animation->IsPlaying());
}

// Catches a Stop that is greyed exactly while a search runs, a detection
// interval changed during a search that is ignored until the next one, and
// the step popup opening under another button than "Step".
TEST_F(PlaybackDlgTest, SearchOnMotionStopsAndTakesChangesWhileItRuns) {
    Open();
    dialog->OnCommand(CPlaybackDlg::kSearchOnMotion);
    CSearchOnMotionDlg* search = dialog->SearchOnMotion();
    ASSERT_NE(search, nullptr);
    QToolButton* stop = nullptr;
    QToolButton* step = nullptr;
    for (QWidget* child : search->findChildren<QWidget*>()) {
        if (auto* bar = dynamic_cast<ui::ToolBar*>(child)) {
            stop = stop != nullptr ? stop : bar->Button(CSearchOnMotionDlg::kStop);
            step = step != nullptr ? step : bar->Button(CSearchOnMotionDlg::kNavigationMenu);
        }
    }
    ASSERT_NE(stop, nullptr);
    ASSERT_NE(step, nullptr);
    EXPECT_FALSE(stop->isEnabled()) << "nothing to stop";

    QPoint popupAt;
    ui::SetPopupMenuResponder([&](const ui::PopupMenu&, QPoint at) {
        popupAt = at;
        return 0;
    });
    search->OnCommand(CSearchOnMotionDlg::kNavigationMenu);
    ui::SetPopupMenuResponder({});
    EXPECT_EQ(popupAt, step->mapToGlobal(QPoint(0, step->height())));

    search->OnCommand(2314); // 5 s
    search->Grid().Set(0, 0, true);
    search->OnCommand(CSearchOnMotionDlg::kStart);
    ASSERT_TRUE(search->IsSearching());
    EXPECT_TRUE(stop->isEnabled());
    search->OnCommand(2312); // 1 s, while the search runs
    const plat::CalendarTime first(Time(23, 0, 0));
    const plat::CalendarTime second(Time(23, 0, 2));
    search->OnMotionChange(first);
    search->OnMotionChange(second);
    const auto listed = [&](const plat::CalendarTime& t) {
        for (const plat::CalendarTime& m : search->MotionTimes()) {
            if (m.GetTime() == t.GetTime()) {
                return true;
            }
        }
        return false;
    };
    EXPECT_TRUE(listed(first));
    EXPECT_TRUE(listed(second)) << "two seconds apart with an interval of one";

    stop->click();
    EXPECT_TRUE(ui::test::ProcessUntil([&] { return !search->IsSearching(); }, 20000));
    EXPECT_FALSE(stop->isEnabled());
}
