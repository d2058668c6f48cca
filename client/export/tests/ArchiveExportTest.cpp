#include "client/export/ExportArchive.h"
#include "client/export/tests/ExportTestStore.h"
#include "client/recording/RecArchive.h"
#include "client/recording/RecFileReader.h"
#include "platform/file/FileSystem.h"

#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/wait.h>
#include <csignal>
#include <filesystem>
#include <unistd.h>

using namespace exporttest;

namespace {

struct ArchiveRun {
    Store store;
    CRecording* recording = nullptr;
    ExportArchiveJob job;
    CExportState state;

    explicit ArchiveRun(const Source& source, std::initializer_list<int> channels) {
        recording = store.AddFile("00000001.kxr", MakeSource(source, rectest::Time(10, 0, 0)));
        job.path = store.dir.Sub("out/cam.kxa");
        plat::CreateDirectories(store.dir.Sub("out"));
        job.start = rectest::Time(10, 0, 0);
        job.end = rectest::Time(10, 0, source.blocks - 1);
        for (int c : channels) {
            job.selection[static_cast<size_t>(c)] = true;
        }
        job.codec = kMjpg;
    }
    ExportNotice Run() {
        CRecExtract reader(recording, store.manager);
        return ExportArchive(reader, job, state);
    }
    std::vector<std::string> OutFiles() { return plat::ListFiles(store.dir.Sub("out"), "*"); }
};

} // namespace

// Catches selected channels keeping their source numbers, names landing in the
// wrong slots, or copied pictures, motion and flags that differ from the source.
TEST(ArchiveExport, SelectedChannelsAreRenumberedAndCopiedByteForByte) {
    Source s;
    s.repeatFrom = 6;
    ArchiveRun run(s, {2, 5});
    EXPECT_EQ(run.Run().kind, ExportNotice::Kind::None);
    ASSERT_EQ(run.OutFiles(), std::vector<std::string>{"cam.kxa"});

    ArchiveReader archive(run.job.path);
    EXPECT_EQ(archive.file->m_nBlocks, 10u);
    EXPECT_EQ(archive.reader->GetCameraCount(), 8);
    EXPECT_STREQ(archive.reader->GetCameraName(0), "Cam 2");
    EXPECT_STREQ(archive.reader->GetCameraName(1), "Cam 5");
    EXPECT_STREQ(archive.reader->GetCameraName(2), "");

    CRecExtract source(run.recording, run.store.manager);
    for (int b = 0; b < 10; ++b) {
        const tagRECTABLEENTRY540 e = archive.Entry(b);
        for (int k : {0, 1}) {
            const int c = k == 0 ? 2 : 5;
            SCOPED_TRACE("block " + std::to_string(b) + " output " + std::to_string(k));
            EXPECT_EQ(CompressedAt(*archive.reader, archive.At(b), k), CompressedAt(source, Pos(run.recording, 0, b), c));
            const bool repeated = b >= 6;
            EXPECT_EQ((e.flags[k] & kRecFlagRepeated) != 0, repeated);
            EXPECT_EQ((e.flags[k] & kRecFlagFirstOfRun) != 0, b == 0);
            if (repeated) {
                continue; // a repeated entry is the previous one's, motion included
            }
            std::vector<uint8_t> want, got;
            source.GetMotionData(c, Pos(run.recording, 0, b), want);
            archive.reader->GetMotionData(k, archive.At(b), got);
            EXPECT_EQ(got, want);
            EXPECT_EQ((e.flags[k] & kRecFlagMotion) != 0, !want.empty());
        }
        EXPECT_EQ(e.flags[2], 0u) << "only two outputs";
    }
}

