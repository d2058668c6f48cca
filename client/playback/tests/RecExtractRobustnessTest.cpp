// The reader against recordings that disappear under it and files that lie.
#include "client/playback/tests/RecExtractTestStore.h"
#include "client/video/CameraFrame.h"

#include <gtest/gtest.h>

#include <thread>

using namespace rectest;
using namespace extracttest;

namespace {

// A file of `blocks` blocks with one real 64 x 48 picture each, whose format
// says width x height.
std::vector<uint8_t> FileWithFormat(int32_t width, int32_t height, int blocks = 3) {
    auto [format, data] = Jpeg(64, 48);
    plat::StoreU32(format.data() + 4, static_cast<uint32_t>(width));
    plat::StoreU32(format.data() + 8, static_cast<uint32_t>(height));
    CRecFileBuilder b;
    b.Header().cameraCount = 1;
    for (int i = 0; i < blocks; ++i) {
        tagRECTABLEENTRY540 e;
        e.time = At(0, i);
        e.frameOffset[0] = b.AddFrame(0, format, data);
        e.flags[0] = kRecFlagPicture | kRecFlagKey | kRecFlagFirstOfRun;
        b.AddBlock(e);
    }
    return b.Finish();
}

// A closed file header that claims no blocks at all.
std::vector<uint8_t> ClosedWithoutBlocks(plat::SYSTEMTIME t) {
    RecFileHeader h;
    h.cameraCount = 1;
    h.closed = 1;
    h.blockCount = 0;
    h.start = h.end = t;
    std::vector<uint8_t> bytes = EncodeRecHeader(h, 640);
    const std::vector<uint8_t> info = EncodeRecSoundInfo({}, 640);
    bytes.insert(bytes.end(), info.begin(), info.end());
    return bytes;
}

} // namespace

// Catches a bound reader that keeps following its recording after the manager freed it
// (a use after free under the sanitizer; a stale camera count and frames otherwise).
TEST(RecExtractRobustness, BoundReaderOutlivesItsRecording) {
    Store st;
    CRecording* r1 = st.AddFile("00000001.kxr", FileWithFormat(64, 48, 5));
    CRecording* r2 = st.Add(At(1, 0), {5});
    CRecExtract bound(r1, st.manager);
    CPlayPosition p = Pos(r1, 0, 2);
    ASSERT_EQ(bound.GetCameraCount(), 1);
    ASSERT_FALSE(bound.GetFrame(0, p, false).empty());
    {
        std::lock_guard guard(st.manager.GetLock());
        st.manager.RemoveRecording(r1, false);
    }
    EXPECT_FALSE(bound.MovePosition(p, 1, 0));
    EXPECT_TRUE(bound.GetFrame(0, p, false).empty());
    EXPECT_EQ(bound.GetCameraCount(), 0);
    CPlayPosition q;
    EXPECT_FALSE(bound.FindPosition(At(0, 1), q));
    std::vector<tagRecFileInfo> files;
    bound.GetFileList(files);
    EXPECT_TRUE(files.empty());

    // A rescan frees every recording too; the reader then serves nothing, and
    // a reader bound to a recording that stays keeps working.
    CRecExtract other(r2, st.manager);
    CPlayPosition o = Pos(r2, 0, 0);
    EXPECT_TRUE(other.MovePosition(o, 1, 0));
    st.manager.ClearAll();
    EXPECT_FALSE(other.MovePosition(o, 1, 0));
    EXPECT_EQ(other.GetCameraCount(), 0);
}

// Catches a frame format whose size is zero, negative or huge reaching the decoder, where
// the output size wraps round to gigabytes (or std::bad_alloc escapes GetFrame).
TEST(RecExtractRobustness, FrameSizesWithoutAPictureAreRefused) {
    const struct {
        int32_t width, height;
    } cases[] = {{64, -16}, {64, 0}, {64, -2147483647}, {0, 48}, {-64, 48}, {100000, 48}, {64, 100000}};
    for (const auto& c : cases) {
        Store st;
        CRecording* r = st.AddFile("00000001.kxr", FileWithFormat(c.width, c.height));
        CRecExtract reader(r, st.manager);
        CPlayPosition p = Pos(r, 0, 1);
        EXPECT_TRUE(reader.GetFrame(0, p, false).empty()) << c.width << " x " << c.height;
        std::vector<uint8_t> format;
        EXPECT_TRUE(reader.GetFrame(0, p, false, &format).empty()) << c.width << " x " << c.height;
    }
    // The same picture with its true size still decodes.
    Store st;
    CRecording* r = st.AddFile("00000001.kxr", FileWithFormat(64, 48));
    CRecExtract reader(r, st.manager);
    CPlayPosition p = Pos(r, 0, 1);
    EXPECT_EQ(reader.GetFrame(0, p, false).size(), 40u + 64 * 48 * 3);
}

