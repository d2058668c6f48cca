#pragma once

#include <cstdint>
#include <vector>

namespace ui {

// A picture as product code hands it to the layer: width x height pixels,
// rows top to bottom, each pixel 0x00RRGGBB. Empty when width or height is 0.
struct Bitmap {
    int width = 0;
    int height = 0;
    std::vector<uint32_t> pixels;

    bool IsEmpty() const { return width <= 0 || height <= 0; }
    // A picture of one colour (the swatches of lists, tests' pictures).
    static Bitmap Filled(int width, int height, uint32_t rgb);
};

} // namespace ui