// Catches pictures of another codec or of files before 540 being copied as
// they are (unreadable as MJPEG of the archive) or badly compressed again.
TEST(ArchiveExport, OtherCodecsAndOldFilesAreCompressedAgain) {
    struct Case {
        int version;
        const char* codec;
    } cases[] = {{640, "0003"}, {530, "mjpg"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.version) + " " + c.codec);
        Source s;
        s.version = c.version;
        s.codec = c.codec;
        s.blocks = 4;
        s.cameras = 2;
        ArchiveRun run(s, {1});
        EXPECT_EQ(run.Run().kind, ExportNotice::Kind::None);
        ArchiveReader archive(run.job.path);
        CRecExtract source(run.recording, run.store.manager);
        for (int b = 0; b < 4; ++b) {
            CPlayPosition a = archive.At(b), p = Pos(run.recording, 0, b);
            const auto got = archive.reader->GetFrame(0, a, false);
            const auto want = source.GetFrame(1, p, true);
            ASSERT_FALSE(got.empty());
            EXPECT_GE(Psnr(got, want), 35.0);
            EXPECT_NE(CompressedAt(*archive.reader, archive.At(b), 0), CompressedAt(source, Pos(run.recording, 0, b), 1))
                << "compressed again, not copied";
        }
    }
}

// Catches archive pictures that break the format's flag rules: a picture after a
// block without one (a camera back after a gap) without the "first picture" flag 0x2,
// copied or recompressed (files before 540), and pictures without their picture flag.
// The table is read back from the archive's bytes and judged by the format alone.
TEST(ArchiveExport, FlagsFollowTheFormatForEverySourceVersion) {
    for (int version : {510, 520, 530, 540, 600, 640}) {
        SCOPED_TRACE(version);
        Source s;
        s.version = version;
        s.cameras = 2;
        s.blocks = 8;
        s.holeFrom = 3;
        s.holeTo = 5;
        ArchiveRun run(s, {0, 1});
        ASSERT_EQ(run.Run().kind, ExportNotice::Kind::None);
        const std::vector<uint8_t> bytes = rectest::ReadBytes(run.job.path);
        CRecMemorySource src(bytes);
        RecFileLayout layout;
        std::vector<tagRECTABLEENTRY540> table;
        ASSERT_EQ(ReadRecFileLayout(src, layout), RecReadResult::Ok);
        ASSERT_TRUE(ReadRecTable(src, layout, table));
        ASSERT_EQ(table.size(), 8u);
        for (size_t b = 0; b < table.size(); ++b) {
            for (size_t k = 0; k < 2; ++k) {
                const uint32_t f = table[b].flags[k];
                const bool picture = (f & kRecFlagPicture) != 0;
                EXPECT_EQ(picture, !(k == 1 && b >= 3 && b < 5)) << "block " << b << " output " << k;
                const bool previous = b > 0 && (table[b - 1].flags[k] & kRecFlagPicture) != 0;
                if (picture && !(f & kRecFlagRepeated) && !previous) {
                    EXPECT_TRUE(f & kRecFlagFirstOfRun) << "block " << b << " output " << k;
                }
            }
        }
    }
}

// Catches sound of the wrong output index, sound cut short or altered, and a
// table that loses seconds.
TEST(ArchiveExport, SoundOfSelectedChannelsGoesToTheirOutputs) {
    Source s;
    s.soundChannels = {3, 7};
    s.blocks = 5;
    ArchiveRun run(s, {3, 7});
    run.job.sound = true;
    EXPECT_EQ(run.Run().kind, ExportNotice::Kind::None);
    ArchiveReader archive(run.job.path);
    for (int k : {0, 1}) {
        ASSERT_TRUE(archive.reader->HasSound(k));
        for (int b = 0; b < 5; ++b) {
            std::vector<uint8_t> got(8000);
            uint32_t length = 8000;
            ASSERT_TRUE(archive.reader->GetSoundRange(k, archive.At(b), got.data(), length, rectest::Time(10, 0, b)));
            ASSERT_EQ(length, 8000u);
            for (size_t j = 0; j < length; j += 401) {
                ASSERT_EQ(got[j], SoundByte(k == 0 ? 3 : 7, b, j)) << "output " << k << " block " << b;
            }
        }
    }
    EXPECT_FALSE(archive.reader->HasSound(2));
}

