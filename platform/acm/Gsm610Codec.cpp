#include "platform/acm/Gsm610Codec.h"

#include <gsm.h>

#include <algorithm>
#include <array>

namespace plat {

namespace {

// In wave-file framing the first frame of a block takes 32 bytes and a half, the
// second the rest; libgsm handles the shared byte when told so.
constexpr size_t kSecondFrameOut = 32;
constexpr size_t kSecondFrameIn = 33;
constexpr size_t kFrameSamples = 160;

void* CreateWav49() {
    gsm g = gsm_create();
    if (g != nullptr) {
        int one = 1;
        gsm_option(g, GSM_OPT_WAV49, &one);
    }
    return g;
}

} // namespace

void Gsm610Codec::Deleter::operator()(void* handle) const {
    gsm_destroy(static_cast<gsm>(handle));
}

Gsm610Codec::Gsm610Codec() : m_encoder(CreateWav49()), m_decoder(CreateWav49()) {}

Gsm610Codec::~Gsm610Codec() = default;

void Gsm610Codec::EncodeBlock(std::span<const int16_t, kSamplesPerBlock> samples,
                              std::span<uint8_t, kBytesPerBlock> block) {
    // libgsm takes its input through a non-const pointer.
    std::array<gsm_signal, kSamplesPerBlock> in;
    std::copy(samples.begin(), samples.end(), in.begin());
    auto g = static_cast<gsm>(m_encoder.get());
    gsm_encode(g, in.data(), block.data());
    gsm_encode(g, in.data() + kFrameSamples, block.data() + kSecondFrameOut);
}

bool Gsm610Codec::DecodeBlock(std::span<const uint8_t, kBytesPerBlock> block,
                              std::span<int16_t, kSamplesPerBlock> samples) {
    std::array<gsm_byte, kBytesPerBlock> in;
    std::copy(block.begin(), block.end(), in.begin());
    std::array<gsm_signal, kSamplesPerBlock> out{};
    auto g = static_cast<gsm>(m_decoder.get());
    bool ok = gsm_decode(g, in.data(), out.data()) == 0;
    ok = gsm_decode(g, in.data() + kSecondFrameIn, out.data() + kFrameSamples) == 0 && ok;
    if (!ok) {
        out.fill(0);
    }
    std::copy(out.begin(), out.end(), samples.begin());
    return ok;
}

} // namespace plat
