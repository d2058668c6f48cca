#pragma once

#include "client/video/tests/TestPictures.h"

#include <cmath>
#include <cstdint>
#include <vector>

namespace fisheyepic {

using testpic::Bgr;

inline constexpr int32_t kInW = 704;
inline constexpr int32_t kInH = 576;

inline const Bgr kWhite{255, 255, 255};
inline const Bgr kRed{0, 0, 255};
inline const Bgr kGreen{0, 255, 0};
inline const Bgr kBlue{255, 0, 0};
inline const Bgr kYellow{0, 255, 255};

// A synthetic equidistant fisheye picture of a scene painted by direction: a
// white cap around the lens axis (25 degrees) and four coloured sectors around
// it, by where the direction points in the picture: up red, right green, down
// blue, left yellow. Lens circle: centre (352, 288), radius 288.
inline std::vector<uint8_t> SyntheticFisheye() {
    std::vector<uint8_t> pixels(static_cast<size_t>(kInW) * kInH * 3, 0);
    for (int32_t y = 0; y < kInH; ++y) {
        for (int32_t x = 0; x < kInW; ++x) {
            const double dx = x + 0.5 - 352.0;
            const double dy = 288.0 - (y + 0.5); // up positive
            const double r = std::hypot(dx, dy) / 288.0;
            if (r > 1.0) {
                continue;
            }
            Bgr c;
            if (r * 90.0 < 25.0) {
                c = kWhite;
            } else if (std::abs(dy) >= std::abs(dx)) {
                c = dy > 0 ? kRed : kBlue;
            } else {
                c = dx > 0 ? kGreen : kYellow;
            }
            uint8_t* p = &pixels[(static_cast<size_t>(kInH - 1 - y) * kInW + x) * 3];
            p[0] = c.b;
            p[1] = c.g;
            p[2] = c.r;
        }
    }
    return pixels;
}

} // namespace fisheyepic
