#pragma once

#include "client/video/BitmapInfoHeader.h"

#include <cstdint>
#include <span>

// Turns a 24-bit picture upside down in place. Pixels smaller than the header's
// picture are left as they are.
void FlipDIBVertically(const BITMAPINFOHEADER& header, std::span<uint8_t> pixels);
