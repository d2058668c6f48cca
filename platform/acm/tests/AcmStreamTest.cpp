#include "platform/acm/AcmStream.h"
#include "platform/acm/PcmSamples.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <vector>

using namespace plat;

namespace {

std::vector<uint8_t> Tone(double hz, size_t samples, uint16_t bits, double amplitude = 12000) {
    std::vector<uint8_t> bytes(samples * bits / 8);
    for (size_t i = 0; i < samples; ++i) {
        double v = amplitude * std::sin(2 * std::numbers::pi * hz * static_cast<double>(i) / 8000.0);
        WritePcmSample(bytes.data() + i * bits / 8, bits, static_cast<int16_t>(std::lround(v)));
    }
    return bytes;
}

// Strength of one frequency in 8 kHz sound, by a single-bin DFT.
double Strength(const std::vector<uint8_t>& bytes, uint16_t bits, double hz, size_t from) {
    double re = 0;
    double im = 0;
    size_t n = bytes.size() / (bits / 8);
    for (size_t i = from; i < n; ++i) {
        double x = ReadPcmSample(bytes.data() + i * bits / 8, bits);
        double phase = 2 * std::numbers::pi * hz * static_cast<double>(i) / 8000.0;
        re += x * std::cos(phase);
        im -= x * std::sin(phase);
    }
    return std::hypot(re, im) / static_cast<double>(n - from);
}

std::vector<uint8_t> ConvertAll(AcmStream& s, const std::vector<uint8_t>& in, size_t outSize,
                                uint32_t* used = nullptr) {
    std::vector<uint8_t> out(outSize);
    uint32_t srcUsed = 0;
    uint32_t dstUsed = 0;
    EXPECT_EQ(s.Convert(in, out, srcUsed, dstUsed), MMSYSERR_NOERROR);
    out.resize(dstUsed);
    if (used) {
        *used = srcUsed;
    }
    return out;
}

} // namespace

// Catches wrong block framing or sample handling in the GSM path: a tone must come back at its own frequency.
TEST(AcmStreamTest, GsmRoundTripKeepsAToneFrequency) {
    for (uint16_t bits : {uint16_t{16}, uint16_t{8}}) {
        SCOPED_TRACE(bits);
        WAVEFORMATEX pcm = MakePcmFormat(8000, bits);
        std::unique_ptr<AcmStream> encode, decode;
        ASSERT_EQ(AcmStream::Open(pcm, MakeGsm610Format(), encode), MMSYSERR_NOERROR);
        ASSERT_EQ(AcmStream::Open(MakeGsm610Format(), pcm, decode), MMSYSERR_NOERROR);

        std::vector<uint8_t> second = Tone(1000, 8000, bits);
        EXPECT_EQ(encode->DestinationSize(static_cast<uint32_t>(second.size())), 1625u);
        std::vector<uint8_t> gsm = ConvertAll(*encode, second, 1625);
        ASSERT_EQ(gsm.size(), 1625u);
        std::vector<uint8_t> back = ConvertAll(*decode, gsm, second.size());
        ASSERT_EQ(back.size(), second.size());

        // Skip the codec's first blocks while it settles.
        double at1k = Strength(back, bits, 1000, 640);
        EXPECT_GT(at1k, 2000);
        for (double other : {250.0, 500.0, 1500.0, 2000.0, 3000.0}) {
            EXPECT_LT(Strength(back, bits, other, 640) * 10, at1k) << other << " Hz";
        }
    }
}

// Catches partial blocks being encoded or a too-small destination being overrun.
TEST(AcmStreamTest, GsmConvertsWholeBlocksOnly) {
    std::unique_ptr<AcmStream> encode;
    ASSERT_EQ(AcmStream::Open(MakePcmFormat(8000, 16), MakeGsm610Format(), encode), MMSYSERR_NOERROR);
    uint32_t used = 0;
    EXPECT_EQ(ConvertAll(*encode, std::vector<uint8_t>(1400), 1000, &used).size(), 130u);
    EXPECT_EQ(used, 1280u);
    EXPECT_EQ(ConvertAll(*encode, std::vector<uint8_t>(16000), 100, &used).size(), 65u);
    EXPECT_EQ(used, 640u);
}

// Catches wrong sample scaling, sign or averaging in the PCM conversions.
TEST(AcmStreamTest, PcmConversions) {
    struct Case {
        WAVEFORMATEX from;
        WAVEFORMATEX to;
        std::vector<uint8_t> in;
        std::vector<uint8_t> out;
    };
    const Case cases[] = {
        // 16 -> 8 bits: 0, 256, 32767, -32768, -256
        {MakePcmFormat(8000, 16),
         MakePcmFormat(8000, 8),
         {0, 0, 0, 1, 0xFF, 0x7F, 0, 0x80, 0, 0xFF},
         {0x80, 0x81, 0xFF, 0x00, 0x7F}},
        // 8 -> 16 bits
        {MakePcmFormat(8000, 8), MakePcmFormat(8000, 16), {0x80, 0xFF, 0x00}, {0, 0, 0, 0x7F, 0, 0x80}},
    };
    for (const Case& c : cases) {
        std::unique_ptr<AcmStream> s;
        ASSERT_EQ(AcmStream::Open(c.from, c.to, s), MMSYSERR_NOERROR);
        EXPECT_EQ(ConvertAll(*s, c.in, 64), c.out);
    }
}

