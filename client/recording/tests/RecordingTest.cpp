#include "client/recording/Recording.h"
#include "client/recording/RecIndex.h"
#include "client/recording/tests/RecTestFixture.h"
#include "platform/file/FileSystem.h"
#include "platform/file/Path.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include <filesystem>

using namespace rectest;

namespace {

std::unique_ptr<CRecFile> Catalogued(const std::string& path, plat::SYSTEMTIME s, plat::SYSTEMTIME e) {
    auto f = std::make_unique<CRecFile>(path);
    f->m_pStart = s;
    f->m_pEnd = e;
    f->m_nBlocks = 10;
    f->m_nSize = 3;
    return f;
}

} // namespace

// Catches an index that does not survive a write and read, or keeps the old folder after a move.
TEST(Recording, IndexRoundTripAndMovedFolder) {
    TempDir dir;
    const std::string a = dir.Sub("20240305100000");
    plat::CreateDirectories(a);
    WriteBytes(a + "/00000001.kxr", MakeFile(640, 5, Time(10, 0, 0)));
    WriteBytes(a + "/00000002.kxr", MakeFile(640, 5, Time(10, 1, 0)));
    CRecording r(a);
    r.Rebuild();
    ASSERT_EQ(r.GetFileCount(), 2);
    const std::string b = dir.Sub("moved/20240305100000");
    plat::CreateDirectories(dir.Sub("moved"));
    std::filesystem::rename(a, b);
    CRecording moved(b);
    ASSERT_TRUE(moved.ReadIndex());
    moved.Recompute();
    ASSERT_EQ(moved.GetFileCount(), 2);
    EXPECT_EQ(moved.GetFile(1)->m_strPath, b + "/00000002.kxr");
    EXPECT_EQ(moved.GetFile(1)->m_nBlocks, 5u);
    EXPECT_EQ(*moved.m_pStart, Time(10, 0, 0));
    EXPECT_EQ(*moved.m_pEnd, Time(10, 1, 4));
}

// Catches a stored Windows path on another drive that is not rebased into the folder.
TEST(Recording, ForeignWindowsPathsAreRebased) {
    TempDir dir;
    WriteBytes(dir.Sub("00000007.kxr"), MakeFile(640, 5, Time(10, 0, 0)));
    RecIndexEntry e;
    e.path = "E:\\DEZOVODE\\20240305100000\\00000007.KXR";
    e.start = Time(10, 0, 0);
    e.end = Time(10, 0, 4);
    e.blocks = 5;
    WriteBytes(dir.Sub("idx"), EncodeRecIndex({e}, true));
    CRecording r(dir.path);
    ASSERT_TRUE(r.ReadIndex());
    ASSERT_EQ(r.GetFileCount(), 1);
    EXPECT_EQ(r.GetFile(0)->m_strPath, dir.Sub("00000007.kxr"));
}

// Catches a crafted index whose paths make clean-up delete files outside the recording folder.
TEST(Recording, CraftedIndexDeletesNothingOutside) {
    TempDir dir;
    const std::string folder = dir.Sub("20240305100000");
    const std::string other = dir.Sub("other");
    plat::CreateDirectories(folder);
    plat::CreateDirectories(other);
    WriteBytes(other + "/00000001.kxr", MakeFile(640, 5, Time(9, 0, 0)));
    WriteBytes(other + "/00000001.kxs", std::vector<uint8_t>(10, 0));
    WriteBytes(other + "/passwd", std::vector<uint8_t>(10, 0));
    WriteBytes(folder + "/00000002.kxr", MakeFile(640, 5, Time(10, 0, 0)));
    std::vector<RecIndexEntry> entries(5);
    entries[0].path = other + "/00000001.kxr";     // exists only outside
    entries[1].path = folder + "/../other/passwd"; // not a recording name
    entries[2].path = "../other/00000001.kxr";     // relative escape
    entries[3].path = folder + "/00000002.kxr";    // the real one
    entries[4].path = folder + "/00000003.kxr";    // missing
    for (auto& e : entries) {
        e.start = Time(9, 0, 0);
        e.end = Time(9, 0, 4);
        e.blocks = 5;
        e.sizeMiB = 1;
        e.soundMiB = 1;
    }
    WriteBytes(folder + "/idx", EncodeRecIndex(entries, true));
    CRecording r(folder);
    ASSERT_TRUE(r.ReadIndex());
    r.Recompute();
    ASSERT_EQ(r.GetFileCount(), 1);
    EXPECT_EQ(r.GetFile(0)->m_strPath, folder + "/00000002.kxr");
    r.DeleteFolder();
    EXPECT_FALSE(plat::DirectoryExists(folder));
    EXPECT_TRUE(plat::FileExists(other + "/00000001.kxr"));
    EXPECT_TRUE(plat::FileExists(other + "/00000001.kxs"));
    EXPECT_TRUE(plat::FileExists(other + "/passwd"));
}

