#pragma once

#include "client/video/BitmapInfoHeader.h"

#include <cstdint>
#include <vector>

// Small picture makers for the picture tests. Pictures are 24-bit bottom-up:
// memory row 0 is the bottom picture row.
namespace testpic {

struct Bgr {
    uint8_t b = 0;
    uint8_t g = 0;
    uint8_t r = 0;
};

inline BITMAPINFOHEADER Header24(int32_t width, int32_t height) {
    BITMAPINFOHEADER h;
    FillBitmapInfoHeader24(h, width, height);
    return h;
}

// Top half (as seen) one colour, bottom half another.
inline std::vector<uint8_t> TopBottom(int32_t width, int32_t height, Bgr top, Bgr bottom) {
    std::vector<uint8_t> pixels(static_cast<size_t>(width) * height * 3);
    for (int32_t row = 0; row < height; ++row) {
        const Bgr c = row < height / 2 ? bottom : top;
        for (int32_t x = 0; x < width; ++x) {
            uint8_t* p = &pixels[(static_cast<size_t>(row) * width + x) * 3];
            p[0] = c.b;
            p[1] = c.g;
            p[2] = c.r;
        }
    }
    return pixels;
}

// Smooth colour ramps with some texture, so that compression has work to do.
inline std::vector<uint8_t> Ramp(int32_t width, int32_t height, int seed = 0) {
    std::vector<uint8_t> pixels(static_cast<size_t>(width) * height * 3);
    for (int32_t y = 0; y < height; ++y) {
        for (int32_t x = 0; x < width; ++x) {
            uint8_t* p = &pixels[(static_cast<size_t>(y) * width + x) * 3];
            p[0] = static_cast<uint8_t>((x * 255) / width + seed);
            p[1] = static_cast<uint8_t>((y * 255) / height);
            p[2] = static_cast<uint8_t>(((x ^ y) & 0x1F) * 4 + seed * 3);
        }
    }
    return pixels;
}

// The pixel at (x, y) counted from the top-left, as the picture is seen.
inline Bgr At(const std::vector<uint8_t>& pixels, int32_t width, int32_t height, int32_t x,
              int32_t yFromTop) {
    const uint8_t* p = &pixels[(static_cast<size_t>(height - 1 - yFromTop) * width + x) * 3];
    return {p[0], p[1], p[2]};
}

} // namespace testpic
