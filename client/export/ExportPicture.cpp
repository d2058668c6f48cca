/*
 * Checks a decoded picture's header against the bytes behind it and hands out a view of the
 * pixels; nothing is copied, so the block must outlive the picture.
 */
#include "client/export/ExportPicture.h"

#include "client/video/BitmapInfoHeader.h"

bool LoadExportPicture(std::span<uint8_t> block, ExportPicture& out) {
    out = ExportPicture{};
    if (block.size() < kBitmapInfoHeaderSize) {
        return false;
    }
    const BITMAPINFOHEADER h =
        ReadBitmapInfoHeaderLE(std::span<const uint8_t, kBitmapInfoHeaderSize>(block.data(), kBitmapInfoHeaderSize));
    // A negative height, which marks top-down rows, is refused too.
    if (h.biBitCount != 24 || h.biWidth < 1 || h.biWidth > kExportMaxPictureSide || h.biHeight < 1 ||
        h.biHeight > kExportMaxPictureSide) {
        return false;
    }
    // Rows have no padding here. The side limits keep this at 4096 * 4096 * 3 = 50331648 or less.
    const size_t bytes = static_cast<size_t>(h.biWidth) * static_cast<size_t>(h.biHeight) * 3;
    if (block.size() - kBitmapInfoHeaderSize < bytes) {
        return false;
    }
    out.width = h.biWidth;
    out.height = h.biHeight;
    out.pixels = block.subspan(kBitmapInfoHeaderSize, bytes);
    return true;
}
