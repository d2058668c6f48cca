// The recorder around stops, failed read-backs and its settings.
#include "client/recording/RecFileReader.h"
#include "client/recording/tests/RecorderTestRig.h"
#include "platform/file/FileSystem.h"

#include <gtest/gtest.h>

#include <sys/resource.h>

using namespace rectest;

namespace {

std::vector<std::string> Folders(const std::string& root) {
    std::vector<std::string> out;
    for (const std::string& n : plat::ListDirectories(root + "/DEZOVODE")) {
        out.push_back(root + "/DEZOVODE/" + n);
    }
    return out;
}

std::array<std::vector<tagSOUNDTABLEENTRY540>, kRecMaxChannels> SoundOf(const std::string& path) {
    std::array<std::vector<tagSOUNDTABLEENTRY540>, kRecMaxChannels> sound;
    const std::vector<uint8_t> bytes = ReadBytes(path);
    CRecMemorySource src(bytes);
    RecFileLayout l;
    EXPECT_EQ(ReadRecFileLayout(src, l), RecReadResult::Ok) << path;
    EXPECT_TRUE(ReadSoundTables(src, l, sound));
    return sound;
}

} // namespace

// Catches a sound block that arrives just after a stop becoming the first sound of the next
// recording with its old time.
TEST(RecorderRobustness, SoundOnlyWhileRecording) {
    TempDir dir;
    Rig rig(dir.path);
    rig.recorder->SetSettings({6500, "mjpg", true});
    rig.cameras.count = 1;
    std::vector<uint8_t> pcm(100, 1);
    rig.Start();
    for (int i = 0; i < 4; ++i) {
        rig.Block();
    }
    rig.Stop();
    const plat::SYSTEMTIME late = plat::GetLocalTime();
    rig.recorder->AddSoundBlock(0, pcm.data(), 100, &late); // the capture thread's last block
    rig.clock.Advance(60000);

    rig.Start();
    const plat::SYSTEMTIME fresh = plat::GetLocalTime();
    rig.recorder->AddSoundBlock(0, pcm.data(), 100, &fresh);
    for (int i = 0; i < 4; ++i) {
        rig.Block();
    }
    rig.Stop();
    const std::vector<std::string> folders = Folders(dir.path);
    ASSERT_EQ(folders.size(), 2u);
    const auto sound = SoundOf(folders[1] + "/00000001.kxr");
    ASSERT_EQ(sound[0].size(), 1u);
    EXPECT_EQ(sound[0][0].time, fresh);
}

// Catches a sound queue that grows without end while recording runs and no picture arrives
// to close a block: only the newest blocks wait.
TEST(RecorderRobustness, SoundQueueIsBounded) {
    TempDir dir;
    Rig rig(dir.path);
    rig.recorder->SetSettings({6500, "mjpg", true});
    rig.cameras.count = 1;
    std::vector<uint8_t> pcm(100, 1);
    const plat::SYSTEMTIME fresh = plat::GetLocalTime();
    rig.Start();
    for (int i = 0; i < 3; ++i) {
        rig.Block();
    }
    for (int i = 0; i < 500; ++i) {
        pcm[0] = static_cast<uint8_t>(i);
        rig.recorder->AddSoundBlock(0, pcm.data(), 100, &fresh);
    }
    rig.Block();
    rig.Stop();
    const auto bounded = SoundOf(Folders(dir.path).at(0) + "/00000001.kxr");
    ASSERT_EQ(bounded[0].size(), CRecorder::kMaxQueuedSound);
}

// Catches a just-completed file deleted because reading its header back failed for a reason
// other than its content (here: no descriptor left).
TEST(RecorderRobustness, FileKeptWhenItCannotBeReadBack) {
    TempDir dir;
    Rig rig(dir.path);
    rig.cameras.count = 1;
    rig.Start();
    for (int i = 0; i < 5; ++i) {
        rig.Block();
    }
    const std::string file = Folders(dir.path).at(0) + "/00000001.kxr";
    // The sanitizer's type check needs a descriptor the first time it meets a
    // class: it meets CRecFile here, while descriptors are still to be had.
    CRecFile(file).ReadHeaderStatus();
    rlimit old{};
    getrlimit(RLIMIT_NOFILE, &old);
    rlimit none = old;
    none.rlim_cur = 3; // every new open fails with EMFILE
    setrlimit(RLIMIT_NOFILE, &none);
    rig.Stop();
    setrlimit(RLIMIT_NOFILE, &old);
    EXPECT_TRUE(plat::FileExists(file));
    // The next scan finds it.
    rig.manager->OnScan(0);
    std::lock_guard guard(rig.manager->GetLock());
    ASSERT_EQ(rig.manager->GetRecordingsNoLock().size(), 1u);
    EXPECT_EQ(rig.manager->GetRecordingsNoLock()[0]->GetFileCount(), 1);
}

// Catches the recorder's quality default differing from the setting's (6500), and a
// compressor code other than "mjpg" reaching the encoder as tag 0.
TEST(RecorderRobustness, EncoderTakesTheConfiguredQualityAndCode) {
    TempDir dir;
    Rig rig(dir.path);
    rig.cameras.count = 1;
    rig.Start();
    rig.Block();
    ASSERT_NE(rig.cameras.W(0).encoder, nullptr);
    CCompress reference(rig.cameras.W(0).header, 10, 6500, MakeFourCC('m', 'j', 'p', 'g'));
    EXPECT_EQ(rig.cameras.W(0).encoder->GetQuantizer(), reference.GetQuantizer());
    rig.Stop();

    rig.recorder->SetSettings({6500, "dmb1", false});
    rig.clock.Advance(60000);
    rig.Start();
    rig.Block();
    CCompress* encoder = rig.cameras.W(0).encoder.get();
    ASSERT_NE(encoder, nullptr);
    ASSERT_NE(encoder->GetFrameCounter() % 10, 0u);
    // "dmb1" makes every picture a key picture; tag 0 would not at the second.
    bool key = false;
    ASSERT_GT(encoder->Compress(&rig.cameras.W(0).header, rig.cameras.W(0).pixels, key), 0u);
    EXPECT_TRUE(key);
    rig.Stop();
}
