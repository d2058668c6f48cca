#include "client/recording/RecManager.h"
#include "client/recording/RecIndex.h"
#include "client/recording/tests/RecTestFixture.h"
#include "platform/file/FileSystem.h"
#include "platform/sync/Event.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <map>
#include <set>
#include <thread>

using namespace rectest;

namespace {

// Drives on temporary folders with space the test decides (real space cannot be).
struct FakeDrives : IRecDrives {
    std::map<char, std::string> roots;
    std::map<char, std::pair<uint64_t, uint64_t>> space; // total, free
    std::string Root(char l) const override {
        auto it = roots.find(l);
        return it == roots.end() ? std::string() : it->second;
    }
    RecDriveType Type(char l) const override {
        return roots.count(l) ? RecDriveType::Fixed : RecDriveType::None;
    }
    bool SpaceMB(char l, uint64_t& total, uint64_t& free) const override {
        auto it = space.find(l);
        total = it == space.end() ? 0 : it->second.first;
        free = it == space.end() ? 0 : it->second.second;
        return it != space.end();
    }
};

struct FakeRecorder : IRecorder {
    bool recording = false;
    uint64_t currentId = 0;
    std::string folder;
    std::atomic<bool> stopped{false};
    std::chrono::milliseconds closeTime{0};
    bool IsRecording() const override { return recording; }
    uint64_t GetCurrentRecordingId() const override { return currentId; }
    std::string GetCurrentFolder() const override { return folder; }
    void StartRecording(plat::WPARAM, plat::LPARAM) override { recording = true; }
    void StopRecording(bool, plat::LPARAM) override {
        std::this_thread::sleep_for(closeTime); // a large file being completed
        recording = false;
        stopped = true;
    }
    void OnFrame(int, bool) override {}
    void ReleaseEncoders() override {}
    void AddSoundBlock(uint32_t, const uint8_t*, int32_t, const plat::SYSTEMTIME*) override {}
};

struct FakeUi : IRecManagerUi {
    std::vector<int> messages;
    bool overwriting = false;
    void ShowMessage(int id) override { messages.push_back(id); }
    void SetRecordingState(bool o) override { overwriting = o; }
    void SetDriveSpace(char, double, double) override {}
    void SetUsageBars(double, double) override {}
    void SetStartTime(const plat::SYSTEMTIME&) override {}
};

struct FakeReader : IRecReader {
    std::vector<std::pair<uint64_t, uint64_t>> closed;
    int invalidated = 0;
    void CloseIfOpen(uint64_t r, uint64_t f) override { closed.push_back({r, f}); }
    void Invalidate() override { ++invalidated; }
};

std::unique_ptr<CRecording> Catalogued(std::string folder, plat::SYSTEMTIME s, plat::SYSTEMTIME e,
                                       uint32_t mb = 1, int files = 1) {
    auto r = std::make_unique<CRecording>(std::move(folder));
    for (int i = 0; i < files; ++i) {
        auto f = std::make_unique<CRecFile>(r->m_strFolder + "/0000000" + std::to_string(i + 1) + ".kxr");
        f->m_pStart = i == 0 ? s : e;
        f->m_pEnd = e;
        f->m_nSize = mb;
        f->m_nBlocks = 10;
        r->AddFile(std::move(f));
    }
    return r;
}

} // namespace

// Catches ties inserted before earlier arrivals and a few milliseconds ignored in the order.
TEST(RecManager, InsertionOrder) {
    CRecManager m;
    std::lock_guard guard(m.GetLock());
    CRecording* a = m.InsertRecording(Catalogued("a", Time(10, 0, 0), Time(10, 1, 0)));
    CRecording* b = m.InsertRecording(Catalogued("b", Time(10, 0, 0), Time(10, 2, 0)));
    CRecording* c = m.InsertRecording(Catalogued("c", Time(9, 59, 59, 990), Time(10, 0, 0)));
    CRecording* d = m.InsertRecording(Catalogued("d", Time(10, 0, 0, 5), Time(10, 3, 0)));
    EXPECT_EQ(m.GetRecordingsNoLock(), (std::vector<CRecording*>{c, a, b, d}));
    EXPECT_EQ(m.GetNextRecording(nullptr), c);
    EXPECT_EQ(m.GetPrevRecording(nullptr), d);
    EXPECT_EQ(m.GetNextRecording(d), nullptr);
    EXPECT_EQ(m.GetPrevRecording(a), c);
}

