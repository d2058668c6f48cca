// GSM 6.10 speed as a multiple of real time, through the conversion stream the
// sound manager uses and through libgsm called directly on the same sound.
// Both legs run in every iteration, so machine load affects them alike;
// "x_realtime" is seconds of sound per second of work on the product path,
// "ratio" plain time over product time (1.0 = no cost over libgsm itself).
#include "platform/acm/AcmStream.h"
#include "platform/acm/PcmSamples.h"

#include <benchmark/benchmark.h>
#include <gsm.h>

#include <array>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <memory>
#include <numbers>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;
constexpr double kSeconds = 10;
// Ten seconds at 8000 samples a second give 80000 samples, or 250 blocks of 320. Keep the length a
// whole number of blocks: the plain legs loop over kSamples / 320, so a remainder would be left
// out of them.
constexpr size_t kSamples = static_cast<size_t>(8000 * kSeconds);

// Speech-like test sound: two tones and some noise, 16-bit little-endian.
std::vector<uint8_t> TestSound() {
    std::vector<uint8_t> bytes(kSamples * 2);
    uint32_t noise = 12345;
    for (size_t i = 0; i < kSamples; ++i) {
        double t = static_cast<double>(i) / 8000.0;
        // Unsigned overflow wraps, so this generator is well defined and, with its fixed seed,
        // gives the same sound in every run. The noise term lies in -1000..999, so the sum stays
        // within about 10000 either way and fits 16 bits.
        noise = noise * 1103515245 + 12345;
        double v = 6000 * std::sin(2 * std::numbers::pi * 440 * t) +
                   3000 * std::sin(2 * std::numbers::pi * 1250 * t) +
                   static_cast<double>((noise >> 16) % 2000) - 1000;
        plat::WritePcmSample(&bytes[2 * i], 16, static_cast<int16_t>(v));
    }
    return bytes;
}

// Owns one libgsm state. Don't copy it: a copy would hold the same handle and destroy it a second
// time. WAV49 must be set before the first frame, as it selects the packing of two frames into 65
// bytes.
struct PlainGsm {
    PlainGsm() : g(gsm_create()) {
        int one = 1;
        gsm_option(g, GSM_OPT_WAV49, &one);
    }
    ~PlainGsm() { gsm_destroy(g); }
    gsm g;
};

double PlainEncode(const std::vector<uint8_t>& pcm, std::vector<uint8_t>& out) {
    PlainGsm codec;
    auto start = Clock::now();
    std::array<gsm_signal, 320> samples;
    for (size_t b = 0; b < kSamples / 320; ++b) {
        for (size_t i = 0; i < 320; ++i) {
            samples[i] = plat::ReadPcmSample(&pcm[2 * (b * 320 + i)], 16);
        }
        gsm_encode(codec.g, samples.data(), out.data() + b * 65);
        // A frame is 260 bits, or 32.5 bytes. The first call writes 32 bytes and keeps the last
        // four bits in the codec state; the second writes 33, starting with those bits. Both calls
        // must therefore use the same codec, in this order.
        gsm_encode(codec.g, samples.data() + 160, out.data() + b * 65 + 32);
    }
    return std::chrono::duration<double>(Clock::now() - start).count();
}

double PlainDecode(std::vector<uint8_t>& gsmBytes, std::vector<uint8_t>& out) {
    PlainGsm codec;
    auto start = Clock::now();
    std::array<gsm_signal, 320> samples;
    for (size_t b = 0; b < kSamples / 320; ++b) {
        gsm_decode(codec.g, gsmBytes.data() + b * 65, samples.data());
        // Decoding splits the block the other way: the first call reads 33 bytes and keeps the
        // spare half byte, so the second starts at 33 and reads 32.
        gsm_decode(codec.g, gsmBytes.data() + b * 65 + 33, samples.data() + 160);
        for (size_t i = 0; i < 320; ++i) {
            plat::WritePcmSample(&out[2 * (b * 320 + i)], 16, samples[i]);
        }
    }
    return std::chrono::duration<double>(Clock::now() - start).count();
}

double ProductConvert(const plat::WAVEFORMATEX& from, const plat::WAVEFORMATEX& to,
                      const std::vector<uint8_t>& in, std::vector<uint8_t>& out) {
    std::unique_ptr<plat::AcmStream> stream;
    plat::AcmStream::Open(from, to, stream);
    // The clock starts after the stream is open, just as the plain legs create their codec before
    // starting theirs; only conversion is compared.
    auto start = Clock::now();
    uint32_t used = 0;
    uint32_t wrote = 0;
    stream->Convert(in, out, used, wrote);
    return std::chrono::duration<double>(Clock::now() - start).count();
}

void Report(benchmark::State& state, double productSeconds, double plainSeconds) {
    // With 4 iterations there are 40 seconds of sound; if the product path took 0.02 s in total,
    // x_realtime is 2000.
    double sound = kSeconds * static_cast<double>(state.iterations());
    state.counters["x_realtime"] = sound / productSeconds;
    state.counters["plain_x_realtime"] = sound / plainSeconds;
    state.counters["ratio"] = plainSeconds / productSeconds;
}

void BM_GsmEncode(benchmark::State& state) {
    std::vector<uint8_t> pcm = TestSound();
    std::vector<uint8_t> out(kSamples / 320 * 65);
    double product = 0;
    double plain = 0;
    for (auto _ : state) {
        double p = ProductConvert(plat::MakePcmFormat(8000, 16), plat::MakeGsm610Format(), pcm, out);
        benchmark::DoNotOptimize(out.data());
        plain += PlainEncode(pcm, out);
        benchmark::DoNotOptimize(out.data());
        product += p;
        state.SetIterationTime(p);
    }
    Report(state, product, plain);
}

void BM_GsmDecode(benchmark::State& state) {
    std::vector<uint8_t> gsmBytes(kSamples / 320 * 65);
    // The input is encoded once, outside the timed loop, and both decoders then read the same
    // bytes.
    ProductConvert(plat::MakePcmFormat(8000, 16), plat::MakeGsm610Format(), TestSound(), gsmBytes);
    std::vector<uint8_t> out(kSamples * 2);
    double product = 0;
    double plain = 0;
    for (auto _ : state) {
        double p = ProductConvert(plat::MakeGsm610Format(), plat::MakePcmFormat(8000, 16), gsmBytes, out);
        benchmark::DoNotOptimize(out.data());
        plain += PlainDecode(gsmBytes, out);
        benchmark::DoNotOptimize(out.data());
        product += p;
        state.SetIterationTime(p);
    }
    Report(state, product, plain);
}

} // namespace

BENCHMARK(BM_GsmEncode)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GsmDecode)->UseManualTime()->Unit(benchmark::kMillisecond);
