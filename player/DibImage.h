#pragma once

#include "client/video/BitmapInfoHeader.h"

#include <QImage>

#include <cstdint>
#include <span>

namespace kxviewer {

// A copy of a 24-bit bottom-up picture as a top-down image; a null image when
// the header is not a 24-bit picture or the pixels are fewer than it says.
QImage DibToImage(const BITMAPINFOHEADER& header, std::span<const uint8_t> pixels);

} // namespace kxviewer