// Catches lookups that miss a time a few milliseconds outside a recording but in the same second.
TEST(RecManager, FindRecordingAtSameSecond) {
    CRecManager m;
    std::lock_guard guard(m.GetLock());
    CRecording* r = m.InsertRecording(Catalogued("r", Time(10, 0, 0, 500), Time(10, 5, 0, 200)));
    struct Case {
        plat::SYSTEMTIME t;
        bool found;
    };
    const Case cases[] = {{Time(10, 0, 0, 100), true},
                          {Time(10, 5, 0, 900), true},
                          {Time(9, 59, 59, 900), false},
                          {Time(10, 5, 1, 0), false},
                          {Time(10, 2, 0), true}};
    for (const Case& c : cases) {
        EXPECT_EQ(m.FindRecordingAt(c.t), c.found ? r : nullptr) << c.t.wMinute << ":" << c.t.wSecond;
    }
    EXPECT_TRUE(m.HasRecordingAt(Time(10, 0, 0, 1)));
}

// Catches the nearest-recording rule going to the wrong side in a gap or at the exact middle.
TEST(RecManager, NearestRecording) {
    CRecManager m;
    std::lock_guard guard(m.GetLock());
    plat::SYSTEMTIME out = Time(1, 2, 3);
    m.GetNearestRecordedTime(Time(10, 0, 0), out);
    EXPECT_EQ(out, Time(1, 2, 3)); // nothing recorded: untouched
    EXPECT_EQ(m.FindNearestRecording(Time(10, 0, 0)), nullptr);

    CRecording* a = m.InsertRecording(Catalogued("a", Time(10, 0, 0), Time(10, 10, 0)));
    CRecording* b = m.InsertRecording(Catalogued("b", Time(10, 20, 0), Time(10, 30, 0)));
    struct Case {
        plat::SYSTEMTIME t;
        CRecording* want;
        plat::SYSTEMTIME time;
    };
    const Case cases[] = {
        {Time(9, 0, 0), a, Time(10, 0, 0)},    {Time(10, 5, 0), a, Time(10, 0, 0)},
        {Time(10, 12, 0), a, Time(10, 10, 0)}, {Time(10, 15, 0), b, Time(10, 20, 0)}, // the middle: later
        {Time(10, 18, 0), b, Time(10, 20, 0)}, {Time(11, 0, 0), b, Time(10, 30, 0)},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(m.FindNearestRecording(c.t), c.want) << c.t.wHour << ":" << c.t.wMinute;
        m.GetNearestRecordedTime(c.t, out);
        EXPECT_EQ(out, c.time) << c.t.wHour << ":" << c.t.wMinute;
    }
}

// Catches deleting the recording being written, and removals that leave readers holding its files.
TEST(RecManager, RemoveRecordingRules) {
    TempDir dir;
    FakeRecorder recorder;
    FakeUi ui;
    FakeDrives drives;
    CRecManager m;
    m.SetServices({&recorder, &drives, &ui, nullptr, {}, false});
    FakeReader reader;
    m.RegisterReader(&reader);
    std::lock_guard guard(m.GetLock());
    const std::string folder = dir.Sub("20240305100000");
    plat::CreateDirectories(folder);
    WriteBytes(folder + "/00000001.kxr", MakeFile(640, 4, Time(10, 0, 0)));
    CRecording* live = m.InsertRecording(Catalogued(folder, Time(10, 0, 0), Time(10, 1, 0), 3));
    recorder.recording = true;
    recorder.currentId = live->GetId();
    EXPECT_EQ(m.DeleteRecording(live), 0u);
    EXPECT_EQ(ui.messages, std::vector<int>{IDS_REC_CANNOT_DELETE});
    EXPECT_TRUE(m.ContainsRecording(live));
    EXPECT_EQ(m.RemoveRecording(live, false), 0u);
    EXPECT_EQ(ui.messages.size(), 1u); // no message for the clean-up
    EXPECT_TRUE(reader.closed.empty());

    recorder.recording = false;
    const uint64_t id = live->GetId();
    EXPECT_EQ(m.RemoveRecording(live, false), 3u);
    EXPECT_FALSE(m.HasRecordingsNoLock());
    EXPECT_EQ(reader.closed, (std::vector<std::pair<uint64_t, uint64_t>>{{id, 0}}));
    EXPECT_FALSE(plat::DirectoryExists(folder));
    CRecording stranger("x");
    EXPECT_EQ(m.RemoveRecording(&stranger, true), 0u);
    m.UnregisterReader(&reader);
}

