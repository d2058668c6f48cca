#pragma once

#include <cstdint>
#include <span>

// Burns a text into the bottom-right corner of a 24-bit bottom-up picture, 2
// pixels in: 12-pixel bold "MS Sans Serif" (or its substitute), outlined in
// black, drawn in red 255, green 255, blue 240. An empty text leaves the
// picture as it is. True when done; false when the picture does not fit its
// pixels or no application object provides fonts.
bool DrawTimeStamp(std::span<uint8_t> pixels, const char* text, int32_t width, int32_t height);
