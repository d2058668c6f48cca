#pragma once

#include "client/video/BitmapInfoHeader.h"

#include <cstdint>
#include <vector>

// Sides beyond this are no picture of ours.
inline constexpr int32_t kMaxDecodedSide = 4096;

// The header of a decoded frame (40-byte header, then the pixels), when it
// describes the pixels that follow it: header size 40, sides 1..4096 and an
// image size equal to the bytes there are. Nothing is sized by a header that
// fails this.
bool ReadDecodedPicture(const std::vector<uint8_t>& frame, BITMAPINFOHEADER& header);