// Catches an incomplete, foreign, truncated or oversized index being trusted; an empty one being refused.
TEST(Recording, IndexRejections) {
    TempDir dir;
    RecIndexEntry e;
    e.path = "00000001.kxr";
    const auto good = EncodeRecIndex({e, e}, true);
    struct Case {
        const char* what;
        std::vector<uint8_t> bytes;
        bool ok;
    };
    std::vector<Case> cases = {
        {"complete", good, true},
        {"empty index", EncodeRecIndex({}, true), true},
        {"incomplete", EncodeRecIndex({e}, false), false},
        {"short", std::vector<uint8_t>(good.begin(), good.begin() + 11), false},
        {"truncated entry", std::vector<uint8_t>(good.begin(), good.end() - 1), false},
    };
    auto bad = good;
    bad[0] = 'X';
    cases.push_back({"signature", bad, false});
    bad = good;
    bad[4] = 3;
    cases.push_back({"version", bad, false});
    bad = good;
    bad[12] = 0x7F; // count of two billion
    cases.push_back({"count", bad, false});
    for (const Case& c : cases) {
        std::vector<RecIndexEntry> out;
        EXPECT_EQ(DecodeRecIndex(c.bytes, out), c.ok) << c.what;
    }
    CRecording r(dir.path);
    WriteBytes(dir.Sub("idx"), EncodeRecIndex({}, true));
    EXPECT_TRUE(r.ReadIndex());
    EXPECT_FALSE(r.HasContent());
}

// Catches a rebuild that deletes live, unreadable, cut or foreign files, or keeps garbage.
TEST(Recording, ScanDeletesOnlyGarbage) {
    TempDir dir;
    WriteBytes(dir.Sub("00000001.kxr"), MakeFile(640, 5, Time(10, 0, 0)));
    WriteBytes(dir.Sub("00000002.kxr"), MakeFile(640, 5, Time(10, 1, 0), false)); // crash left it open
    WriteBytes(dir.Sub("00000002.kxs"), std::vector<uint8_t>(10, 0));
    WriteBytes(dir.Sub("00000003.kxr"), std::vector<uint8_t>(100, 0));         // short
    WriteBytes(dir.Sub("00000004.kxr"), MakeFile(640, 2, Time(10, 2, 0)));     // 2 blocks: never closed
    WriteBytes(dir.Sub("notes.kxr"), MakeFile(640, 5, Time(10, 3, 0), false)); // not a recorder's name
    auto cut = MakeFile(640, 40, Time(10, 4, 0));
    cut.resize(cut.size() - 1296 * 30);
    WriteBytes(dir.Sub("00000005.kxr"), cut); // closed but cut short: its whole blocks count
    CRecording r(dir.path);
    r.Rebuild();
    ASSERT_EQ(r.GetFileCount(), 2);
    EXPECT_EQ(r.GetFile(1)->m_nBlocks, 10u);
    EXPECT_TRUE(r.HasContent());
    EXPECT_FALSE(plat::FileExists(dir.Sub("00000002.kxr")));
    EXPECT_FALSE(plat::FileExists(dir.Sub("00000002.kxs")));
    EXPECT_FALSE(plat::FileExists(dir.Sub("00000003.kxr")));
    EXPECT_FALSE(plat::FileExists(dir.Sub("00000004.kxr")));
    EXPECT_TRUE(plat::FileExists(dir.Sub("notes.kxr")));
    EXPECT_TRUE(plat::FileExists(dir.Sub("00000005.kxr")));
    EXPECT_TRUE(r.ReadIndex()); // the rebuild wrote a complete index
}

