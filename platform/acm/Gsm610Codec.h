#pragma once

#include <cstdint>
#include <memory>
#include <span>

namespace plat {

// GSM 6.10 in the block framing of wave files (format tag 49): each 65-byte block
// holds two frames, 320 samples of 8 kHz mono sound. Encoder and decoder keep the
// codec's state from block to block, as a continuous stream.
class Gsm610Codec {
public:
    static constexpr size_t kSamplesPerBlock = 320;
    static constexpr size_t kBytesPerBlock = 65;

    Gsm610Codec();
    ~Gsm610Codec();
    Gsm610Codec(const Gsm610Codec&) = delete;
    Gsm610Codec& operator=(const Gsm610Codec&) = delete;

    // False when the codec could not be created.
    bool IsValid() const { return m_encoder != nullptr && m_decoder != nullptr; }

    void EncodeBlock(std::span<const int16_t, kSamplesPerBlock> samples,
                     std::span<uint8_t, kBytesPerBlock> block);
    // False when a frame of the block is not valid GSM; its samples are then silence.
    bool DecodeBlock(std::span<const uint8_t, kBytesPerBlock> block,
                     std::span<int16_t, kSamplesPerBlock> samples);

private:
    struct Deleter {
        void operator()(void* handle) const;
    };
    std::unique_ptr<void, Deleter> m_encoder;
    std::unique_ptr<void, Deleter> m_decoder;
};

} // namespace plat
