#pragma once

#include "client/video/BitmapInfoHeader.h"

#include <cstdint>
#include <span>

// Scales a 24-bit bottom-up picture, smoothly, to the target header's width; the
// height follows the aspect ratio (see CBaseWndCore::ScaleFrameHeight) and is
// written into the target header with its image size. False, with the target
// pixels untouched, when the source does not fit its pixels or the result does
// not fit targetPixels.
bool ScaleFrame(const BITMAPINFOHEADER& sourceHeader, std::span<const uint8_t> sourcePixels,
                BITMAPINFOHEADER& targetHeader, std::span<uint8_t> targetPixels);