// Catches a camera count above 64 taken from the file as is: callers index 64 channels.
TEST(RecExtractRobustness, CameraCountIsClampedToTheChannels) {
    Store st;
    CRecFileBuilder b;
    b.Header().cameraCount = 200;
    for (int i = 0; i < 3; ++i) {
        tagRECTABLEENTRY540 e;
        e.time = At(0, i);
        b.AddBlock(e);
    }
    CRecording* r = st.AddFile("00000001.kxr", b.Finish());
    CRecExtract reader(r, st.manager);
    EXPECT_EQ(reader.GetCameraCount(), kRecMaxChannels);
}

// Catches a closed file without blocks being listed, and stepping that restarts at the first
// recording when it meets such a file, so that stepping forward never ends.
TEST(RecExtractRobustness, FilesWithoutBlocksAreSkippedAndSteppingEnds) {
    Store st;
    const std::string folder = st.dir.Sub("scan");
    std::filesystem::create_directories(folder);
    WriteBytes(folder + "/00000001.kxr", MakeFile(640, 5, At(0, 0)));
    WriteBytes(folder + "/00000002.kxr", ClosedWithoutBlocks(At(0, 5)));
    WriteBytes(folder + "/00000003.kxr", MakeFile(640, 5, At(0, 10)));
    CRecording scanned(folder);
    scanned.ScanFiles();
    EXPECT_EQ(scanned.GetFileCount(), 2);

    // The same file as an index may list it: the reader steps past it.
    auto r = std::make_unique<CRecording>(folder);
    for (const char* name : {"00000001.kxr", "00000002.kxr", "00000003.kxr"}) {
        auto f = std::make_unique<CRecFile>(folder + "/" + name);
        f->ReadHeader();
        f->m_pStart = f->m_pStart.value_or(At(0, 5));
        f->m_pEnd = f->m_pEnd.value_or(At(0, 5));
        r->AddFile(std::move(f));
    }
    CRecording* rec;
    {
        std::lock_guard guard(st.manager.GetLock());
        rec = st.manager.InsertRecording(std::move(r));
    }
    ASSERT_EQ(rec->GetFileCount(), 3);
    ASSERT_EQ(rec->GetFile(1)->m_nBlocks, 0u);
    for (CRecExtract* reader : {new CRecExtract(nullptr, st.manager), new CRecExtract(rec, st.manager)}) {
        std::unique_ptr<CRecExtract> owned(reader);
        CPlayPosition p = Pos(rec, 0, 0);
        int steps = 0;
        while (reader->MovePosition(p, 1, 0) && steps < 100) {
            ++steps;
        }
        EXPECT_EQ(steps, 9);
        EXPECT_TRUE(p == Pos(rec, 2, 4));
        steps = 0;
        while (reader->MovePosition(p, -1, 0) && steps < 100) {
            ++steps;
        }
        EXPECT_EQ(steps, 9);
        EXPECT_TRUE(p == Pos(rec, 0, 0));
        // Moving by seconds over the empty file.
        EXPECT_TRUE(reader->MovePosition(p, 0, 7));
        EXPECT_TRUE(p == Pos(rec, 2, 0));
    }
}

// Catches sound files of versions below 501 giving no sound: the companion is channel 0's.
TEST(RecExtractRobustness, CompanionSoundOfOldFiles) {
    Store st;
    {
        // Version 450: the companion is channel 0's stream from the file's start.
        CRecording* old = st.Add(At(0, 0), {5}, 450);
        std::vector<uint8_t> pcm(40000);
        for (size_t i = 0; i < pcm.size(); ++i) {
            pcm[i] = static_cast<uint8_t>(i / 8000);
        }
        WriteBytes(old->m_strFolder + "/00000001.kxs", pcm);
        CRecExtract reader(old, st.manager);
        ASSERT_TRUE(reader.OpenFile(old, old->GetFile(0)));
        EXPECT_TRUE(reader.HasSound(0));
        EXPECT_FALSE(reader.HasSound(1));
        std::vector<uint8_t> buf(20000);
        uint32_t length = 100;
        plat::SYSTEMTIME t{};
        ASSERT_TRUE(reader.GetSoundAt(0, 2, buf.data(), length, t));
        EXPECT_EQ(length, 100u);
        EXPECT_EQ(buf[0], 2);
    }
}

