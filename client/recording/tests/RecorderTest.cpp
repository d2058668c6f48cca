#include "client/core/SystemTimeUtils.h"
#include "client/recording/RecBytes.h"
#include "client/recording/RecFileReader.h"
#include "client/recording/tests/RecorderTestRig.h"
#include "platform/file/File.h"
#include "platform/file/FileSystem.h"

#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <sys/resource.h>

using namespace rectest;

namespace {

struct Written {
    RecFileLayout layout;
    std::vector<tagRECTABLEENTRY540> table;
    std::array<std::vector<tagSOUNDTABLEENTRY540>, kRecMaxChannels> sound;
    std::vector<uint8_t> bytes;
};

bool ReadWritten(const std::string& path, Written& out) {
    out.bytes = ReadBytes(path);
    CRecMemorySource src(out.bytes);
    return ReadRecFileLayout(src, out.layout) == RecReadResult::Ok &&
           ReadRecTable(src, out.layout, out.table) && ReadSoundTables(src, out.layout, out.sound);
}

std::vector<std::string> Folders(const std::string& root) {
    std::vector<std::string> out;
    for (const std::string& n : plat::ListDirectories(root + "/DEZOVODE")) {
        out.push_back(root + "/DEZOVODE/" + n);
    }
    return out;
}

} // namespace

// Catches a first block without a picture of every camera or wrong flags, missing repeat
// slots, a lost last block and frame records whose format does not match the data.
TEST(Recorder, BlocksFlagsAndRepeats) {
    TempDir dir;
    Rig rig(dir.path);
    rig.cameras.W(3).allowed = false; // never forced, never repeated
    rig.Start();
    ASSERT_TRUE(rig.recorder->IsRecording());
    rig.clock.Advance(1000);
    // Block 1: cameras 0 and 1 only; cameras 2 (allowed) gets a repeat.
    rig.Frame(0);
    rig.Frame(1);
    rig.clock.Advance(1000);
    rig.Block();  // block 2: all four
    rig.Frame(0); // block 3 (the open one at stop: kept)
    rig.Stop();

    const std::vector<std::string> folders = Folders(dir.path);
    ASSERT_EQ(folders.size(), 1u);
    Written w;
    ASSERT_TRUE(ReadWritten(folders[0] + "/00000001.kxr", w));
    ASSERT_EQ(w.table.size(), 4u);
    EXPECT_EQ(w.layout.header.cameraCount, 4);
    EXPECT_EQ(w.layout.header.cameraNames[2], "Camera 3");
    const uint32_t first = kRecFlagPicture | kRecFlagFirstOfRun | kRecFlagKey;
    EXPECT_EQ(w.table[0].flags[0], first);
    EXPECT_EQ(w.table[0].flags[1], first);
    EXPECT_EQ(w.table[0].flags[2], first);
    EXPECT_EQ(w.table[0].flags[3], 0u);
    // Block 1: pictures of 0 and 1, camera 2 repeated from block 0.
    EXPECT_EQ(w.table[1].flags[0], kRecFlagPicture | kRecFlagKey);
    EXPECT_EQ(w.table[1].flags[2], first | kRecFlagRepeated);
    EXPECT_EQ(w.table[1].frameOffset[2], w.table[0].frameOffset[2]);
    // Block 2: camera 3 records when it delivers, as the start of its run.
    EXPECT_EQ(w.table[2].flags[3], first);
    EXPECT_EQ(w.table[3].flags[0], kRecFlagPicture | kRecFlagKey);
    EXPECT_EQ(w.layout.header.start, w.table[0].time);
    EXPECT_EQ(w.layout.header.end, w.table[3].time);
    for (const auto& e : w.table) {
        for (size_t c = 0; c < 4; ++c) {
            if (e.frameOffset[c] == 0) {
                continue;
            }
            const uint8_t* r = w.bytes.data() + e.frameOffset[c];
            EXPECT_EQ(r[0], '#');
            EXPECT_EQ(r[1], c);
            ASSERT_EQ(plat::LoadU32(r + 2), 40u);
            EXPECT_EQ(plat::LoadU32(r + 6 + 20), plat::LoadU32(r + 46)); // biSizeImage == D
            EXPECT_EQ(plat::LoadU32(r + 6 + 16), MakeFourCC('m', 'j', 'p', 'g'));
        }
    }
    // The catalogue and the index know the file.
    std::lock_guard guard(rig.manager->GetLock());
    ASSERT_EQ(rig.manager->GetRecordingsNoLock().size(), 1u);
    CRecording reread(folders[0]);
    EXPECT_TRUE(reread.ReadIndex());
    EXPECT_EQ(reread.GetFileCount(), 1);
}

