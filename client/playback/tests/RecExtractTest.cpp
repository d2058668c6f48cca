#include "client/playback/RecExtract.h"
#include "client/playback/tests/RecExtractTestStore.h"
#include "client/recording/RecBytes.h"
#include "client/recording/RecManager.h"
#include "client/recording/tests/RecTestFixture.h"
#include "client/video/BmpLock.h"
#include "client/video/CameraFrame.h"
#include "client/video/Compress.h"

#include <gtest/gtest.h>

#include <mutex>

using namespace rectest;
using namespace extracttest;

// Catches remainders not carried over file and recording boundaries, moves past either end,
// and second steps that stop on the wrong block.
TEST(RecExtract, MovePositionTable) {
    Store st;
    CRecording* r1 = st.Add(At(0, 0), {10, 10});
    CRecording* r2 = st.Add(At(1, 0), {10});
    CRecExtract reader(nullptr, st.manager);
    struct Case {
        CPlayPosition from;
        int blocks, seconds;
        bool moved;
        CPlayPosition to;
    };
    const Case cases[] = {
        {Pos(r1, 0, 8), 5, 0, true, Pos(r1, 1, 3)},  {Pos(r1, 1, 3), 100, 0, true, Pos(r2, 0, 9)},
        {Pos(r1, 1, 2), -5, 0, true, Pos(r1, 0, 7)}, {Pos(r1, 1, 8), 5, 0, true, Pos(r2, 0, 3)},
        {Pos(r2, 0, 2), -5, 0, true, Pos(r1, 1, 7)}, {Pos(r1, 0, 3), -100, 0, true, Pos(r1, 0, 0)},
        {Pos(r2, 0, 9), 1, 0, false, Pos(r2, 0, 9)}, {Pos(r1, 0, 0), -1, 0, false, Pos(r1, 0, 0)},
        {Pos(r1, 0, 4), 0, 0, false, Pos(r1, 0, 4)}, {Pos(r1, 0, 8), 0, 3, true, Pos(r1, 1, 1)},
        {Pos(r1, 1, 1), 0, -3, true, Pos(r1, 0, 8)}, {Pos(r1, 1, 8), 0, 20, true, Pos(r2, 0, 0)},
        {Pos(r2, 0, 8), 0, 60, true, Pos(r2, 0, 9)},
    };
    int i = 0;
    for (const Case& c : cases) {
        CPlayPosition p = c.from;
        EXPECT_EQ(reader.MovePosition(p, c.blocks, c.seconds), c.moved) << "case " << i;
        EXPECT_TRUE(p == c.to) << "case " << i << " block " << p.GetBlock();
        ++i;
    }
    // An invalid position goes to the first block.
    CPlayPosition none;
    EXPECT_TRUE(reader.MovePosition(none, 5, 0));
    EXPECT_TRUE(none == Pos(r1, 0, 0));
}

// Catches the bound reader's same-second rule going too far, and a bound reader that moves
// into other recordings.
TEST(RecExtract, BoundModeFindAndRecordings) {
    Store st;
    CRecording* r1 = st.Add(At(0, 0, 500), {10});
    CRecording* r2 = st.Add(At(1, 0), {10});
    CRecExtract bound(r1, st.manager);
    CPlayPosition p;
    EXPECT_TRUE(bound.FindPosition(At(0, 0, 200), p));
    EXPECT_TRUE(p == Pos(r1, 0, 0));
    EXPECT_FALSE(bound.FindPosition(At(59, 58, 500), p));
    EXPECT_FALSE(bound.FindPosition(At(1, 0), p)); // another recording's time
    CPlayPosition q = Pos(r1, 0, 4);
    EXPECT_TRUE(bound.GetNextRecordingPosition(q, r1));
    EXPECT_TRUE(q == Pos(r1, 0, 4));
    EXPECT_FALSE(bound.MovePosition(q = Pos(r1, 0, 9), 1, 0));

    CRecExtract all(nullptr, st.manager);
    CPlayPosition n;
    std::lock_guard guard(st.manager.GetLock());
    EXPECT_TRUE(all.GetNextRecordingPosition(n, r1));
    EXPECT_TRUE(n == Pos(r2, 0, 0));
    std::vector<tagRecFileInfo> files;
    all.GetFileList(files);
    EXPECT_EQ(files.size(), 2u);
}

