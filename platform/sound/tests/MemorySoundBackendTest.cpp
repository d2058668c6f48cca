/*
 * Drives wave devices on an in-memory backend whose time moves only when a test calls AdvanceMs,
 * so playing and recording can be checked to the millisecond without waiting. The fixture puts a
 * fresh backend in place for each test, and devices are then opened through the ordinary static
 * Open functions. Returned blocks land in the collector, while Played and FeedCapture reach the
 * sound itself. Blocks are declared after the device in these tests, so a test that queues them
 * must get them back before it ends.
 */
#include "platform/sound/MemorySoundBackend.h"
#include "platform/sound/AppMute.h"
#include "platform/sound/WaveIn.h"
#include "platform/sound/WaveOut.h"
#include "platform/sound/tests/BlockCollector.h"

#include <gtest/gtest.h>

#include <memory>
#include <numeric>

using namespace plat;

namespace {

// 8000 samples of 2 bytes make 16000 bytes a second, or 16 bytes a millisecond; the block sizes
// below follow from this.
const WAVEFORMATEX kPcm8k16 = MakePcmFormat(8000, 16);

// Values wrap after 255, so 800 bytes run through the range a little over three times. Different
// starts let a test tell blocks apart.
std::vector<uint8_t> Ramp(size_t n, uint8_t start) {
    std::vector<uint8_t> v(n);
    std::iota(v.begin(), v.end(), start);
    return v;
}

class MemoryBackendTest : public ::testing::Test {
protected:
    std::shared_ptr<MemorySoundBackend> backend = std::make_shared<MemorySoundBackend>();
    // Must follow backend, since members are initialised in the order they are declared.
    ScopedSoundBackend scope{backend};
    BlockCollector collector;
};

} // namespace

// Catches a device that returns blocks before their time, out of order, or plays other bytes than written.
TEST_F(MemoryBackendTest, WaveOutPlaysBlocksInOrderAsTheClockMoves) {
    std::unique_ptr<WaveOut> out;
    ASSERT_EQ(WaveOut::Open(0, kPcm8k16, collector.Callback(), out), MMSYSERR_NOERROR);
    TestBlock a(Ramp(800, 0)), b(Ramp(800, 50)); // 50 ms each
    for (TestBlock* t : {&a, &b}) {
        ASSERT_EQ(out->PrepareHeader(t->header), MMSYSERR_NOERROR);
        ASSERT_EQ(out->Write(t->header), MMSYSERR_NOERROR);
    }
    // One millisecond short of the first block's end: 49 * 16 = 784 of its 800 bytes.
    backend->AdvanceMs(49);
    EXPECT_EQ(collector.Count(), 0u);
    // The refusal leaves the header prepared and queued, so the block still plays to its end
    // below.
    EXPECT_EQ(out->UnprepareHeader(a.header), WAVERR_STILLPLAYING);
    backend->AdvanceMs(1);
    ASSERT_EQ(collector.Count(), 1u);
    EXPECT_EQ(collector.Headers()[0], &a.header);
    EXPECT_TRUE(a.header.dwFlags & WHDR_DONE);
    EXPECT_FALSE(a.header.dwFlags & WHDR_INQUEUE);
    // Goes 50 ms past the end of the second block, which must still come back just once.
    backend->AdvanceMs(100);
    ASSERT_EQ(collector.Count(), 2u);
    EXPECT_EQ(collector.Headers()[1], &b.header);
    EXPECT_EQ(collector.Messages()[1], MM_WOM_DONE);

    // Played holds the bytes of both blocks end to end, with nothing added for the 50 ms after the
    // queue ran dry.
    std::vector<uint8_t> expected = a.data;
    expected.insert(expected.end(), b.data.begin(), b.data.end());
    EXPECT_EQ(backend->Played(0), expected);
}

// Catches Reset/Close losing blocks (their owners would never free them) or calling back after Close.
TEST_F(MemoryBackendTest, ResetAndCloseReturnEveryQueuedBlockUnplayed) {
    std::unique_ptr<WaveOut> out;
    ASSERT_EQ(WaveOut::Open(WAVE_MAPPER, kPcm8k16, collector.Callback(), out), MMSYSERR_NOERROR);
    TestBlock a(Ramp(1600, 0)), b(Ramp(1600, 1)), c(Ramp(1600, 2));
    for (TestBlock* t : {&a, &b}) {
        out->PrepareHeader(t->header);
        out->Write(t->header);
    }
    EXPECT_EQ(out->Reset(), MMSYSERR_NOERROR);
    EXPECT_EQ(collector.Count(), 2u);
    // Reset leaves the device open, so it can take a new block straight away; this one is there
    // for Close to return.
    out->PrepareHeader(c.header);
    out->Write(c.header);
    out->Close();
    EXPECT_EQ(collector.Count(), 3u);
    // The block came back prepared and not queued, so the header checks let it through and the
    // error comes from the closed device itself.
    EXPECT_EQ(out->Write(c.header), MMSYSERR_INVALHANDLE);
    backend->AdvanceMs(1000);
    EXPECT_EQ(collector.Count(), 3u);
    // The clock did not move while blocks were queued, so none of their bytes were played.
    EXPECT_TRUE(backend->Played(0).empty());
    EXPECT_EQ(backend->OpenWaveOutCount(), 0);
}

