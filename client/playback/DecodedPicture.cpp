/*
 * Accepts a decoded frame only when its leading bitmap header agrees with the number of bytes that
 * follow.
 */
#include "client/playback/DecodedPicture.h"

#include <span>

bool ReadDecodedPicture(const std::vector<uint8_t>& frame, BITMAPINFOHEADER& header) {
    if (frame.size() < kBitmapInfoHeaderSize) {
        return false;
    }
    header = ReadBitmapInfoHeaderLE(std::span<const uint8_t, kBitmapInfoHeaderSize>(frame.data(), kBitmapInfoHeaderSize));
    // Widened before negating, so a height of -2147483648 cannot overflow and simply fails the
    // side limit.
    const int64_t height = header.biHeight < 0 ? -int64_t{header.biHeight} : int64_t{header.biHeight};
    return header.biSize == kBitmapInfoHeaderSize && header.biWidth >= 1 && header.biWidth <= kMaxDecodedSide &&
           height >= 1 && height <= kMaxDecodedSide && header.biSizeImage > 0 &&
           header.biSizeImage == frame.size() - kBitmapInfoHeaderSize;
}