// Catches a time in the same second as a recording's first or last block that finds the
// recording but no position: both readers must land on that block.
TEST(RecExtract, SameSecondAsAnEdgeFindsTheEdgeBlock) {
    Store st;
    CRecording* r1 = st.Add(At(0, 0, 500), {10});
    CRecExtract bound(r1, st.manager);
    CRecExtract all(nullptr, st.manager);
    const struct {
        plat::SYSTEMTIME t;
        int block;
    } cases[] = {{At(0, 0, 200), 0}, {At(0, 9, 800), 9}, {At(0, 9, 500), 9}, {At(0, 4, 600), 5}};
    for (const auto& c : cases) {
        for (CRecExtract* reader : {&bound, &all}) {
            CPlayPosition p;
            EXPECT_TRUE(reader->FindPosition(c.t, p)) << c.t.wSecond << "." << c.t.wMilliseconds;
            EXPECT_TRUE(p == Pos(r1, 0, c.block)) << c.t.wSecond << "." << c.t.wMilliseconds;
        }
    }
}

// Catches old layouts read with the wrong sizes: narrower headers must widen, files below
// 510 give times but no pictures, and an invalid entry time falls back one entry.
TEST(RecExtract, OldVersionsAndInvalidTimes) {
    Store st;
    CRecording* v600 = st.Add(At(0, 0), {5}, 600);
    CRecording* v450 = st.Add(At(2, 0), {5}, 450);
    CRecExtract r600(v600, st.manager);
    EXPECT_STREQ(r600.GetCameraName(0), "Gate");
    EXPECT_STREQ(r600.GetCameraName(40), "");
    EXPECT_EQ(r600.GetCameraCount(), 1);
    tagRECTABLEENTRY540 e;
    ASSERT_TRUE(r600.ReadRecordEntry(2, e));
    EXPECT_NE(e.frameOffset[0], 0u);
    EXPECT_EQ(e.time, At(0, 2));
    CPlayPosition p;

    CRecExtract r450(v450, st.manager);
    p = Pos(v450, 0, 2);
    EXPECT_TRUE(r450.GetFrame(0, p, false, nullptr).empty());
    plat::SYSTEMTIME t{};
    EXPECT_TRUE(r450.GetPositionTime(t, v450, v450->GetFile(0), 2));
    EXPECT_EQ(t, At(2, 2));
    EXPECT_FALSE(r450.HasSound(0));

    // A 640 file whose entry 3 has a broken time.
    CRecFileBuilder b;
    b.Header().cameraCount = 1;
    const std::vector<uint8_t> fmt(40, 1), data(10, 2);
    for (int i = 0; i < 5; ++i) {
        tagRECTABLEENTRY540 e;
        e.time = At(5, i);
        if (i == 3) {
            e.time.wMonth = 13;
        }
        e.frameOffset[0] = b.AddFrame(0, fmt, data);
        e.flags[0] = kRecFlagPicture;
        b.AddBlock(e);
    }
    CRecording* broken = st.AddFile("00000001.kxr", b.Finish());
    CRecExtract rb(broken, st.manager);
    ASSERT_TRUE(rb.OpenFile(broken, broken->GetFile(0)));
    ASSERT_TRUE(rb.ReadRecordEntry(3, e));
    EXPECT_EQ(e.time, At(5, 2));
    EXPECT_FALSE(rb.ReadRecordEntry(5, e)); // past the table
}

