/*
 * Converts PCM sound in three stages: Decode widens samples to the signed 16-bit range in 32-bit
 * integers, the rate is halved or doubled on those, and Encode packs them in the target width.
 * Sound already in the target format skips all three.
 */
#include "client/export/ExportSound.h"

namespace {

// Samples as signed 16-bit values.
std::vector<int32_t> Decode(std::span<const uint8_t> bytes, uint32_t bits) {
    std::vector<int32_t> out;
    if (bits == 8) {
        out.reserve(bytes.size());
        for (uint8_t b : bytes) {
            // 128 is the middle of unsigned 8-bit sound and becomes 0; 0 becomes -32768 and 255
            // becomes 32512.
            out.push_back((int32_t{b} - 128) * 256);
        }
    } else {
        out.reserve(bytes.size() / 2);
        for (size_t i = 0; i + 1 < bytes.size(); i += 2) {
            // The cast restores the sign: bytes FF FF make 65535, which becomes -1. A lone last
            // byte is left out by the loop's bound.
            out.push_back(static_cast<int16_t>(bytes[i] | (bytes[i + 1] << 8)));
        }
    }
    return out;
}

std::vector<uint8_t> Encode(const std::vector<int32_t>& samples, uint32_t bits) {
    std::vector<uint8_t> out;
    out.reserve(samples.size() * (bits == 8 ? 1 : 2));
    for (int32_t s : samples) {
        if (bits == 8) {
            // -32768 gives 0, 0 gives 128 and 32767 gives 255, so the result fits a byte.
            out.push_back(static_cast<uint8_t>((s >> 8) + 128));
        } else {
            const auto v = static_cast<uint16_t>(static_cast<int16_t>(s));
            out.push_back(static_cast<uint8_t>(v & 0xff));
            out.push_back(static_cast<uint8_t>(v >> 8));
        }
    }
    return out;
}

} // namespace

std::vector<uint8_t> ConvertRecordedSound(std::span<const uint8_t> bytes, uint32_t rate, uint32_t bits,
                                          uint32_t toRate, uint32_t toBits) {
    if (rate == toRate && bits == toBits) {
        // Drops the odd last byte of 16-bit sound, as Decode does.
        return {bytes.begin(), bytes.end() - static_cast<std::ptrdiff_t>(bits == 16 ? bytes.size() % 2 : 0)};
    }
    std::vector<int32_t> s = Decode(bytes, bits);
    if (rate == 2 * toRate) {
        std::vector<int32_t> half;
        half.reserve(s.size() / 2);
        // An odd last sample has no partner and is dropped.
        for (size_t i = 0; i + 1 < s.size(); i += 2) {
            half.push_back((s[i] + s[i + 1]) / 2);
        }
        s.swap(half);
    } else if (2 * rate == toRate) {
        std::vector<int32_t> twice;
        twice.reserve(s.size() * 2);
        for (size_t i = 0; i < s.size(); ++i) {
            twice.push_back(s[i]);
            // 100, 200 become 100, 150, 200, 200: the last sample has no neighbour and is
            // repeated, so the count exactly doubles.
            twice.push_back(i + 1 < s.size() ? (s[i] + s[i + 1]) / 2 : s[i]);
        }
        s.swap(twice);
    } else if (rate != toRate) {
        return {}; // no format the recorder writes
    }
    return Encode(s, toBits);
}

std::vector<uint8_t> RecordedSilence(uint64_t samples, uint32_t bits) {
    return std::vector<uint8_t>(static_cast<size_t>(samples) * (bits == 8 ? 1 : 2), bits == 8 ? 0x80 : 0);
}