// Catches archive sound lost or repeated after a gap between recordings (one second
// repeated 728 times), placed before its time, or of another format than the part's
// (full-scale noise): each second of sound is heard at its time at its own level, and a
// gap reads as silence.
TEST(ArchiveExport, SoundAcrossGapsAndFormatChangesStaysAtItsTime) {
    const struct {
        const char* name;
        int gapS;
        uint32_t firstRate, firstBits, rate, bits; // of the first and the second recording
    } cases[] = {
        {"60 s gap", 60, 8000, 8, 8000, 8},
        {"10 min gap", 600, 8000, 8, 8000, 8},
        {"12 h gap", 43200, 8000, 8, 8000, 8},
        {"to 16-bit", 0, 8000, 8, 8000, 16},
        {"to 16 kHz", 0, 8000, 8, 16000, 16},
        {"16 kHz to 8-bit", 0, 16000, 16, 8000, 8},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Source a;
        a.cameras = 1;
        a.soundChannels = {0};
        a.toneHz = 500;
        a.rate = c.firstRate;
        a.bits = c.firstBits;
        Source b = a;
        b.rate = c.rate;
        b.bits = c.bits;
        b.toneHz = 1500;
        ArchiveRun run(a, {0});
        const plat::SYSTEMTIME second = SystemTimeAddMs(rectest::Time(10, 0, 10), c.gapS * 1000.0);
        run.store.AddFile("00000001.kxr", MakeSource(b, second));
        run.recording = nullptr; // all recordings
        run.job.sound = true;
        run.job.end = SystemTimeAddMs(second, 9000);
        ASSERT_EQ(run.Run().kind, ExportNotice::Kind::None);
        ArchiveReader archive(run.job.path);
        const uint32_t rate = archive.reader->GetSampleRate();
        const uint32_t bits = archive.reader->GetBitsPerSample();
        ASSERT_EQ(rate, c.firstRate);
        auto second_at = [&](const plat::SYSTEMTIME& t) {
            std::vector<uint8_t> got(rate * bits / 8);
            uint32_t length = static_cast<uint32_t>(got.size());
            EXPECT_TRUE(archive.reader->GetSoundRange(0, archive.At(0), got.data(), length, t));
            got.resize(length);
            return Samples(got, bits);
        };
        for (int k = 0; k < 10; ++k) {
            SCOPED_TRACE(k);
            const Heard early =
                Listen(second_at(SystemTimeAddMs(rectest::Time(10, 0, 0), k * 1000.0)), 0, 1, 500, rate);
            EXPECT_GT(early.toneShare, 0.8);
            EXPECT_NEAR(early.rms, ToneLevel(k) * 32767 / std::sqrt(2.0), 0.1 * 32767 * ToneLevel(k));
            const std::vector<int16_t> late = second_at(SystemTimeAddMs(second, k * 1000.0));
            const Heard heard = Listen(late, 0.01, 1, 1500, rate);
            EXPECT_GT(heard.toneShare, 0.8);
            EXPECT_NEAR(heard.rms, ToneLevel(k) * 32767 / std::sqrt(2.0), 0.1 * 32767 * ToneLevel(k));
        }
        if (c.gapS > 0) {
            const Heard gap = Listen(second_at(SystemTimeAddMs(second, -c.gapS * 500.0)), 0, 1, 500, rate);
            EXPECT_LT(gap.rms, 300) << "the gap is silent";
        }
        // A gap is not written out second by second (12 h would be 345 MB).
        EXPECT_LT(std::filesystem::file_size(run.job.path), 2u << 20);
    }
}

