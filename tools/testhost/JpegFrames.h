#pragma once

#include <cstdint>
#include <vector>

namespace testhost {

// A baseline JPEG of width x height, as a camera of the host produces it: the
// whole picture in one colour (blue, green, red) with a light texture so that
// it is not trivially small. Empty when encoding failed.
std::vector<uint8_t> MakeJpegFrame(int width, int height, uint8_t blue, uint8_t green, uint8_t red,
                                   int quality = 80);

// A baseline JPEG (quality 90) of one-pixel columns, alternately the colour
// (blue, green, red) and black: detail that only a decode at the whole size
// keeps. Empty when encoding failed.
std::vector<uint8_t> MakeStripedJpegFrame(int width, int height, uint8_t blue, uint8_t green, uint8_t red);

} // namespace testhost