// Catches unstable insertion of equal starts and wrong answers in gaps and after the last file.
TEST(Recording, OrderAndFindFileAt) {
    CRecording r("/nowhere");
    CRecFile* first = r.AddFile(Catalogued("/nowhere/00000001.kxr", Time(10, 0, 0), Time(10, 5, 0)));
    CRecFile* later = r.AddFile(Catalogued("/nowhere/00000003.kxr", Time(10, 10, 0), Time(10, 15, 0)));
    CRecFile* tie = r.AddFile(Catalogued("/nowhere/00000002.kxr", Time(10, 0, 0), Time(10, 6, 0)));
    ASSERT_EQ(r.GetFileCount(), 3);
    EXPECT_EQ(r.GetFile(0), first);
    EXPECT_EQ(r.GetFile(1), tie);
    EXPECT_EQ(r.FindFileAt(Time(10, 8, 0)), later); // in the gap: the later file
    EXPECT_EQ(r.FindFileAt(Time(10, 3, 0)), first);
    EXPECT_EQ(r.FindFileAt(Time(10, 16, 0)), nullptr);
    EXPECT_EQ(r.GetNextFile(nullptr), first);
    EXPECT_EQ(r.GetPrevFile(nullptr), later);
    EXPECT_EQ(r.GetPrevFile(first), nullptr);
    EXPECT_EQ(r.GetNextFile(later), nullptr);
    EXPECT_EQ(r.m_nBlocks, 30u);
    EXPECT_EQ(*r.m_pEnd, Time(10, 15, 0));
    tagRecFileInfo info;
    EXPECT_FALSE(r.GetFileInfo(3, info));
    ASSERT_TRUE(r.GetFileInfo(2, info));
    EXPECT_EQ(info.path, "/nowhere/00000003.kxr");
}

// Catches an oldest-file deletion that leaves the period, sizes or index behind, or skips the readers.
TEST(Recording, DeleteOldestFile) {
    struct Owner : IRecordingOwner {
        void NotifyRemoved(uint64_t r, uint64_t f) override { notified.push_back({r, f}); }
        void PostRemovedNotices(uint64_t r, uint64_t f) override { posted.push_back({r, f}); }
        std::vector<std::pair<uint64_t, uint64_t>> notified, posted;
    } owner;
    TempDir dir;
    WriteBytes(dir.Sub("00000001.kxr"), MakeFile(640, 5, Time(10, 0, 0)));
    WriteBytes(dir.Sub("00000002.kxr"), MakeFile(640, 5, Time(10, 1, 0)));
    CRecording r(dir.path);
    r.SetOwner(&owner);
    r.Rebuild();
    const uint64_t oldId = r.GetFile(0)->GetId();
    r.GetFile(0)->m_nSize = 2; // as if it were large
    r.Recompute();
    EXPECT_EQ(r.DeleteOldestFile(), 2u);
    EXPECT_FALSE(plat::FileExists(dir.Sub("00000001.kxr")));
    EXPECT_EQ(*r.m_pStart, Time(10, 1, 0));
    EXPECT_EQ(r.m_nBlocks, 5u);
    ASSERT_EQ(owner.notified.size(), 1u);
    EXPECT_EQ(owner.notified[0].second, oldId);
    EXPECT_EQ(owner.posted, owner.notified);
    CRecording again(dir.path);
    ASSERT_TRUE(again.ReadIndex());
    EXPECT_EQ(again.GetFileCount(), 1);
    EXPECT_EQ(r.DeleteOldestFile(), 0u); // never the last file
}