// Catches a record whose data length disagrees with its format being exported as is, and a
// decoder kept across a change of picture size.
TEST(RecExtract, FrameFormatsAndDecoderChange) {
    Store st;
    auto [fmtBig, big] = Jpeg(64, 48);
    auto [fmtSmall, small] = Jpeg(32, 24);
    std::vector<uint8_t> fmtWrong = fmtBig;
    plat::StoreU32(fmtWrong.data() + 20, static_cast<uint32_t>(big.size() + 5));
    CRecFileBuilder b;
    b.Header().cameraCount = 1;
    const std::vector<std::pair<std::vector<uint8_t>*, std::vector<uint8_t>*>> frames = {
        {&fmtBig, &big}, {&fmtWrong, &big}, {&fmtSmall, &small}};
    int i = 0;
    for (auto [f, d] : frames) {
        tagRECTABLEENTRY540 e;
        e.time = At(0, i++);
        e.frameOffset[0] = b.AddFrame(0, *f, *d);
        e.flags[0] = kRecFlagPicture | kRecFlagKey;
        b.AddBlock(e);
    }
    CRecording* r = st.AddFile("00000001.kxr", b.Finish());
    CRecExtract reader(r, st.manager);

    tagCameraFrame ok, wrong;
    reader.GetCompressedFrame(0, Pos(r, 0, 0), ok);
    ASSERT_NE(ok.pCompressed, nullptr);
    EXPECT_EQ(ok.dwFlags, kRecFlagPicture | kRecFlagKey);
    reader.GetCompressedFrame(0, Pos(r, 0, 1), wrong);
    EXPECT_EQ(wrong.pCompressed, nullptr);
    EXPECT_EQ(wrong.dwFlags, 0u);

    const int widths[] = {64, 64, 32};
    for (int block = 0; block < 3; ++block) {
        CPlayPosition p = Pos(r, 0, block);
        const std::vector<uint8_t> dib = reader.GetFrame(0, p, true);
        ASSERT_GT(dib.size(), 40u) << block;
        const BITMAPINFOHEADER h = ReadBitmapInfoHeaderLE(std::span<const uint8_t, 40>(dib.data(), 40));
        EXPECT_EQ(h.biWidth, widths[block]);
        EXPECT_EQ(h.biHeight, widths[block] * 3 / 4);
        EXPECT_EQ(dib.size(), 40u + static_cast<size_t>(h.biWidth * h.biHeight * 3));
    }
}

// Catches sound that stops at the end of a file although the next file's lead-in holds it,
// reads beyond the lead-in, or ignores the rate of the file.
TEST(RecExtract, SoundAcrossFileBoundary) {
    Store st;
    CRecording* r = AddSoundRecording(st, "snd", 8000, 8);
    CRecExtract reader(nullptr, st.manager);
    std::vector<uint8_t> buf(20000);
    // 1 s after the first entry at 8000 bytes a second: stream byte 8000 = record 2.
    uint32_t length = 100;
    ASSERT_TRUE(reader.GetSoundRange(0, Pos(r, 0, 1), buf.data(), length, At(0, 1)));
    EXPECT_EQ(length, 100u);
    EXPECT_EQ(buf[0], 2);
    // Before the first entry: from stream position 0.
    length = 10;
    ASSERT_TRUE(reader.GetSoundRange(0, Pos(r, 0, 0), buf.data(), length, Time(9, 59, 0)));
    EXPECT_EQ(buf[0], 0);
    // Past the open file's 40000 bytes: the next file's lead-in, 4000 bytes at most.
    length = 20000;
    ASSERT_TRUE(reader.GetSoundRange(0, Pos(r, 0, 4), buf.data(), length, At(0, 5)));
    EXPECT_EQ(length, 4000u);
    EXPECT_EQ(buf[0], 100);
    length = 20000;
    EXPECT_FALSE(reader.GetSoundRange(0, Pos(r, 0, 4), buf.data(), length, At(0, 6)));
    // GetSoundAt: from block 4 of the open file on, to the end of its stream.
    plat::SYSTEMTIME t{};
    length = 20000;
    ASSERT_TRUE(reader.GetSoundAt(0, 4, buf.data(), length, t));
    EXPECT_EQ(t, At(0, 4));
    EXPECT_EQ(length, 8000u);
    EXPECT_EQ(buf[0], 8);
    EXPECT_EQ(buf[7999], 9);
    EXPECT_EQ(reader.GetSampleRate(), 8000u);
    EXPECT_EQ(reader.GetBitsPerSample(), 8u);
}

