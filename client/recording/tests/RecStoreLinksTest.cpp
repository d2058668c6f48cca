// Links inside the recording store, and indexes that name a file twice.
#include "client/recording/RecIndex.h"
#include "client/recording/tests/RecorderTestRig.h"
#include "platform/file/FileSystem.h"

#include <gtest/gtest.h>

#include <filesystem>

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