// Catches writes of unprepared blocks being accepted.
TEST_F(MemoryBackendTest, WriteNeedsAPreparedBlock) {
    std::unique_ptr<WaveOut> out;
    ASSERT_EQ(WaveOut::Open(0, kPcm8k16, collector.Callback(), out), MMSYSERR_NOERROR);
    TestBlock a(Ramp(16, 0));
    // A new header has no flags set, so the write is turned down before the device sees the block.
    EXPECT_EQ(out->Write(a.header), WAVERR_UNPREPARED);
    EXPECT_EQ(backend->QueuedWaveOutBlocks(), 0u);
}

// Catches the program's mute not reaching what the device plays.
TEST_F(MemoryBackendTest, AppMutePlaysSilence) {
    std::unique_ptr<WaveOut> out;
    ASSERT_EQ(WaveOut::Open(0, MakePcmFormat(8000, 8), collector.Callback(), out), MMSYSERR_NOERROR);
    TestBlock a(std::vector<uint8_t>(80, 0x10));
    out->PrepareHeader(a.header);
    out->Write(a.header);
    // Set after the write: the mute has to act when the bytes are played, not when they are
    // queued.
    SetAppMute(true);
    backend->AdvanceMs(10);
    // The mute belongs to the program and not to this backend, so it would carry over into later
    // tests.
    SetAppMute(false);
    // 80 bytes at 8000 a second last exactly the 10 ms advanced. Silence in 8-bit PCM is 0x80, not
    // zero.
    EXPECT_EQ(backend->Played(0), std::vector<uint8_t>(80, 0x80));
}

// Catches capture that mixes up buffer order, loses fed bytes or fills past the feed with garbage.
TEST_F(MemoryBackendTest, WaveInFillsBuffersFromTheFeedThenSilence) {
    std::unique_ptr<WaveIn> in;
    ASSERT_EQ(WaveIn::Open(0, kPcm8k16, collector.Callback(), in), MMSYSERR_NOERROR);
    TestBlock a(std::vector<uint8_t>(1600, 0xEE)), b(std::vector<uint8_t>(1600, 0xEE)); // 100 ms each
    for (TestBlock* t : {&a, &b}) {
        ASSERT_EQ(in->PrepareHeader(t->header), MMSYSERR_NOERROR);
        ASSERT_EQ(in->AddBuffer(t->header), MMSYSERR_NOERROR);
    }
    // 2000 bytes fill the first buffer (1600) and the first 400 bytes of the second, leaving 1200
    // for silence.
    std::vector<uint8_t> fed = Ramp(2000, 7);
    backend->FeedCapture(0, fed);
    backend->AdvanceMs(100); // not started: nothing recorded
    EXPECT_EQ(collector.Count(), 0u);
    ASSERT_EQ(in->Start(), MMSYSERR_NOERROR);
    // Just enough time for both buffers. Sound fed before Start is kept, as the first buffer must
    // begin with the first fed byte.
    backend->AdvanceMs(200);
    ASSERT_EQ(collector.Count(), 2u);
    EXPECT_EQ(collector.Headers()[0], &a.header);
    EXPECT_EQ(collector.Messages()[0], MM_WIM_DATA);
    EXPECT_EQ(a.header.dwBytesRecorded, 1600u);
    EXPECT_TRUE(std::equal(a.data.begin(), a.data.end(), fed.begin()));
    EXPECT_TRUE(std::equal(b.data.begin(), b.data.begin() + 400, fed.begin() + 1600));
    // The 0xEE the buffer began with must be overwritten by zeros, the silence of 16-bit PCM.
    EXPECT_EQ(std::vector<uint8_t>(b.data.begin() + 400, b.data.end()), std::vector<uint8_t>(1200, 0));
}

// Catches Stop keeping a partly filled buffer, or Reset keeping empty ones.
TEST_F(MemoryBackendTest, WaveInStopReturnsThePartialBufferAndResetTheRest) {
    std::unique_ptr<WaveIn> in;
    ASSERT_EQ(WaveIn::Open(0, kPcm8k16, collector.Callback(), in), MMSYSERR_NOERROR);
    TestBlock a(std::vector<uint8_t>(1600)), b(std::vector<uint8_t>(1600));
    for (TestBlock* t : {&a, &b}) {
        in->PrepareHeader(t->header);
        in->AddBuffer(t->header);
    }
    in->Start();
    backend->AdvanceMs(50);
    in->Stop();
    ASSERT_EQ(collector.Count(), 1u);
    // 50 ms * 16 bytes is half of the 1600-byte buffer.
    EXPECT_EQ(collector.BytesRecorded()[0], 800u);
    in->Reset();
    ASSERT_EQ(collector.Count(), 2u);
    EXPECT_EQ(collector.Headers()[1], &b.header);
    // The second buffer was never reached, so it comes back with a count of zero.
    EXPECT_EQ(b.header.dwBytesRecorded, 0u);
}

// Catches formats or device numbers that the device should refuse being accepted.
TEST_F(MemoryBackendTest, OpenRefusesUnknownDevicesAndFormats) {
    std::unique_ptr<WaveOut> out;
    EXPECT_EQ(WaveOut::Open(5, kPcm8k16, {}, out), MMSYSERR_BADDEVICEID);
    EXPECT_EQ(WaveOut::Open(0, MakeGsm610Format(), {}, out), WAVERR_BADFORMAT);
    EXPECT_EQ(WaveOut::Query(0, kPcm8k16), MMSYSERR_NOERROR);
    // Both refused opens must leave the pointer null, so a caller can test it as well as the
    // result code.
    EXPECT_EQ(out, nullptr);
    EXPECT_EQ(WaveIn::GetNumDevs(), 1u);
    EXPECT_EQ(WaveOut::GetDevName(0), "Memory Speakers");
    EXPECT_EQ(WaveOut::GetDevName(1), "");
}
