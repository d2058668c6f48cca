#pragma once

#include "client/video/BitmapInfoHeader.h"

#include <cstdint>
#include <span>

// Digital zoom of a 24-bit bottom-up picture: the (width / zoom) x (height / zoom)
// region around the centre (top-down picture coordinates, clamped so the region
// stays inside) is enlarged by the zoom factor with bilinear weights into target,
// a buffer of the picture's size. When the size is not a multiple of the zoom,
// the leftover columns at the right and rows at the top keep their content.
// Nothing happens for a zoom below 1, a zoom larger than the picture, or buffers
// smaller than the picture. Each calling thread has its own scratch buffer.
void ZoomFrameRegion(std::span<uint8_t> target, std::span<const uint8_t> source,
                     const BITMAPINFOHEADER& header, int32_t centreX, int32_t centreY, int32_t zoom);
