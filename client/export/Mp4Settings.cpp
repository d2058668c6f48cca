/*
 * Turns the dialog's size and quality choices into a picture size and a bit rate. Choices out of
 * range fall back to 320x240 and 300000 bits a second.
 */
#include "client/export/Mp4Settings.h"

#include <array>

namespace {
constexpr std::array<Mp4VideoSize, kMp4SizeChoices> kFixedSizes{{{320, 240}, {352, 240}, {640, 480}, {704, 480}}};
constexpr std::array<int64_t, 7> kBitRates{180000, 300000, 500000, 850000, 1000000, 1250000, 1500000};
} // namespace

Mp4VideoSize Mp4OutputSize(int sizeChoice, const BITMAPINFOHEADER* firstPicture) {
    const Mp4VideoSize fixed =
        sizeChoice >= 0 && sizeChoice < static_cast<int>(kFixedSizes.size()) ? kFixedSizes[static_cast<size_t>(sizeChoice)]
                                                                            : kFixedSizes[0];
    if (!firstPicture || firstPicture->biWidth <= 0 || firstPicture->biHeight <= 0) {
        return fixed;
    }
    const int64_t w = firstPicture->biWidth;
    const int64_t h = firstPicture->biHeight;
    // A 704x240 picture has a ratio of 2.93 and counts as a field picture: at width 320 its height
    // becomes 320 * 240 * 2 / 704 = 218.
    const int64_t fields = static_cast<float>(w) / static_cast<float>(h) >= 2.39f ? 2 : 1;
    int64_t height = int64_t{fixed.width} * h * fields / w;
    // The encoder's 4:2:0 format halves the height for colour, so an odd one is raised by one.
    if (height % 2 != 0) {
        ++height;
    }
    if (height < 2) {
        height = 2;
    }
    if (height > 4096) {
        height = 4096;
    }
    return {fixed.width, static_cast<int>(height)};
}

int64_t Mp4BitRate(int qualityChoice) {
    if (qualityChoice < 0 || qualityChoice >= static_cast<int>(kBitRates.size())) {
        return 300000;
    }
    return kBitRates[static_cast<size_t>(qualityChoice)];
}
