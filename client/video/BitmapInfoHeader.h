#pragma once

#include <cstdint>
#include <span>

// The 40-byte header of a device-independent picture. Every picture the client
// handles is a 24-bit bottom-up DIB: this header and rows of width x 3 bytes in
// blue-green-red order, the bottom picture row first, no padding between rows.
// MJPEG frames use the same header with biCompression "mjpg" and biSizeImage the
// compressed length.
struct BITMAPINFOHEADER {
    uint32_t biSize = 0;
    int32_t biWidth = 0;
    int32_t biHeight = 0;
    uint16_t biPlanes = 0;
    uint16_t biBitCount = 0;
    uint32_t biCompression = 0;
    uint32_t biSizeImage = 0;
    int32_t biXPelsPerMeter = 0;
    int32_t biYPelsPerMeter = 0;
    uint32_t biClrUsed = 0;
    uint32_t biClrImportant = 0;

    bool operator==(const BITMAPINFOHEADER&) const = default;
};

inline constexpr uint32_t kBitmapInfoHeaderSize = 40;
inline constexpr uint32_t BI_RGB = 0;

constexpr uint32_t MakeFourCC(char a, char b, char c, char d) {
    return static_cast<uint32_t>(static_cast<uint8_t>(a)) |
           (static_cast<uint32_t>(static_cast<uint8_t>(b)) << 8) |
           (static_cast<uint32_t>(static_cast<uint8_t>(c)) << 16) |
           (static_cast<uint32_t>(static_cast<uint8_t>(d)) << 24);
}

// True when both headers describe frames of one format: the same height, width,
// compression and bit count; the image size and the other fields may differ.
constexpr bool IsSameFrameFormat(const BITMAPINFOHEADER& a, const BITMAPINFOHEADER& b) {
    return a.biHeight == b.biHeight && a.biWidth == b.biWidth && a.biCompression == b.biCompression &&
           a.biBitCount == b.biBitCount;
}

// Files and the host protocol carry the header as 40 little-endian bytes.
void WriteLE(const BITMAPINFOHEADER& header, std::span<uint8_t, kBitmapInfoHeaderSize> out);
BITMAPINFOHEADER ReadBitmapInfoHeaderLE(std::span<const uint8_t, kBitmapInfoHeaderSize> in);

// A 24-bit header for width x height: 40 bytes, 1 plane, BI_RGB, image size
// width x height x 3, every other field 0.
void FillBitmapInfoHeader24(BITMAPINFOHEADER& header, int32_t width, int32_t height);
