/*
 * Swaps rows pairwise from the outside in, without a second buffer; with an odd height the middle
 * row stays put.
 */
#include "client/video/FlipDIBVertically.h"

#include <algorithm>

void FlipDIBVertically(const BITMAPINFOHEADER& header, std::span<uint8_t> pixels) {
    const int32_t width = header.biWidth;
    const int32_t height = header.biHeight;
    if (width <= 0 || height <= 0) {
        return;
    }
    const size_t rowBytes = static_cast<size_t>(width) * 3;
    // Dividing the buffer size, rather than multiplying the dimensions, cannot overflow. Rows are
    // taken as width * 3 bytes without padding.
    if (pixels.size() / rowBytes < static_cast<size_t>(height)) {
        return;
    }
    for (int32_t top = 0, bottom = height - 1; top < bottom; ++top, --bottom) {
        std::swap_ranges(pixels.begin() + top * rowBytes, pixels.begin() + (top + 1) * rowBytes,
                         pixels.begin() + bottom * rowBytes);
    }
}