// Catches wrong part names, a repeated picture pointing into the previous part,
// part headers with the wrong period, and a short tail part left unreadable.
TEST(ArchiveExport, SmallUnitSplitsIntoReadableParts) {
    Source s;
    s.cameras = 2;
    s.blocks = 7;
    s.repeatFrom = 1;
    s.repeatOddOnly = true; // channel 0 grows the part, channel 1 repeats
    ArchiveRun run(s, {0, 1});
    run.job.partSize = 1;
    // Three blocks fill a part (the first with both pictures in full): parts
    // of 3, 3 and a tail of 1.
    const uint64_t picture = Jpeg(320, 240).second.size() + 50;
    run.job.partUnitBytes = 6452 + 264 + 4 * picture;
    EXPECT_EQ(run.Run().kind, ExportNotice::Kind::None);
    const auto files = run.OutFiles();
    ASSERT_EQ(files, (std::vector<std::string>{"cam.kxa", "cam_part02.kxa", "cam_part03.kxa"}));

    int first = 0;
    for (const std::string& name : files) {
        SCOPED_TRACE(name);
        ArchiveReader part(run.store.dir.Sub("out/" + name));
        const int blocks = static_cast<int>(part.file->m_nBlocks);
        EXPECT_EQ(blocks, name == "cam_part03.kxa" ? 1 : 3);
        plat::SYSTEMTIME start{}, end{};
        part.reader->GetPositionTime(start, &part.recording, part.file, 0);
        part.reader->GetPositionTime(end, &part.recording, part.file, blocks - 1);
        EXPECT_EQ(start, rectest::Time(10, 0, first));
        EXPECT_EQ(end, rectest::Time(10, 0, first + blocks - 1));
        for (int b = 0; b < blocks; ++b) {
            const tagRECTABLEENTRY540 e = part.Entry(b);
            EXPECT_EQ(e.flags[0] & kRecFlagRepeated, 0u);
            EXPECT_EQ((e.flags[1] & kRecFlagRepeated) != 0, b > 0) << "block " << b;
            for (int k : {0, 1}) {
                EXPECT_FALSE(CompressedAt(*part.reader, part.At(b), k).empty());
            }
        }
        first += blocks;
    }
}

// Catches part names that split at the wrong dot or lose the folder.
TEST(ArchiveExport, PartNames) {
    const struct {
        const char* path;
        int part;
        const char* want;
    } cases[] = {
        {"D:\\out\\cam.kxa", 2, "D:\\out\\cam_part02.kxa"},
        {"D:\\out\\cam.kxa", 3, "D:\\out\\cam_part03.kxa"},
        {"D:\\my.files\\cam.kxa", 2, "D:\\my.files\\cam_part02.kxa"},
        {"/tmp/a.b/cam.kxa", 12, "/tmp/a.b/cam_part12.kxa"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(CRecArchive::MakePartPath(c.path, c.part), c.want);
    }
}

// Catches a period past the last recording failing, and a table file left
// beside the archive.
TEST(ArchiveExport, PeriodPastTheEndClosesNormally) {
    Source s;
    s.cameras = 1;
    s.blocks = 3;
    ArchiveRun run(s, {0});
    run.job.end = rectest::Time(11, 0, 0);
    EXPECT_EQ(run.Run().kind, ExportNotice::Kind::None);
    EXPECT_EQ(run.OutFiles(), std::vector<std::string>{"cam.kxa"});
    ArchiveReader archive(run.job.path);
    EXPECT_EQ(archive.file->m_nBlocks, 3u);
    EXPECT_EQ(plat::ListFiles(run.store.dir.Sub("out"), ".*").size(), 0u);
}

// Catches cancel leaving parts or the table file behind, and no recording at
// the start time not being reported.
TEST(ArchiveExport, CancelAndNoRecordingLeaveNothing) {
    Source s;
    s.cameras = 1;
    ArchiveRun run(s, {0});
    run.job.partSize = 1;
    run.job.partUnitBytes = 20000;
    run.state.RequestCancel();
    EXPECT_EQ(run.Run().kind, ExportNotice::Kind::None);
    EXPECT_TRUE(run.OutFiles().empty());

    ArchiveRun none(s, {0});
    none.job.start = rectest::Time(12, 0, 0);
    const ExportNotice n = none.Run();
    EXPECT_EQ(n.kind, ExportNotice::Kind::NoRecording);
    EXPECT_EQ(n.start, none.job.start);
    EXPECT_TRUE(none.OutFiles().empty());
}

// Catches a write failure reported as success, or parts written before it and
// the table file left on disk.
TEST(ArchiveExport, WriteFailureLeavesNoPartAndSaysWhy) {
    Source s;
    s.cameras = 2;
    s.blocks = 12;
    s.bigFrom = 9; // small parts first; the first big block breaks the size limit
    ArchiveRun run(s, {0, 1});
    run.job.partSize = 1;
    const uint64_t small = Jpeg(320, 240).second.size() + 50;
    const uint64_t big = Jpeg(704, 480).second.size() + 50;
    run.job.partUnitBytes = 6452 + 264 + 4 * small;
    const uint64_t limit = 6452 + 264 + 2 * big - 1;
    ASSERT_LT(run.job.partUnitBytes + 2 * small, limit) << "small parts must fit under the limit";
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        std::signal(SIGXFSZ, SIG_IGN);
        const rlimit rl{limit, limit};
        setrlimit(RLIMIT_FSIZE, &rl);
        const ExportNotice n = run.Run();
        _exit(n.kind == ExportNotice::Kind::TooBig ? 0 : 1);
    }
    int status = 0;
    waitpid(child, &status, 0);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "the size limit is reported as too big";
    EXPECT_TRUE(run.OutFiles().empty());
    EXPECT_EQ(plat::ListFiles(run.store.dir.Sub("out"), ".*").size(), 0u);
}