// Catches a rotation at the wrong size (the limit counts half MiB up) or a second file that
// does not start with every camera.
TEST(Recorder, RotatesAtFileSize) {
    TempDir dir;
    Rig rig(dir.path);
    rig.cameras.count = 2;
    for (int i = 0; i < 2; ++i) {
        rig.cameras.SetPicture(i, 704, 480, 11u + static_cast<uint32_t>(i), true);
    }
    rig.Start();
    for (int n = 0; n < 400 && rig.recorder->GetFileNumber() < 2; ++n) {
        rig.Block();
    }
    ASSERT_EQ(rig.recorder->GetFileNumber(), 2);
    rig.Block();
    rig.Block();
    rig.Stop();
    const std::string folder = Folders(dir.path).at(0);
    Written w;
    ASSERT_TRUE(ReadWritten(folder + "/00000001.kxr", w));
    constexpr uint64_t kLimit = 16252928; // 15.5 MiB
    EXPECT_GE(w.layout.soundTableStart, kLimit);
    const tagRECTABLEENTRY540& last = w.table.back();
    EXPECT_LT(std::min(last.frameOffset[0], last.frameOffset[1]), kLimit);
    Written second;
    ASSERT_TRUE(ReadWritten(folder + "/00000002.kxr", second));
    EXPECT_EQ(second.table[0].flags[0] & kRecFlagFirstOfRun, kRecFlagFirstOfRun);
    EXPECT_EQ(second.table[0].flags[1] & kRecFlagFirstOfRun, kRecFlagFirstOfRun);
    std::lock_guard guard(rig.manager->GetLock());
    ASSERT_EQ(rig.manager->GetRecordingsNoLock().size(), 1u);
    EXPECT_EQ(rig.manager->GetRecordingsNoLock()[0]->GetFileCount(), 2);
}

// Catches a recording that runs on in the old day's folder after midnight.
TEST(Recorder, MidnightStartsNewFolder) {
    TempDir dir;
    Rig rig(dir.path, Time(23, 59, 55));
    rig.Start();
    for (int i = 0; i < 10; ++i) {
        rig.Block();
    }
    rig.Stop();
    const std::vector<std::string> folders = Folders(dir.path);
    ASSERT_EQ(folders.size(), 2u);
    EXPECT_EQ(folders[0].substr(folders[0].size() - 14), "20240305235955");
    EXPECT_EQ(folders[1].substr(folders[1].size() - 14, 8), "20240306");
    std::lock_guard guard(rig.manager->GetLock());
    EXPECT_EQ(rig.manager->GetRecordingsNoLock().size(), 2u);
    EXPECT_FALSE(rig.posted.empty());
    // The restart is silent: only the start and the final stop were posted.
    EXPECT_EQ(rig.posted.size(), 2u);
}

// Catches files of one or two blocks left behind, or their folder.
TEST(Recorder, ShortRecordingLeavesNothing) {
    for (int blocks : {0, 1}) {
        TempDir dir;
        Rig rig(dir.path);
        rig.Start();
        rig.clock.Advance(1000);
        for (int b = 0; b < blocks; ++b) {
            rig.Block();
        }
        rig.Stop();
        EXPECT_TRUE(Folders(dir.path).empty()) << blocks;
        std::lock_guard guard(rig.manager->GetLock());
        EXPECT_FALSE(rig.manager->HasRecordingsNoLock());
    }
}

// Catches wrong result codes: start while recording posts nothing, stop while idle gives 1,
// no recordable camera gives 3, no drive gives a failed start.
TEST(Recorder, StartAndStopResults) {
    TempDir dir;
    using P = Rig::Posted;
    {
        Rig rig(dir.path);
        rig.Stop(5);
        rig.Start(6);
        rig.Start(7);
        rig.Stop(8);
        EXPECT_EQ(rig.posted,
                  (std::vector<P>{{WTM_RECSTOPPED, 1, 5}, {WTM_RECSTARTED, 1, 6}, {WTM_RECSTOPPED, 0, 8}}));
    }
    {
        Rig rig(dir.path);
        for (auto& w : rig.cameras.windows) {
            w.kind = 2;
        }
        rig.Start(9);
        EXPECT_EQ(rig.posted, (std::vector<P>{{WTM_RECSTOPPED, 3, 9}}));
        EXPECT_FALSE(rig.recorder->IsRecording());
    }
    {
        Rig rig(dir.path);
        rig.manager->DriveSettings().driveCount = 0;
        rig.Start(4);
        EXPECT_EQ(rig.posted, (std::vector<P>{{WTM_RECSTARTED, 0, 4}}));
        EXPECT_FALSE(rig.recorder->IsRecording());
    }
}

