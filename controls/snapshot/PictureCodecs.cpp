/*
 * Turns Rgb24 pictures into BMP and PCX bytes in memory and expands PCX bytes back into an Rgb24;
 * no file is touched here. Both encoders ask Usable first and return an empty vector when it
 * refuses, so empty output means failure. The decoder works the other way round: it checks the
 * header, then the sizes, then whether the data could be long enough, and only then allocates. It
 * expands one scan line of three planes at a time and interleaves it into the picture. The byte
 * helpers fix little-endian order on any machine.
 */
#include "controls/snapshot/PictureCodecs.h"

#include <algorithm>

namespace kxsnap {

namespace {

// Keeps only the low 16 bits, so a caller must pass a value that fits; the sides written here are
// at most 16384.
void Put16(std::vector<uint8_t>& out, uint32_t v) {
    out.push_back(static_cast<uint8_t>(v & 0xFF));
    out.push_back(static_cast<uint8_t>((v >> 8) & 0xFF));
}

void Put32(std::vector<uint8_t>& out, uint32_t v) {
    Put16(out, v & 0xFFFF);
    Put16(out, v >> 16);
}

// Does no bounds check: at + 1 must lie inside b. DecodePcx24 calls it only after LooksLikePcx has
// proved that the whole header is there.
uint32_t Get16(std::span<const uint8_t> b, size_t at) {
    return static_cast<uint32_t>(b[at]) | static_cast<uint32_t>(b[at + 1]) << 8;
}

// Both encoders rely on this for their pointer arithmetic: the exact sample count keeps every row
// read inside rgb. The limits are inclusive, so 16384 x 2048, exactly kMaxPicturePixels, still
// passes.
bool Usable(const Rgb24& p) {
    return p.width > 0 && p.height > 0 && p.width <= kMaxPictureSide && p.height <= kMaxPictureSide &&
           static_cast<int64_t>(p.width) * p.height <= kMaxPicturePixels &&
           p.rgb.size() == static_cast<size_t>(p.width) * static_cast<size_t>(p.height) * 3;
}

constexpr size_t kPcxHeaderBytes = 128;

} // namespace

std::vector<uint8_t> EncodeBmp24(const Rgb24& picture) {
    if (!Usable(picture)) {
        return {};
    }
    const uint32_t width = static_cast<uint32_t>(picture.width);
    const uint32_t height = static_cast<uint32_t>(picture.height);
    // Rounds the row up to a multiple of 4: a width of 5 has 15 sample bytes, and (15 + 3) & ~3
    // gives 16, so one pad byte follows.
    const uint32_t stride = (width * 3 + 3) & ~3U;
    // Cannot overflow: Usable allows 32 Mi pixels, about 100 million bytes with padding, far below
    // the 32-bit limit.
    const uint32_t imageBytes = stride * height;
    constexpr uint32_t kOffset = 14 + 40;
    std::vector<uint8_t> out;
    out.reserve(kOffset + imageBytes);
    // BITMAPFILEHEADER
    out.push_back('B');
    out.push_back('M');
    Put32(out, kOffset + imageBytes);
    Put16(out, 0);
    Put16(out, 0);
    Put32(out, kOffset);
    // BITMAPINFOHEADER: a positive height means bottom-up rows.
    Put32(out, 40);
    Put32(out, width);
    Put32(out, height);
    Put16(out, 1);  // planes
    Put16(out, 24); // bits per pixel
    Put32(out, 0);  // BI_RGB
    Put32(out, imageBytes);
    Put32(out, 3780); // 96 dots per inch, in pixels per metre
    Put32(out, 3780);
    Put32(out, 0);
    Put32(out, 0);
    // Bottom row first. The test uses the old value and then decrements, so row runs from height -
    // 1 to 0; with an unsigned counter, row >= 0 would never become false.
    for (uint32_t row = height; row-- > 0;) {
        const uint8_t* src = picture.rgb.data() + static_cast<size_t>(row) * width * 3;
        for (uint32_t x = 0; x < width; ++x) {
            out.push_back(src[x * 3 + 2]);
            out.push_back(src[x * 3 + 1]);
            out.push_back(src[x * 3]);
        }
        for (uint32_t pad = width * 3; pad < stride; ++pad) {
            out.push_back(0);
        }
    }
    return out;
}

std::vector<uint8_t> EncodePcx24(const Rgb24& picture) {
    if (!Usable(picture)) {
        return {};
    }
    const uint32_t width = static_cast<uint32_t>(picture.width);
    const uint32_t height = static_cast<uint32_t>(picture.height);
    const uint32_t bytesPerLine = (width + 1) & ~1U; // even, as readers expect
    std::vector<uint8_t> out;
    out.push_back(10); // manufacturer
    out.push_back(5);  // version
    out.push_back(1);  // run-length encoding
    out.push_back(8);  // bits per pixel per plane
    Put16(out, 0);     // xmin, ymin, xmax, ymax
    Put16(out, 0);
    // The corners are inclusive, hence the minus one. Usable guarantees sides of at least 1, so
    // this cannot wrap.
    Put16(out, width - 1);
    Put16(out, height - 1);
    Put16(out, 96); // dots per inch
    Put16(out, 96);
    out.insert(out.end(), 48, 0); // the 16-colour palette (unused)
    out.push_back(0);             // reserved
    out.push_back(3);             // planes
    Put16(out, bytesPerLine);
    Put16(out, 1); // colour palette
    Put16(out, 0);
    Put16(out, 0);
    // The fields above take 74 bytes, so 54 zeros follow and the samples start at byte 128, where
    // the decoder looks for them.
    out.insert(out.end(), kPcxHeaderBytes - out.size(), 0);

    std::vector<uint8_t> line(bytesPerLine);
    for (uint32_t y = 0; y < height; ++y) {
        const uint8_t* src = picture.rgb.data() + static_cast<size_t>(y) * width * 3;
        for (uint32_t plane = 0; plane < 3; ++plane) {
            // With an odd width the loop below leaves the last byte of the line unset; clearing
            // keeps a sample of the previous plane from staying there.
            std::fill(line.begin(), line.end(), 0);
            for (uint32_t x = 0; x < width; ++x) {
                line[x] = src[x * 3 + plane];
            }
            // Runs never cross a plane's line.
            for (size_t i = 0; i < line.size();) {
                // A count byte has its top two bits set and the length in the low six, hence the
                // limit of 63. Three samples of 7 become C3 07 and a single 7 stays 07. A single
                // 0xC8 must become C1 C8, or a reader would take it for a count.
                size_t run = 1;
                while (i + run < line.size() && run < 63 && line[i + run] == line[i]) {
                    ++run;
                }
                if (run > 1 || line[i] >= 0xC0) {
                    out.push_back(static_cast<uint8_t>(0xC0 | run));
                }
                out.push_back(line[i]);
                i += run;
            }
        }
    }
    return out;
}

bool LooksLikePcx(std::span<const uint8_t> bytes) {
    return bytes.size() >= kPcxHeaderBytes && bytes[0] == 10 && bytes[1] <= 5 && bytes[2] <= 1;
}

std::optional<Rgb24> DecodePcx24(std::span<const uint8_t> bytes) {
    // Byte 3 holds the bits per sample and byte 65 the number of planes. LooksLikePcx comes first
    // because it also proves these bytes exist.
    if (!LooksLikePcx(bytes) || bytes[3] != 8 || bytes[65] != 3) {
        return std::nullopt;
    }
    const uint32_t xmin = Get16(bytes, 4);
    const uint32_t ymin = Get16(bytes, 6);
    const uint32_t xmax = Get16(bytes, 8);
    const uint32_t ymax = Get16(bytes, 10);
    const uint32_t bytesPerLine = Get16(bytes, 66);
    // Reversed corners must go before the unsigned subtraction below, which would wrap to a huge
    // size.
    if (xmax < xmin || ymax < ymin) {
        return std::nullopt;
    }
    const uint32_t width = xmax - xmin + 1;
    const uint32_t height = ymax - ymin + 1;
    // A line at least as wide as the picture is what lets the copy at the end take width samples
    // from each plane without leaving its part of the buffer.
    if (width > static_cast<uint32_t>(kMaxPictureSide) || height > static_cast<uint32_t>(kMaxPictureSide) ||
        static_cast<int64_t>(width) * height > kMaxPicturePixels || bytesPerLine < width) {
        return std::nullopt;
    }
    const bool encoded = bytes[2] == 1;
    const std::span<const uint8_t> data = bytes.subspan(kPcxHeaderBytes);
    // For 100 x 100 pixels with 100 bytes per line this is 30000 samples, so an encoded file needs
    // at least 477 data bytes to go on.
    const uint64_t needed = static_cast<uint64_t>(bytesPerLine) * 3 * height;
    // Every data byte gives at most 63 samples: a file too short for its
    // size is refused before anything is allocated for it.
    const uint64_t most = encoded ? static_cast<uint64_t>(data.size()) * 63 : data.size();
    if (needed > most) {
        return std::nullopt;
    }
    Rgb24 picture;
    picture.width = static_cast<int>(width);
    picture.height = static_cast<int>(height);
    picture.rgb.assign(static_cast<size_t>(width) * height * 3, 0);

    // Holds the three planes of one scan line one after another, padding included.
    std::vector<uint8_t> line(static_cast<size_t>(bytesPerLine) * 3);
    size_t at = 0;
    for (uint32_t y = 0; y < height; ++y) {
        size_t filled = 0;
        while (filled < line.size()) {
            if (at >= data.size()) {
                return std::nullopt;
            }
            uint8_t value = data[at++];
            size_t count = 1;
            // Only encoded data has count bytes; in plain data a value of 0xC0 or more is an
            // ordinary sample.
            if (encoded && value >= 0xC0) {
                // The count may be 0 (byte 0xC0). Such a pair adds no samples, but at still moves
                // on, so the loop ends.
                count = value & 0x3F;
                if (at >= data.size()) {
                    return std::nullopt;
                }
                value = data[at++];
            }
            // A run may cross into the next plane, as some writers do; never
            // past the scan line.
            count = std::min(count, line.size() - filled);
            std::fill_n(line.begin() + static_cast<std::ptrdiff_t>(filled), count, value);
            filled += count;
        }
        uint8_t* dst = picture.rgb.data() + static_cast<size_t>(y) * width * 3;
        for (uint32_t plane = 0; plane < 3; ++plane) {
            // Planes lie bytesPerLine apart, not width apart; the padding samples after width are
            // dropped.
            const uint8_t* src = line.data() + static_cast<size_t>(plane) * bytesPerLine;
            for (uint32_t x = 0; x < width; ++x) {
                dst[x * 3 + plane] = src[x];
            }
        }
    }
    return picture;
}

} // namespace kxsnap
