#pragma once

#include <cstdint>
#include <span>

// A decoded picture as the reader hands it out: a 40-byte header, then 24-bit
// bottom-up rows of width x 3 bytes. Loading checks what the header claims
// against the bytes that are really there.
struct ExportPicture {
    int32_t width = 0;
    int32_t height = 0;
    std::span<uint8_t> pixels; // exactly width x height x 3 bytes
};

inline constexpr int32_t kExportMaxPictureSide = 4096;

// False unless the block holds a 40-byte header with 24 bits per pixel, a
// width and height of 1 to 4096 and at least that many pixels.
bool LoadExportPicture(std::span<uint8_t> block, ExportPicture& out);