// Catches sound written before ten blocks are queued, lost at close, or tables that do not
// point at the 'V' records in capture order.
TEST(Recorder, SoundBatchesAndTables) {
    TempDir dir;
    Rig rig(dir.path);
    rig.recorder->SetSettings({5000, "mjpg", true});
    rig.cameras.audioCompression = 2;
    rig.Start();
    EXPECT_EQ(rig.sound.starts, 1);
    std::vector<uint8_t> pcm(320);
    auto add = [&](uint8_t ch, uint8_t value) {
        std::fill(pcm.begin(), pcm.end(), value);
        const plat::SYSTEMTIME t = plat::GetLocalTime();
        rig.recorder->AddSoundBlock(ch, pcm.data(), static_cast<int32_t>(pcm.size()), &t);
    };
    rig.recorder->AddSoundBlock(0, pcm.data(), 0, nullptr); // ignored
    const std::string file = Folders(dir.path).at(0) + "/00000001.kxr";
    for (int i = 0; i < 9; ++i) {
        add(static_cast<uint8_t>(i % 2), static_cast<uint8_t>(i));
    }
    rig.Block();
    rig.Block();
    add(0, 9); // the tenth: written when block 2 closes, not before
    rig.Block();
    add(1, 10); // written at close
    rig.Block();
    rig.Stop();
    EXPECT_EQ(rig.sound.stops, 1);

    Written w;
    ASSERT_TRUE(ReadWritten(file, w));
    EXPECT_EQ(w.layout.soundInfo.rate, 16000u);
    EXPECT_EQ(w.layout.soundInfo.bits, 16u);
    ASSERT_EQ(w.sound[0].size(), 6u);
    ASSERT_EQ(w.sound[1].size(), 5u);
    const uint8_t want0[] = {0, 2, 4, 6, 8, 9};
    for (size_t i = 0; i < 6; ++i) {
        const uint8_t* r = w.bytes.data() + w.sound[0][i].offset;
        EXPECT_EQ(r[0], 'V');
        EXPECT_EQ(r[1], 0);
        EXPECT_EQ(r[2], want0[i]);
        EXPECT_EQ(w.sound[0][i].length, 320u);
    }
    EXPECT_EQ(w.bytes[w.sound[1][4].offset + 2], 10);
    ASSERT_EQ(w.table.size(), 5u);
    EXPECT_GT(w.sound[0][0].offset, w.table[2].frameOffset[3]);
    EXPECT_LT(w.sound[1][3].offset, w.table[3].frameOffset[0]);
    EXPECT_GT(w.sound[1][4].offset, w.table[4].frameOffset[3]);
}

// Catches a recorder that writes on into a file after a write error, or reports success.
TEST(Recorder, WriteErrorStopsAndWritesNoMore) {
    TempDir dir;
    Rig rig(dir.path);
    rig.cameras.count = 1;
    rig.cameras.SetPicture(0, 704, 480, 3, true);
    rlimit old{};
    getrlimit(RLIMIT_FSIZE, &old);
    auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit small = old;
    small.rlim_cur = 3 * 1024 * 1024;
    setrlimit(RLIMIT_FSIZE, &small);
    rig.Start();
    for (int i = 0; i < 100 && rig.recorder->IsRecording(); ++i) {
        rig.Block();
    }
    setrlimit(RLIMIT_FSIZE, &old);
    std::signal(SIGXFSZ, oldHandler);
    EXPECT_FALSE(rig.recorder->IsRecording());
    ASSERT_FALSE(rig.posted.empty());
    EXPECT_EQ(rig.posted.back(), (Rig::Posted{WTM_RECSTOPPED, kRecStoppedWriteError, EFBIG}));
    // Later frames write nothing: the file kept is completed and stays as it is.
    const std::string file = Folders(dir.path).at(0) + "/00000001.kxr";
    const std::vector<uint8_t> kept = ReadBytes(file);
    rig.Block();
    EXPECT_EQ(ReadBytes(file), kept);
    EXPECT_TRUE(CRecFile(file).ReadHeader());
}