// Catches a next file that stores no rate or width falling to a lead-in of 0 bytes.
TEST(RecExtractRobustness, NextFileWithoutRateUsesTheDefault) {
    Store st;
    {
        // Two files that store rate 0 and 8 bits 0: 8000 Hz 8-bit, also for the lead-in.
        CRecording* r = AddSoundRecording(st, "norate", 0, 0);
        CRecExtract reader(r, st.manager);
        std::vector<uint8_t> buf(20000);
        uint32_t length = 20000;
        ASSERT_TRUE(reader.GetSoundRange(0, Pos(r, 0, 4), buf.data(), length, At(0, 5)));
        EXPECT_EQ(length, 4000u);
        EXPECT_EQ(buf[0], 100);
        EXPECT_EQ(reader.GetBytesPerSecond(), 8000u);
    }
}

// Catches a sound offset near 2^64 wrapping round to the header's bytes.
TEST(RecExtractRobustness, SoundOffsetNearTheTopFails) {
    Store st;
    {
        CRecFileBuilder b;
        b.Header().cameraCount = 1;
        b.AddSoundEntry(0, {~uint64_t{0} - 1, 100, At(0, 0)});
        for (int blk = 0; blk < 3; ++blk) {
            tagRECTABLEENTRY540 e;
            e.time = At(0, blk);
            b.AddBlock(e);
        }
        CRecording* r = st.AddFile("00000001.kxr", b.Finish());
        CRecExtract reader(r, st.manager);
        std::vector<uint8_t> buf(100, 0xEE);
        uint32_t length = 100;
        EXPECT_FALSE(reader.GetSoundRange(0, Pos(r, 0, 0), buf.data(), length, At(0, 0)));
        EXPECT_EQ(buf[0], 0xEE); // no header bytes
    }
}

// Catches GetCompressedFrame marking the picture as new (the export's judgement) while it only
// hands over ownership, and a record that leaks or double-frees the bytes it was given.
TEST(RecExtractRobustness, CompressedFrameHandsOverOwnershipOnly) {
    Store st;
    CRecording* r = st.AddFile("00000001.kxr", FileWithFormat(64, 48));
    CRecExtract reader(r, st.manager);
    tagCameraFrame frame;
    reader.GetCompressedFrame(0, Pos(r, 0, 0), frame);
    ASSERT_NE(frame.pCompressed, nullptr);
    EXPECT_FALSE(frame.bNewFrame);
    EXPECT_TRUE(frame.bOwnsCompressed);
    reader.GetCompressedFrame(0, Pos(r, 0, 1), frame); // frees the first copy
    EXPECT_TRUE(frame.bOwnsCompressed);

    const CPlayPosition p = Pos(r, 0, 2);
    EXPECT_EQ(p.GetRecordingId(), r->GetId());
    EXPECT_EQ(p.GetFileId(), r->GetFile(0)->GetId());
}

// Catches sound-format getters and the file-switched flag read without the lock while another
// thread switches files (a data race the thread sanitizer reports).
TEST(RecExtractRobustness, SoundFormatAndSwitchFlagFromOtherThreads) {
    Store st;
    CRecording* r = st.Add(At(0, 0), {3, 3, 3});
    CRecExtract reader(nullptr, st.manager);
    std::atomic<bool> done{false};
    std::thread other([&] {
        while (!done) {
            EXPECT_EQ(reader.GetBytesPerSecond(), 8000u);
            reader.HasSound(0);
            reader.m_bFileSwitched = false;
        }
    });
    for (int i = 0; i < 200; ++i) {
        CPlayPosition p = Pos(r, i % 3, 0);
        reader.GetFrame(0, p, false);
    }
    done = true;
    other.join();
}

// Catches motion rectangles at the ends of the integer range overflowing when they are grown
// and merged (undefined behaviour the sanitizer reports).
TEST(RecExtractRobustness, WildMotionRectanglesMergeSafely) {
    Store st;
    CRecFileBuilder b;
    b.Header().cameraCount = 1;
    const CRecFileBuilder::Rect rects[] = {
        {INT32_MIN, INT32_MIN, INT32_MAX, INT32_MAX}, {0, 0, 10, 10}, {12, 0, 20, 10}};
    for (int i = 0; i < 3; ++i) {
        tagRECTABLEENTRY540 e;
        e.time = At(0, i);
        e.motionOffset[0] = b.AddMotion(0, rects);
        e.flags[0] = kRecFlagMotion;
        b.AddBlock(e);
    }
    CRecording* r = st.AddFile("00000001.kxr", b.Finish());
    CRecExtract reader(r, st.manager);
    std::vector<CRect> out;
    reader.GetMotionRects(0, Pos(r, 0, 1), out, 1);
    ASSERT_FALSE(out.empty());
    EXPECT_LT(out[0].left, 0);
    EXPECT_GT(out[0].right, 320);
}
