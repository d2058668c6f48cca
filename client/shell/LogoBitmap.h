#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

// The splash picture file "logo.bmp": a 14-byte file header, a 40-byte info
// header and at most 300000 bytes of 24-bit pixel rows (bottom row first
// unless the height is negative). Fewer pixel bytes than the picture needs
// leave the rest black.
struct LogoBitmap {
    int32_t width = 0;
    int32_t height = 0; // rows, always positive
    bool topDown = false;
    uint32_t strideBytes = 0;    // row length padded to 4 bytes
    std::vector<uint8_t> pixels; // strideBytes * height bytes, blue-green-red
};

inline constexpr size_t kLogoMaxPixelBytes = 300000;
// Sides beyond this are refused rather than allocated.
inline constexpr int32_t kLogoMaxSide = 4096;

// Nothing when the headers are missing or not those of a 24-bit picture.
std::optional<LogoBitmap> ParseLogoBitmap(std::span<const uint8_t> fileBytes);
std::optional<LogoBitmap> ReadLogoBitmap(const std::string& path);