// Catches a reader that keeps a removed recording's file open.
TEST(RecExtract, ClosesWhatTheManagerRemoves) {
    Store st;
    CRecording* r = st.Add(At(0, 0), {5});
    st.Add(At(1, 0), {5});
    CRecExtract reader(nullptr, st.manager);
    const std::string path = r->GetFile(0)->m_strPath;
    auto openCount = [&] {
        int n = 0;
        for (const auto& fd : std::filesystem::directory_iterator("/proc/self/fd")) {
            std::error_code ec;
            n += std::filesystem::read_symlink(fd.path(), ec).string().rfind(path, 0) == 0 ? 1 : 0;
        }
        return n;
    };
    ASSERT_EQ(reader.GetCodecTag(r, r->GetFile(0)), MakeFourCC('m', 'j', 'p', 'g'));
    EXPECT_EQ(openCount(), 1);
    std::lock_guard guard(st.manager.GetLock());
    st.manager.RemoveRecording(r, false);
    EXPECT_EQ(openCount(), 0);
    // The reader dropped the file: a new position opens the remaining recording.
    EXPECT_EQ(reader.GetCameraCount(), 1);
}

// Catches motion read without checking the record's kind, channel and count against the file,
// and merging when the caller did not ask for it.
TEST(RecExtract, MotionRecords) {
    Store st;
    CRecFileBuilder b;
    b.Header().cameraCount = 2;
    const CRecFileBuilder::Rect rects[] = {{10, 10, 20, 20}, {22, 10, 30, 20}, {200, 200, 210, 210}};
    for (int i = 0; i < 4; ++i) {
        tagRECTABLEENTRY540 e;
        e.time = At(0, i);
        if (i == 0) {
            e.motionOffset[1] = b.AddMotion(1, rects);
            e.flags[1] = kRecFlagMotion;
        } else if (i == 1) {
            e.motionOffset[0] = b.AddMotion(1, rects); // another channel's record
            e.flags[0] = kRecFlagMotion;
        } else if (i == 2) {
            // A count whose rectangles would run far past the end of the file.
            const uint64_t at = b.AddMotion(0, std::span<const CRecFileBuilder::Rect>(rects, 1));
            e.motionOffset[0] = at;
            e.flags[0] = kRecFlagMotion;
        }
        b.AddBlock(e);
    }
    std::vector<uint8_t> bytes = b.Finish();
    // Patch the third record's count to 100 million.
    CRecMemorySource src(bytes);
    RecFileLayout l;
    ASSERT_EQ(ReadRecFileLayout(src, l), RecReadResult::Ok);
    tagRECTABLEENTRY540 third;
    ASSERT_TRUE(ReadRecTableEntry(src, l, 2, third));
    plat::StoreU32(bytes.data() + third.motionOffset[0] + 2, 100000000);
    CRecording* r = st.AddFile("00000001.kxr", bytes);
    CRecExtract reader(r, st.manager);

    std::vector<uint8_t> data;
    EXPECT_EQ(reader.GetMotionData(1, Pos(r, 0, 0), data), 4u + 3 * 16);
    EXPECT_EQ(plat::LoadU32(data.data()), 3u);
    std::vector<CRect> out;
    reader.GetMotionRects(1, Pos(r, 0, 0), out, 0);
    EXPECT_EQ(out.size(), 3u);
    reader.GetMotionRects(1, Pos(r, 0, 0), out, 1);
    EXPECT_EQ(out.size(), 2u); // the two touching ones merged
    EXPECT_EQ(reader.GetMotionData(0, Pos(r, 0, 1), data), 0u);
    EXPECT_EQ(reader.GetMotionData(0, Pos(r, 0, 2), data), 0u);
    EXPECT_EQ(reader.GetMotionData(0, Pos(r, 0, 3), data), 0u);
}