// Catches a recorder that loses its recording after a rescan and starts a second one for
// the same folder.
TEST(Recorder, FindsItsRecordingAfterRescan) {
    TempDir dir;
    Rig rig(dir.path);
    rig.manager->DriveSettings().recFileSizeMiB = 1;
    rig.cameras.count = 1;
    rig.cameras.SetPicture(0, 704, 480, 5, true);
    rig.Start();
    while (rig.recorder->GetFileNumber() < 2) {
        rig.Block();
    }
    rig.manager->OnScan(0);
    while (rig.recorder->GetFileNumber() < 3) {
        rig.Block();
    }
    rig.Stop();
    std::lock_guard guard(rig.manager->GetLock());
    ASSERT_EQ(rig.manager->GetRecordingsNoLock().size(), 1u);
    EXPECT_GE(rig.manager->GetRecordingsNoLock()[0]->GetFileCount(), 2);
}

// Catches a recording started in the same wall-clock second as an earlier one (a clock set
// back, the repeated hour) truncating the earlier recording's file.
TEST(Recorder, SameSecondNeverTruncatesAnEarlierRecording) {
    TempDir dir;
    Rig rig(dir.path);
    rig.Start();
    for (int i = 0; i < 5; ++i) {
        rig.Block();
    }
    rig.Stop();
    ASSERT_EQ(Folders(dir.path).size(), 1u);
    const std::string folder = Folders(dir.path)[0];
    const std::vector<uint8_t> first = ReadBytes(folder + "/00000001.kxr");
    Written earlier;
    ASSERT_TRUE(ReadWritten(folder + "/00000001.kxr", earlier));

    rig.clock.SetLocal(Time(10, 0, 0)); // the clock set back by the blocks' length
    rig.Start();
    for (int i = 0; i < 4; ++i) {
        rig.Block();
    }
    rig.Stop();
    EXPECT_EQ(ReadBytes(folder + "/00000001.kxr"), first);
    Written second;
    ASSERT_TRUE(ReadWritten(folder + "/00000002.kxr", second));
    EXPECT_GE(second.table.size(), 4u);
    std::lock_guard guard(rig.manager->GetLock());
    const auto list = rig.manager->GetRecordingsNoLock();
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(list[0]->GetFileCount(), 2);
    EXPECT_EQ(list[0]->m_nBlocks, earlier.table.size() + second.table.size());
}

// Catches block times taken from an offline camera's last picture: every file of a
// recording started at 10:00 was stamped with the camera's last time of 08:00:59.9.
TEST(Recorder, OfflineCameraGivesNoBlockTime) {
    TempDir dir;
    Rig rig(dir.path);
    rig.manager->DriveSettings().recFileSizeMiB = 1;
    rig.cameras.count = 2;
    rig.cameras.W(0).time = SystemTimeAddMs(Time(8, 0, 59), 900); // offline since
    rig.cameras.SetPicture(1, 704, 480, 5, true);
    rig.Start();
    while (rig.recorder->GetFileNumber() < 3) {
        rig.Frame(1);
        rig.clock.Advance(1000);
    }
    rig.Stop();
    const std::string folder = Folders(dir.path).at(0);
    plat::SYSTEMTIME previous = Time(10, 0, 0);
    for (const std::string& name : plat::ListFiles(folder, "*.kxr")) {
        SCOPED_TRACE(name);
        Written w;
        ASSERT_TRUE(ReadWritten(folder + "/" + name, w));
        EXPECT_GE(RecTimeKey(w.layout.header.start), RecTimeKey(Time(10, 0, 0)));
        for (const tagRECTABLEENTRY540& e : w.table) {
            EXPECT_GE(RecTimeKey(e.time), RecTimeKey(previous));
            previous = e.time;
        }
    }
    std::lock_guard guard(rig.manager->GetLock());
    const auto list = rig.manager->GetRecordingsNoLock();
    ASSERT_EQ(list.size(), 1u);
    ASSERT_TRUE(list[0]->m_pStart.has_value());
    EXPECT_GE(RecTimeKey(*list[0]->m_pStart), RecTimeKey(Time(10, 0, 0)));
}