// Catches a quit that gives up on the file being closed after a fixed wait.
TEST(RecManager, QuitWaitsForTheFileToClose) {
    FakeRecorder recorder;
    FakeDrives drives;
    recorder.recording = true;
    recorder.closeTime = std::chrono::milliseconds(300);
    CRecManager m;
    m.SetServices({&recorder, &drives, nullptr, nullptr, {}, false});
    ASSERT_TRUE(m.StartThread());
    m.Quit(20); // logs after 20 ms, but keeps waiting
    EXPECT_TRUE(recorder.stopped);
    EXPECT_FALSE(recorder.recording);
    EXPECT_FALSE(m.IsThreadRunning());
}

// Catches a rescan that destroys readers others own, drops the live recording, or posts no scan notice.
TEST(RecManager, RescanInvalidatesReadersAndKeepsTheLiveRecording) {
    FakeRecorder recorder;
    FakeDrives drives;
    std::vector<plat::UINT> posted;
    CRecManager m;
    m.SetServices({&recorder, &drives, nullptr, nullptr,
                   [&](plat::UINT msg, plat::WPARAM, plat::LPARAM) { posted.push_back(msg); }});
    FakeReader reader;
    m.RegisterReader(&reader);
    CRecording* live = nullptr;
    {
        std::lock_guard guard(m.GetLock());
        live = m.InsertRecording(Catalogued("live", Time(10, 0, 0), Time(10, 1, 0)));
        m.InsertRecording(Catalogued("old", Time(9, 0, 0), Time(9, 1, 0)));
    }
    recorder.recording = true;
    recorder.currentId = live->GetId();
    m.OnScan(2);
    EXPECT_EQ(reader.invalidated, 1);
    EXPECT_EQ(m.GetRecordingsNoLock(), std::vector<CRecording*>{live});
    EXPECT_EQ(posted, std::vector<plat::UINT>{WTM_RECSCANNING});
    m.UnregisterReader(&reader);
}

