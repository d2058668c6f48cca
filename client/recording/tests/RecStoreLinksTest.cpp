// Links inside the recording store, and indexes that name a file twice.
#include "client/recording/RecIndex.h"
#include "client/recording/tests/RecorderTestRig.h"
#include "platform/file/FileSystem.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <future>

using namespace rectest;

// Catches a scan, rebuild or clean-up that follows links: a linked recording folder had its
// unclosed file deleted and an index written at the link's target, and clean-up then deleted
// the target's recording; a link named "idx" was written through.
TEST(RecStoreLinks, LinksAreNeverRecordings) {
    TempDir dir;
    const std::string root = dir.Sub("DEZOVODE");
    const std::string outside = dir.Sub("outside");
    plat::CreateDirectories(root);
    plat::CreateDirectories(outside);
    WriteBytes(outside + "/00000001.kxr", MakeFile(640, 5, Time(9, 0, 0)));
    WriteBytes(outside + "/00000002.kxr", MakeFile(640, 5, Time(9, 1, 0), false)); // unclosed
    WriteBytes(outside + "/victim", std::vector<uint8_t>(10, 7));
    std::filesystem::create_directory_symlink(outside, root + "/20240305090000");

    // A real folder whose index and one file are links out of the store.
    const std::string real = root + "/20240305100000";
    plat::CreateDirectories(real);
    WriteBytes(real + "/00000001.kxr", MakeFile(640, 5, Time(10, 0, 0)));
    std::filesystem::create_symlink(outside + "/00000001.kxr", real + "/00000002.kxr");
    std::filesystem::create_symlink(outside + "/victim", real + "/idx");

    Rig rig(dir.path);
    rig.manager->DriveSettings().circular = true;
    rig.manager->OnScan(0);
    {
        std::lock_guard guard(rig.manager->GetLock());
        const auto list = rig.manager->GetRecordingsNoLock();
        ASSERT_EQ(list.size(), 1u);
        EXPECT_EQ(list[0]->m_strFolder, real);
        EXPECT_EQ(list[0]->GetFileCount(), 1);
    }
    EXPECT_TRUE(plat::FileExists(outside + "/00000002.kxr"));
    EXPECT_FALSE(plat::FileExists(outside + "/idx"));
    EXPECT_EQ(ReadBytes(outside + "/victim"), std::vector<uint8_t>(10, 7));
    EXPECT_FALSE(plat::IsSymlink(real + "/idx")); // replaced by the real index

    // Clean-up removes the real recording and leaves the link's target alone.
    EXPECT_FALSE(rig.manager->FreeSpace('0', 1000));
    EXPECT_TRUE(plat::FileExists(outside + "/00000001.kxr"));
    EXPECT_TRUE(plat::FileExists(outside + "/00000002.kxr"));
    EXPECT_EQ(ReadBytes(outside + "/victim"), std::vector<uint8_t>(10, 7));
}

// Catches an index that names one file twice listing it twice (doubled sizes and blocks).
TEST(RecStoreLinks, IndexNamingAFileTwiceListsItOnce) {
    TempDir dir;
    WriteBytes(dir.Sub("00000001.kxr"), MakeFile(640, 5, Time(10, 0, 0)));
    RecIndexEntry e;
    e.path = dir.Sub("00000001.kxr");
    e.start = Time(10, 0, 0);
    e.end = Time(10, 0, 4);
    e.blocks = 5;
    RecIndexEntry upper = e;
    upper.path = "E:\\DEZOVODE\\20240305100000\\00000001.KXR";
    WriteBytes(dir.Sub("idx"), EncodeRecIndex({e, upper, e}, true));
    CRecording r(dir.path);
    ASSERT_TRUE(r.ReadIndex());
    r.Recompute();
    EXPECT_EQ(r.GetFileCount(), 1);
    EXPECT_EQ(r.m_nBlocks, 5u);
}

// Catches a folder's own index being taken without checking what its names are: a FIFO
// named like a recording file hung the first read forever (holding the manager's lock), a
// link was read as a recording from outside the store, and a linked sound file was counted.
TEST(RecStoreLinks, IndexedNamesThatAreNoFilesAreNeverOpened) {
    TempDir dir;
    const std::string root = dir.Sub("DEZOVODE");
    const std::string outside = dir.Sub("outside");
    const std::string real = root + "/20240305100000";
    plat::CreateDirectories(real);
    plat::CreateDirectories(outside);
    for (int i = 0; i < 3; ++i) {
        WriteBytes(real + "/0000000" + std::to_string(i + 1) + ".kxr", MakeFile(640, 5, Time(10, i, 0)));
    }
    WriteBytes(outside + "/00000009.kxr", MakeFile(640, 5, Time(8, 0, 0)));
    WriteBytes(outside + "/sound", std::vector<uint8_t>(3 << 20, 0x80));
    Rig rig(dir.path);
    rig.manager->OnScan(0); // the folder's own index, listing three files

    // Names swapped for things that are no recording files, and the index stamped
    // afterwards, so that it still reads as describing the folder.
    const std::string fifo = real + "/00000002.kxr";
    std::filesystem::remove(fifo);
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    std::filesystem::remove(real + "/00000003.kxr");
    std::filesystem::create_symlink(outside + "/00000009.kxr", real + "/00000003.kxr");
    std::filesystem::create_symlink(outside + "/sound", real + "/00000001.kxs");
    ASSERT_TRUE(plat::TouchFile(real + "/idx"));

    struct Seen {
        int files = 0;
        std::vector<bool> readable;
        plat::SYSTEMTIME firstStart{};
        uint32_t firstSound = 99;
    };
    auto read = std::async(std::launch::async, [&] {
        rig.manager->OnScan(2);
        Seen seen;
        std::lock_guard guard(rig.manager->GetLock());
        const auto list = rig.manager->GetRecordingsNoLock();
        if (list.size() != 1) {
            return seen;
        }
        seen.files = list[0]->GetFileCount();
        for (int i = 0; i < seen.files; ++i) {
            CRecFile* f = list[0]->GetFile(i);
            plat::SYSTEMTIME t{};
            seen.readable.push_back(f->ReadBlockTime(t, 0) && f->FindBlock(Time(10, 0, 0)) >= -1);
            if (i == 0) {
                CRecFile again(f->m_strPath);
                again.ReadHeaderStatus();
                seen.firstSound = again.m_nSoundSize;
                seen.firstStart = t;
            }
        }
        return seen;
    });
    if (read.wait_for(std::chrono::seconds(20)) != std::future_status::ready) {
        ADD_FAILURE() << "a read of the FIFO waits for a writer";
        const int w = ::open(fifo.c_str(), O_WRONLY | O_NONBLOCK); // lets the reader go
        if (w >= 0) {
            ::close(w);
        }
    }
    const Seen seen = read.get();
    ASSERT_EQ(seen.readable.size(), 3u);
    EXPECT_EQ(seen.readable, (std::vector<bool>{true, false, false}));
    EXPECT_EQ(seen.firstStart.wHour, 10);
    EXPECT_EQ(seen.firstSound, 0u);
    // The files outside are as they were.
    EXPECT_EQ(ReadBytes(outside + "/00000009.kxr"), MakeFile(640, 5, Time(8, 0, 0)));
}
