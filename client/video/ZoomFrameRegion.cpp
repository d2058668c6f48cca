/*
 * Enlarges part of a picture in two passes: the chosen region is first copied row by row into a
 * per-thread scratch buffer, then each scratch pixel is spread over a zoom by zoom block of the
 * target. The source is not read after the first pass, so source and target may be the same
 * buffer. Bad sizes return before anything is written.
 */
#include "client/video/ZoomFrameRegion.h"

#include <algorithm>
#include <cstring>
#include <vector>

void ZoomFrameRegion(std::span<uint8_t> target, std::span<const uint8_t> source,
                     const BITMAPINFOHEADER& header, int32_t centreX, int32_t centreY, int32_t zoom) {
    const int32_t width = header.biWidth;
    const int32_t height = header.biHeight;
    if (zoom < 1 || width <= 0 || height <= 0) {
        return;
    }
    // Both factors are known to be positive here; a negative one would turn into a huge size_t.
    const size_t pictureBytes = static_cast<size_t>(width) * static_cast<size_t>(height) * 3;
    if (target.size() < pictureBytes || source.size() < pictureBytes) {
        return;
    }
    const int32_t regionW = width / zoom;
    const int32_t regionH = height / zoom;
    if (regionW <= 0 || regionH <= 0) {
        return;
    }
    // With width 320 and zoom 4 the region is 80 wide: centre 10 gives -30, held to 0, and centre
    // 310 gives 270, held to 240.
    const int32_t x0 = std::clamp(centreX - regionW / 2, 0, width - regionW);
    const int32_t y0 = std::clamp(centreY - regionH / 2, 0, height - regionH);

    // Grows to the largest region seen on this thread and is reused.
    thread_local std::vector<uint8_t> scratch;
    const size_t regionRowBytes = static_cast<size_t>(regionW) * 3;
    const size_t pictureRowBytes = static_cast<size_t>(width) * 3;
    if (scratch.size() < regionRowBytes * regionH) {
        scratch.resize(regionRowBytes * regionH);
    }

    // Scratch row r (0 = bottom) is picture row y0 + regionH - 1 - r counted from
    // the top, which sits at memory row height - 1 - that.
    for (int32_t r = 0; r < regionH; ++r) {
        // With height 240, zoom 2 and y0 0, r = 0 is picture row 119, at memory row 120.
        const int32_t topDownRow = y0 + regionH - 1 - r;
        const int32_t memoryRow = height - 1 - topDownRow;
        std::memcpy(scratch.data() + r * regionRowBytes, source.data() + memoryRow * pictureRowBytes + x0 * 3,
                    regionRowBytes);
    }

    // 64-bit sums: the weights grow with the square of the zoom.
    const int64_t area = int64_t{zoom} * zoom;
    for (int32_t r = 0; r < regionH; ++r) {
        const uint8_t* row0 = scratch.data() + r * regionRowBytes;
        const uint8_t* row1 = r + 1 < regionH ? row0 + regionRowBytes : nullptr;
        for (int32_t c = 0; c < regionW; ++c) {
            const bool lastColumn = c + 1 >= regionW;
            const uint8_t* p00 = row0 + c * 3;
            const uint8_t* p01 = lastColumn ? p00 : p00 + 3;
            const uint8_t* p10 = row1 != nullptr ? row1 + c * 3 : p00;
            const uint8_t* p11 = (row1 != nullptr && !lastColumn) ? p10 + 3 : p00;
            for (int32_t dy = 0; dy < zoom; ++dy) {
                uint8_t* out = target.data() + static_cast<size_t>(r * zoom + dy) * pictureRowBytes +
                               static_cast<size_t>(c * zoom) * 3;
                for (int32_t dx = 0; dx < zoom; ++dx) {
                    // The four weights add up to area, so the result stays within 0..255. With
                    // zoom 2, dx 1 and dy 0 they are 2, 2, 0, 0: the mean of p00 and p01.
                    const int64_t w00 = int64_t{zoom - dx} * (zoom - dy);
                    const int64_t w01 = int64_t{dx} * (zoom - dy);
                    const int64_t w10 = int64_t{zoom - dx} * dy;
                    const int64_t w11 = int64_t{dx} * dy;
                    for (int k = 0; k < 3; ++k) {
                        out[dx * 3 + k] = static_cast<uint8_t>(
                            (w00 * p00[k] + w01 * p01[k] + w10 * p10[k] + w11 * p11[k]) / area);
                    }
                }
            }
        }
    }
}