// Catches a scan that loses good recordings, keeps garbage, trusts a bad index or deletes the live folder.
TEST(RecManager, ScanFolderTree) {
    TempDir c, d;
    FakeDrives drives;
    drives.roots = {{'C', c.path}, {'D', d.path}};
    FakeRecorder recorder;
    CRecManager m;
    m.SetServices({&recorder, &drives, nullptr, nullptr, {}, false});
    const std::string rootC = c.path + "/DEZOVODE", rootD = d.path + "/DEZOVODE";
    // Good folder without an index.
    const std::string f1 = rootC + "/20240305100000";
    plat::CreateDirectories(f1);
    WriteBytes(f1 + "/00000001.kxr", MakeFile(640, 5, Time(10, 0, 0)));
    WriteBytes(f1 + "/00000002.kxr", MakeFile(640, 5, Time(10, 1, 0), false)); // unclosed
    WriteBytes(f1 + "/readme.txt", {1, 2, 3});                                 // foreign
    // Good folder with an incomplete index.
    const std::string f2 = rootD + "/20240305110000";
    plat::CreateDirectories(f2);
    WriteBytes(f2 + "/00000001.kxr", MakeFile(550, 5, Time(11, 0, 0)));
    WriteBytes(f2 + "/idx", EncodeRecIndex({}, false));
    // Only garbage: the folder goes.
    const std::string f3 = rootC + "/20240305120000";
    plat::CreateDirectories(f3);
    WriteBytes(f3 + "/00000001.kxr", std::vector<uint8_t>(50, 0));
    WriteBytes(f3 + "/idx", EncodeRecIndex({}, true));
    // Only a file cut short: its whole blocks are listed.
    const std::string f4 = rootC + "/20240305130000";
    plat::CreateDirectories(f4);
    auto cut = MakeFile(640, 40, Time(13, 0, 0));
    cut.resize(cut.size() - 1296 * 30);
    WriteBytes(f4 + "/00000001.kxr", cut);
    // Not a recording folder name.
    plat::CreateDirectories(rootC + "/holiday");
    WriteBytes(rootC + "/holiday/00000001.kxr", MakeFile(640, 2, Time(9, 0, 0)));
    // The live folder: mode 0 would rebuild it, its open file must stay.
    const std::string live = rootD + "/20240305140000";
    plat::CreateDirectories(live);
    WriteBytes(live + "/00000001.kxr", MakeFile(640, 5, Time(14, 0, 0), false));
    recorder.recording = true;
    recorder.folder = live;

    m.OnScan(0);
    const auto list = m.GetRecordingsNoLock();
    ASSERT_EQ(list.size(), 3u);
    EXPECT_EQ(list[0]->m_strFolder, f1);
    EXPECT_EQ(list[0]->GetFileCount(), 1);
    EXPECT_EQ(list[1]->m_strFolder, f2);
    EXPECT_EQ(list[2]->m_strFolder, f4);
    EXPECT_EQ(list[2]->GetFile(0)->m_nBlocks, 10u);
    EXPECT_FALSE(plat::FileExists(f1 + "/00000002.kxr"));
    EXPECT_TRUE(plat::FileExists(f1 + "/readme.txt"));
    EXPECT_FALSE(plat::DirectoryExists(f3));
    EXPECT_TRUE(plat::FileExists(f4 + "/00000001.kxr"));
    EXPECT_TRUE(plat::FileExists(rootC + "/holiday/00000001.kxr"));
    EXPECT_TRUE(plat::FileExists(live + "/00000001.kxr"));
    CRecording reread(f2);
    EXPECT_TRUE(reread.ReadIndex()); // rebuilt and complete now
    int percent = -1;
    EXPECT_TRUE(m.GetScanProgress(percent));
    EXPECT_LT(percent, 100);
    EXPECT_GT(percent, 0);

    // Mode 2 reads the indexes written by the rebuild and finds the same.
    recorder.recording = false;
    m.OnScan(2);
    EXPECT_EQ(m.GetRecordingsNoLock().size(), 3u);
}

// Catches mode 1 marking more or other folders than the oldest and the newest.
TEST(RecManager, MarkFolders) {
    using F = CRecManager::RECORDING_FOLDER;
    std::vector<F> one = {{5, "a", false}};
    CRecManager::MarkFoldersToRebuild(one, 1);
    EXPECT_TRUE(one[0].rebuild);
    std::vector<F> many = {
        {5, "a", false}, {1, "b", false}, {9, "c", false}, {1, "d", false}, {9, "e", false}};
    CRecManager::MarkFoldersToRebuild(many, 1);
    const bool want[] = {false, true, true, false, false};
    for (size_t i = 0; i < many.size(); ++i) {
        EXPECT_EQ(many[i].rebuild, want[i]) << many[i].path;
    }
    CRecManager::MarkFoldersToRebuild(many, 0);
    EXPECT_TRUE(std::all_of(many.begin(), many.end(), [](const F& f) { return f.rebuild; }));
    CRecManager::MarkFoldersToRebuild(many, 2);
    EXPECT_TRUE(std::none_of(many.begin(), many.end(), [](const F& f) { return f.rebuild; }));
    int64_t s = 0;
    EXPECT_TRUE(ParseFolderTime("/x/DEZOVODE/20240305235959", s));
    EXPECT_FALSE(ParseFolderTime("/x/DEZOVODE/20241305235959", s));
    EXPECT_FALSE(ParseFolderTime("/x/DEZOVODE/2024030523595x", s));
}