// Catches an index trusted after the folder changed (a file deleted since stays listed), and
// one checked against a listing although nothing changed (the slow scan of a large store).
TEST(Recording, UnchangedFolderTakesItsIndexAsWritten) {
    TempDir dir;
    const std::string folder = dir.Sub("20240305100000");
    plat::CreateDirectories(folder);
    WriteBytes(folder + "/00000001.kxr", MakeFile(640, 5, Time(10, 0, 0)));
    WriteBytes(folder + "/00000002.kxr", MakeFile(640, 5, Time(10, 1, 0)));
    {
        CRecording r(folder);
        r.Rebuild();
        ASSERT_EQ(r.GetFileCount(), 2);
        // A third entry of our own making whose file is not there: an unchanged
        // folder's index is taken as written.
        auto ghost = std::make_unique<CRecFile>(folder + "/00000003.kxr");
        ghost->m_pStart = Time(10, 2, 0);
        ghost->m_pEnd = Time(10, 2, 4);
        ghost->m_nBlocks = 5;
        r.AddFile(std::move(ghost));
        ASSERT_TRUE(r.WriteIndex());
    }
    CRecording trusted(folder);
    ASSERT_TRUE(trusted.ReadIndex());
    EXPECT_EQ(trusted.GetFileCount(), 3);

    std::this_thread::sleep_for(std::chrono::milliseconds(50)); // past the file system's clock tick
    plat::DeleteFile(folder + "/00000001.kxr");
    CRecording changed(folder);
    ASSERT_TRUE(changed.ReadIndex());
    ASSERT_EQ(changed.GetFileCount(), 1);
    EXPECT_EQ(changed.GetFile(0)->m_strPath, folder + "/00000002.kxr");
}

// Catches a file listed twice when an index names it twice out of order, or
// entries dropped or reordered when an index is not in rising order.
TEST(Recording, IndexEntriesInAnyOrderListEachFileOnce) {
    struct Case {
        const char* what;
        std::vector<std::string> names; // as the index names them, in order
        std::vector<std::string> listed;
    };
    const std::vector<Case> cases = {
        {"rising", {"00000001.kxr", "00000002.kxr", "00000003.kxr"}, {"00000001.kxr", "00000002.kxr", "00000003.kxr"}},
        {"falling", {"00000003.kxr", "00000002.kxr", "00000001.kxr"}, {"00000003.kxr", "00000002.kxr", "00000001.kxr"}},
        {"twice in a row", {"00000001.kxr", "00000002.kxr", "00000002.kxr"}, {"00000001.kxr", "00000002.kxr"}},
        {"twice apart", {"00000002.kxr", "00000001.kxr", "00000002.kxr"}, {"00000002.kxr", "00000001.kxr"}},
        {"twice, other spelling", {"00000001.kxr", "00000001.KXR", "00000003.kxr"}, {"00000001.kxr", "00000003.kxr"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        const std::string folder = dir.Sub("20240305100000");
        plat::CreateDirectories(folder);
        std::vector<RecIndexEntry> entries;
        for (int i = 1; i <= 3; ++i) {
            WriteBytes(folder + "/0000000" + std::to_string(i) + ".kxr", MakeFile(640, 5, Time(10, i, 0)));
        }
        for (const std::string& name : c.names) {
            RecIndexEntry e;
            e.path = folder + "/" + name;
            e.start = Time(10, name[7] - '0', 0);
            e.end = Time(10, name[7] - '0', 4);
            e.blocks = 5;
            entries.push_back(e);
        }
        WriteBytes(folder + "/idx", EncodeRecIndex(entries, true));
        CRecording r(folder);
        ASSERT_TRUE(r.ReadIndex());
        std::vector<std::string> listed;
        for (int i = 0; i < r.GetFileCount(); ++i) {
            listed.push_back(plat::BaseNameAnySep(r.GetFile(i)->m_strPath));
        }
        EXPECT_EQ(listed, c.listed);
    }
}