namespace {

// A tone of the given frequency at 16 kHz, 16-bit.
std::vector<uint8_t> Tone16k(double hz, size_t samples, double amplitude) {
    std::vector<uint8_t> bytes(samples * 2);
    for (size_t i = 0; i < samples; ++i) {
        double v = amplitude * std::sin(2 * std::numbers::pi * hz * static_cast<double>(i) / 16000.0);
        WritePcmSample(bytes.data() + i * 2, 16, static_cast<int16_t>(std::lround(v)));
    }
    return bytes;
}

} // namespace

// Catches halving the rate without a low-pass: a 6 kHz tone would fold back to 2 kHz, while speech
// frequencies must pass at their own strength.
TEST(AcmStreamTest, HalvingTheRateFiltersWhatWouldFoldBack) {
    for (uint16_t bits : {uint16_t{16}, uint16_t{8}}) {
        SCOPED_TRACE(bits);
        auto convert = [&](double hz) {
            std::unique_ptr<AcmStream> s;
            EXPECT_EQ(AcmStream::Open(MakePcmFormat(16000, 16), MakePcmFormat(8000, bits), s),
                      MMSYSERR_NOERROR);
            return ConvertAll(*s, Tone16k(hz, 16000, 12000), 16000);
        };
        std::vector<uint8_t> speech = convert(1000);
        ASSERT_EQ(speech.size(), 8000u * bits / 8);
        // The strength of a sine of amplitude A by this measure is A / 2.
        EXPECT_NEAR(Strength(speech, bits, 1000, 100), 6000, 300);
        std::vector<uint8_t> high = convert(6000);
        // At least 40 dB down at 16 bits; 8-bit rounding alone leaves more than that.
        EXPECT_LT(Strength(high, bits, 2000, 100), bits == 16 ? 60 : 150);
    }
}

// Catches the filter starting from silence at every call: a flow converted in pieces must equal
// the same flow converted at once, and an odd sample is left for the next call.
TEST(AcmStreamTest, RateHalvingCarriesItsStateAcrossCalls) {
    std::vector<uint8_t> flow = Tone16k(700, 4001, 9000);
    std::unique_ptr<AcmStream> whole, pieces;
    ASSERT_EQ(AcmStream::Open(MakePcmFormat(16000, 16), MakePcmFormat(8000, 16), whole), MMSYSERR_NOERROR);
    ASSERT_EQ(AcmStream::Open(MakePcmFormat(16000, 16), MakePcmFormat(8000, 16), pieces), MMSYSERR_NOERROR);
    uint32_t used = 0;
    std::vector<uint8_t> once = ConvertAll(*whole, flow, 8000, &used);
    EXPECT_EQ(used, 8000u);
    EXPECT_EQ(once.size(), 4000u);
    std::vector<uint8_t> first(flow.begin(), flow.begin() + 3000);
    std::vector<uint8_t> second(flow.begin() + 3000, flow.begin() + 8000);
    std::vector<uint8_t> joined = ConvertAll(*pieces, first, 8000);
    std::vector<uint8_t> rest = ConvertAll(*pieces, second, 8000);
    joined.insert(joined.end(), rest.begin(), rest.end());
    EXPECT_EQ(joined, once);
}

// Catches conversions the stream cannot do being accepted and then producing garbage.
TEST(AcmStreamTest, RefusesPairsItCannotConvert) {
    WAVEFORMATEX gsm16k = MakeGsm610Format();
    gsm16k.nSamplesPerSec = 16000;
    const std::pair<WAVEFORMATEX, WAVEFORMATEX> refused[] = {
        {MakeGsm610Format(), MakeGsm610Format()},
        {MakePcmFormat(8000, 16), MakePcmFormat(16000, 16)},
        {MakePcmFormat(8000, 16, 2), MakePcmFormat(8000, 16, 1)},
        {MakePcmFormat(16000, 16), MakeGsm610Format()},
        {MakePcmFormat(8000, 16), gsm16k},
        {MakePcmFormat(8000, 12), MakePcmFormat(8000, 8)},
    };
    for (const auto& [from, to] : refused) {
        std::unique_ptr<AcmStream> s;
        EXPECT_EQ(AcmStream::Open(from, to, s), ACMERR_NOTPOSSIBLE);
        EXPECT_EQ(s, nullptr);
    }
}