// Catches reserve and headroom arithmetic that chooses a drive without room.
TEST(RecManager, HeadroomAndDriveChoice) {
    EXPECT_EQ(DriveReserveMB(500000, 90), 50000);
    EXPECT_EQ(DriveReserveMB(1000, 100), 256);
    EXPECT_EQ(DriveHeadroomMB(1000, 300, 100, 16), 12);

    FakeDrives drives;
    TempDir c;
    drives.roots = {{'C', c.path}};
    drives.space['C'] = {1000, 300};
    CRecManager m;
    m.SetServices({nullptr, &drives, nullptr, nullptr, {}, false});
    RecDriveSettings& s = m.DriveSettings();
    s.drives[0] = {'C', 100};
    s.driveCount = 1;
    s.recFileSizeMiB = 16;
    s.circular = false;
    EXPECT_EQ(m.ChooseDrive(), 0); // headroom 12 is not above 16
    EXPECT_TRUE(plat::DirectoryExists(c.path + "/DEZOVODE"));
    drives.space['C'] = {1000, 305};
    EXPECT_EQ(m.ChooseDrive(), 'C');
    EXPECT_EQ(m.GetDriveUsage('C'), 100);
    EXPECT_EQ(m.GetDriveUsage('Q'), 0);
    EXPECT_EQ(m.GetDriveFreeSpace('C'), 305u);
    // A letter no longer in the table is judged as entry 0.
    EXPECT_TRUE(m.CheckDriveSpace('X'));
}

// Catches circular clean-up that crosses a drive, deletes the live recording, or fails to free room.
TEST(RecManager, CircularCleanUp) {
    TempDir c, d;
    FakeDrives drives;
    drives.roots = {{'C', c.path}, {'D', d.path}};
    FakeRecorder recorder;
    FakeUi ui;
    CRecManager m;
    m.SetServices({&recorder, &drives, &ui, nullptr, {}, false});
    m.DriveSettings().circular = true;
    std::lock_guard guard(m.GetLock());
    auto folder = [&](const TempDir& drive, const char* name, int minute) {
        const std::string f = drive.path + "/DEZOVODE/" + name;
        plat::CreateDirectories(f);
        WriteBytes(f + "/00000001.kxr", MakeFile(640, 4, Time(10, minute, 0)));
        return f;
    };
    CRecording* onD =
        m.InsertRecording(Catalogued(folder(d, "20240305100000", 0), Time(10, 0, 0), Time(10, 1, 0), 5));
    m.InsertRecording(Catalogued(folder(c, "20240305100500", 5), Time(10, 5, 0), Time(10, 6, 0), 5));
    EXPECT_FALSE(m.FreeSpace('C', 4)); // the oldest is on D: stop
    EXPECT_EQ(m.GetRecordingsNoLock().size(), 2u);
    EXPECT_TRUE(m.FreeSpace('0', 4)); // any drive
    EXPECT_FALSE(m.ContainsRecording(onD));
    EXPECT_TRUE(ui.overwriting);

    CRecording* live = m.GetNextRecording(nullptr);
    recorder.recording = true;
    recorder.currentId = live->GetId();
    EXPECT_FALSE(m.FreeSpace('C', 4)); // one file, being written
    EXPECT_TRUE(m.ContainsRecording(live));
    m.DriveSettings().circular = false;
    EXPECT_FALSE(m.FreeSpace('0', 1));

    // The recording being written loses its oldest file, but its index must
    // stay incomplete: a crash now has to make the next start rebuild it, or
    // the file being written is left on the disk unlisted.
    m.DriveSettings().circular = true;
    const std::string writing = c.path + "/DEZOVODE/20240305110000";
    plat::CreateDirectories(writing);
    WriteBytes(writing + "/00000001.kxr", MakeFile(640, 4, Time(11, 0, 0)));
    WriteBytes(writing + "/00000002.kxr", MakeFile(640, 4, Time(11, 1, 0)));
    CRecording* growing = m.InsertRecording(Catalogued(writing, Time(11, 0, 0), Time(11, 2, 0), 5, 2));
    recorder.currentId = growing->GetId();
    m.RemoveRecording(live, false);
    EXPECT_TRUE(m.FreeSpace('C', 4));
    EXPECT_EQ(growing->GetFileCount(), 1);
    EXPECT_FALSE(plat::FileExists(writing + "/00000001.kxr"));
    CRecording fromDisk(writing);
    EXPECT_FALSE(fromDisk.ReadIndex()) << "index marked complete while a file is being written";
}

