#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

// Our own picture formats, without Qt: 24-bit Windows bitmaps (written) and
// 24-bit PCX files (read and written). Integers are little-endian and written
// field by field.
namespace kxsnap {

// A picture of 8-bit red, green and blue samples, rows top to bottom.
struct Rgb24 {
    int width = 0;
    int height = 0;
    std::vector<uint8_t> rgb; // width * height * 3
};

// Largest side we read or write.
inline constexpr int kMaxPictureSide = 16384;
// Most pixels of a picture we read or write.
inline constexpr int64_t kMaxPicturePixels = 32LL * 1024 * 1024;

// A 24-bit bottom-up BMP (BITMAPFILEHEADER + BITMAPINFOHEADER, rows padded to
// 4 bytes, samples in blue-green-red order). Empty for an empty picture.
std::vector<uint8_t> EncodeBmp24(const Rgb24& picture);

// A 24-bit PCX file: version 5, run-length encoded, three planes of 8 bits.
std::vector<uint8_t> EncodePcx24(const Rgb24& picture);
// The header marks a PCX file (manufacturer 10, version 0 to 5, encoding 0 or 1).
bool LooksLikePcx(std::span<const uint8_t> bytes);
// Reads a 24-bit PCX file (three planes of 8 bits); nothing for any other
// file, a broken header or data that ends early.
std::optional<Rgb24> DecodePcx24(std::span<const uint8_t> bytes);

} // namespace kxsnap