// Catches an odd-length block of 16-bit sound written whole: every later sample of the file
// was shifted by half a sample.
TEST(Recorder, OddSixteenBitSoundBlocksKeepSampleAlignment) {
    TempDir dir;
    Rig rig(dir.path);
    rig.recorder->SetSettings({5000, "mjpg", true});
    rig.cameras.audioCompression = 1;
    rig.Start();
    const std::string file = Folders(dir.path).at(0) + "/00000001.kxr";
    for (int32_t length : {321, 320, 1, 7}) {
        std::vector<uint8_t> pcm(static_cast<size_t>(length), 0x11);
        const plat::SYSTEMTIME t = plat::GetLocalTime();
        rig.recorder->AddSoundBlock(0, pcm.data(), length, &t);
    }
    for (int i = 0; i < 4; ++i) {
        rig.Block();
    }
    rig.Stop();
    Written w;
    ASSERT_TRUE(ReadWritten(file, w));
    std::vector<uint32_t> lengths;
    for (const tagSOUNDTABLEENTRY540& e : w.sound[0]) {
        lengths.push_back(e.length);
    }
    EXPECT_EQ(lengths, (std::vector<uint32_t>{320, 320, 6}));
}

namespace {

// A drive whose free space is what other programs leave plus what the
// recordings under it do not take.
struct SharedDrive : RigDrives {
    uint64_t otherMB = 0;
    bool SpaceMB(char l, uint64_t& total, uint64_t& free) const override {
        if (l != 'C') {
            total = free = 0;
            return false;
        }
        uint64_t ours = 0;
        std::error_code ec;
        for (auto it = std::filesystem::recursive_directory_iterator(root, ec);
             !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec)) {
            if (it->is_regular_file(ec)) {
                ours += it->file_size(ec);
            }
        }
        total = totalMB;
        const uint64_t used = otherMB + ours / 1000000;
        free = used < totalMB ? totalMB - used : 0;
        return true;
    }
};

} // namespace

// Catches circular overwrite that waits for the disk to fill when other programs take the
// space (the drive's share counted from our recordings alone): at the default usage of 95 %,
// the oldest recordings go as soon as the free space falls to the reserve, and the
// recording goes on without a gap.
TEST(Recorder, OverwritesBeforeTheDiskFillsWhateverElseIsOnIt) {
    TempDir dir;
    Rig rig(dir.path);
    SharedDrive drive;
    drive.root = dir.path;
    drive.totalMB = 400; // reserve at 95 %: 20 MB
    CRecManager::Services s;
    s.drives = &drive;
    s.recorder = rig.recorder.get();
    rig.manager->SetServices(s);
    rig.manager->DriveSettings().drives[0] = {'C', 95};
    rig.manager->DriveSettings().recFileSizeMiB = 1;
    rig.cameras.count = 1;
    rig.cameras.SetPicture(0, 704, 480, 9, true);
    // Three recordings of a few files each.
    for (int r = 0; r < 3; ++r) {
        rig.Start();
        while (rig.recorder->GetFileNumber() < 4) {
            rig.Block();
        }
        rig.Stop();
        rig.clock.Advance(60000);
    }
    {
        std::lock_guard guard(rig.manager->GetLock());
        ASSERT_EQ(rig.manager->GetRecordingsNoLock().size(), 3u);
    }
    uint64_t total = 0, free = 0;
    drive.SpaceMB('C', total, free);
    ASSERT_GT(free, 60u);
    drive.otherMB = free - 60; // 60 MB left
    rig.Start();
    // Other programs take 40 MB more while the recording runs: without overwriting, the
    // free space would fall far below the reserve.
    for (int i = 0; i < 60; ++i) {
        if (i < 40) {
            drive.otherMB += 1;
        }
        rig.Block();
        ASSERT_TRUE(rig.recorder->IsRecording()) << "block " << i;
        drive.SpaceMB('C', total, free);
        EXPECT_GE(free, 19u) << "block " << i << ": the reserve is kept (to a block)";
    }
    std::lock_guard guard(rig.manager->GetLock());
    const auto recordings = rig.manager->GetRecordingsNoLock();
    ASSERT_FALSE(recordings.empty());
    EXPECT_LT(recordings.size(), 3u) << "the oldest recordings were overwritten";
}
