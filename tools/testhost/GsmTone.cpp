/*
 * Synthesises a sine wave and runs it through one GSM encoder, frame by frame, into packed 65-byte
 * blocks.
 */
#include "tools/testhost/GsmTone.h"

#include <cmath>
#include <cstddef>
#include <numbers>

extern "C" {
#include <gsm.h>
}

namespace testhost {

std::vector<uint8_t> MakeGsmToneSecond(double frequencyHz) {
    constexpr int kRate = 8000;
    constexpr int kFrameSamples = 160;
    constexpr size_t kBlockBytes = 65;
    gsm encoder = gsm_create();
    if (encoder == nullptr) {
        return {};
    }
    // Two frames in 65 bytes: 32 bytes for the first, 33 for the second.
    int on = 1;
    gsm_option(encoder, GSM_OPT_WAV49, &on);
    std::vector<gsm_signal> samples(kRate);
    for (int i = 0; i < kRate; ++i) {
        // The peak of 8000 stays well inside 16 bits.
        samples[static_cast<size_t>(i)] = static_cast<gsm_signal>(
            8000.0 * std::sin(2.0 * std::numbers::pi * frequencyHz * i / kRate));
    }
    std::vector<uint8_t> out(kRate / kFrameSamples / 2 * kBlockBytes);
    size_t at = 0;
    for (int frame = 0; frame < kRate / kFrameSamples; ++frame) {
        gsm_encode(encoder, samples.data() + static_cast<std::ptrdiff_t>(frame) * kFrameSamples, out.data() + at);
        // Frames start at 0, 32, 65, 97 and so on; the last starts at 1592 and ends at 1625. The
        // encoder carries half a byte from the first frame of a pair into the second, so order
        // matters.
        at += frame % 2 == 0 ? 32 : 33;
    }
    gsm_destroy(encoder);
    return out;
}

} // namespace testhost