// Catches removal notices that carry pointers, or never reach the playback side.
TEST(RecManager, RemovalNoticesCarryIds) {
    struct Sink : IRecPlaybackSink {
        std::vector<uint64_t> changed;
        std::vector<std::pair<uint64_t, uint64_t>> removed;
        plat::Event done{true, false};
        void OnRecordingChanged(uint64_t r) override { changed.push_back(r); }
        void OnRecordingRemoved(uint64_t r, uint64_t f) override {
            removed.push_back({r, f});
            done.Set();
        }
    } sink;
    FakeDrives drives;
    CRecManager m;
    m.SetServices({nullptr, &drives, nullptr, &sink, {}, false});
    ASSERT_TRUE(m.StartThread());
    uint64_t id = 0;
    {
        std::lock_guard guard(m.GetLock());
        CRecording* r =
            m.InsertRecording(Catalogued("/nonexistent/20240305100000", Time(10, 0, 0), Time(10, 1, 0)));
        id = r->GetId();
        m.RemoveRecording(r, false);
    }
    ASSERT_EQ(sink.done.Wait(10000), plat::WAIT_OBJECT_0);
    m.Quit();
    EXPECT_EQ(sink.changed, std::vector<uint64_t>{id});
    EXPECT_EQ(sink.removed, (std::vector<std::pair<uint64_t, uint64_t>>{{id, 0}}));
}

// Catches a rescan that reuses the entries it dropped under their old ids, or
// with the path, period or sizes of the file they described before, and one
// that loses entries when the store has grown or shrunk since.
TEST(RecManager, RescanGivesReusedEntriesNewIdsAndFields) {
    TempDir c;
    FakeDrives drives;
    drives.roots = {{'C', c.path}};
    CRecManager m;
    m.SetServices({nullptr, &drives, nullptr, nullptr, {}, false});
    const std::string root = c.path + "/DEZOVODE";
    auto makeFolder = [&](const std::string& name, int hour, int files) {
        const std::string folder = root + "/" + name;
        plat::CreateDirectories(folder);
        for (int i = 0; i < files; ++i) {
            WriteBytes(folder + "/0000000" + std::to_string(i + 1) + ".kxr",
                       MakeFile(640, 3 + i, Time(hour, i, 0)));
        }
        return folder;
    };
    makeFolder("20240305100000", 10, 3);
    const std::string shrinking = makeFolder("20240305110000", 11, 2);
    m.OnScan(0);
    std::set<uint64_t> before;
    for (const CRecording* r : m.GetRecordingsNoLock()) {
        for (int i = 0; i < r->GetFileCount(); ++i) {
            before.insert(r->GetFile(i)->GetId());
        }
    }
    ASSERT_EQ(before.size(), 5u);

    // One folder gone, a larger one come: some entries reused, some made anew.
    for (const std::string& name : plat::ListFiles(shrinking, "*")) {
        plat::DeleteFile(shrinking + "/" + name);
    }
    plat::RemoveDirectoryIfEmpty(shrinking);
    CRecording(makeFolder("20240305120000", 12, 4)).Rebuild();

    for (int mode : {2, 2}) {
        m.OnScan(mode);
        const auto list = m.GetRecordingsNoLock();
        ASSERT_EQ(list.size(), 2u);
        std::set<uint64_t> ids;
        for (const CRecording* r : list) {
            SCOPED_TRACE(r->m_strFolder);
            CRecording fresh(r->m_strFolder);
            ASSERT_TRUE(fresh.ReadIndex());
            ASSERT_EQ(r->GetFileCount(), fresh.GetFileCount());
            for (int i = 0; i < r->GetFileCount(); ++i) {
                const CRecFile& got = *r->GetFile(i);
                const CRecFile& want = *fresh.GetFile(i);
                EXPECT_EQ(got.m_strPath, want.m_strPath);
                EXPECT_EQ(got.m_pStart, want.m_pStart);
                EXPECT_EQ(got.m_pEnd, want.m_pEnd);
                EXPECT_EQ(got.m_nBlocks, want.m_nBlocks);
                EXPECT_EQ(got.m_nSize, want.m_nSize);
                EXPECT_EQ(got.m_nSoundSize, want.m_nSoundSize);
                EXPECT_EQ(before.count(got.GetId()), 0u) << "an id of an earlier scan";
                EXPECT_TRUE(ids.insert(got.GetId()).second) << "an id given twice";
            }
        }
        EXPECT_EQ(ids.size(), 7u);
        before.insert(ids.begin(), ids.end());
    }
}