// Catches sound whose times lie far outside the export (a damaged recording: year 514,
// month 514, or years away) being filled with silence up to them, without bound (23 GB
// in 20 s): the export ends normally and writes about the period's worth.
TEST(ArchiveExport, SoundTimesOutOfRangeFillNothingBeyondThePeriod) {
    const plat::SYSTEMTIME t0 = rectest::Time(10, 0, 0);
    plat::SYSTEMTIME broken = t0;
    broken.wYear = 514;
    broken.wMonth = 514;
    plat::SYSTEMTIME future = t0;
    future.wYear = 2090;
    plat::SYSTEMTIME past = t0;
    past.wYear = 1990;
    const struct {
        const char* what;
        plat::SYSTEMTIME soundTime;
        plat::SYSTEMTIME blockTime; // of blocks 1 on
        ExportNotice::Kind result;
    } cases[] = {
        {"sound in year 514, month 514", broken, t0, ExportNotice::Kind::None},
        {"sound 66 years ahead", future, t0, ExportNotice::Kind::None},
        {"sound 34 years back", past, t0, ExportNotice::Kind::None},
        // The file's period ends before it starts: nothing is found to export.
        {"blocks in year 514 too", broken, broken, ExportNotice::Kind::NoRecording},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        CRecFileBuilder b;
        b.Header().cameraCount = 1;
        b.SoundInfo().rate = 8000;
        b.SoundInfo().bits = 8;
        const auto [format, data] = Jpeg(320, 240);
        for (int i = 0; i < 5; ++i) {
            tagRECTABLEENTRY540 e;
            e.time = i == 0 ? t0 : (c.blockTime.wYear == t0.wYear ? SystemTimeAddMs(t0, i * 1000.0) : c.blockTime);
            e.frameOffset[0] = b.AddFrame(0, format, data, i == 0);
            e.flags[0] = kRecFlagPicture | kRecFlagKey | (i == 0 ? kRecFlagFirstOfRun : 0);
            b.AddSound(0, std::vector<uint8_t>(8000, 0x90), c.soundTime);
            b.AddBlock(e);
        }
        Store store;
        CRecording* recording = store.AddFile("00000001.kxr", b.Finish());
        ExportArchiveJob job;
        job.path = store.dir.Sub("out/cam.kxa");
        plat::CreateDirectories(store.dir.Sub("out"));
        job.start = t0;
        job.end = SystemTimeAddMs(t0, 4000.0);
        job.selection[0] = true;
        job.codec = kMjpg;
        job.sound = true;
        // The old fault filled the disk: here it meets a 64 MiB limit in a child instead.
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            std::signal(SIGXFSZ, SIG_IGN);
            const rlimit rl{64u << 20, 64u << 20};
            setrlimit(RLIMIT_FSIZE, &rl);
            CExportState state;
            CRecExtract reader(recording, store.manager);
            const ExportNotice n = ExportArchive(reader, job, state);
            _exit(n.kind == c.result ? 0 : 1);
        }
        int status = 0;
        waitpid(child, &status, 0);
        ASSERT_TRUE(WIFEXITED(status));
        ASSERT_EQ(WEXITSTATUS(status), 0) << "the export ends as expected";
        if (c.result != ExportNotice::Kind::None) {
            EXPECT_FALSE(plat::FileExists(job.path));
            continue;
        }
        // Five pictures and at most the period's few seconds of sound.
        EXPECT_LT(std::filesystem::file_size(job.path), 5 * data.size() + 6 * 8000 + 64 * 1024);
        ArchiveReader archive(job.path);
        EXPECT_EQ(archive.file->m_nBlocks, 5u);
    }
}
