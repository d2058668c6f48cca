/*
 * Paints synthetic pictures as packed blue-green-red pixels and compresses them with TurboJPEG.
 * Both makers fill a pixel buffer and share Encode, which turns a failure into an empty result.
 */
#include "tools/testhost/JpegFrames.h"

#include <turbojpeg.h>

#include <cstddef>

namespace testhost {

namespace {

std::vector<uint8_t> Encode(const std::vector<uint8_t>& pixels, int width, int height, int quality) {
    tjhandle handle = tjInitCompress();
    if (handle == nullptr) {
        return {};
    }
    unsigned char* jpeg = nullptr;
    unsigned long size = 0;
    std::vector<uint8_t> out;
    // The pitch of 0 means rows without padding. The library allocates the output, so it is copied
    // and then released with tjFree, also after a failure.
    if (tjCompress2(handle, pixels.data(), width, 0, height, TJPF_BGR, &jpeg, &size, TJSAMP_420, quality, 0) == 0) {
        out.assign(jpeg, jpeg + size);
    }
    tjFree(jpeg);
    tjDestroy(handle);
    return out;
}

} // namespace

std::vector<uint8_t> MakeJpegFrame(int width, int height, uint8_t blue, uint8_t green, uint8_t red,
                                   int quality) {
    std::vector<uint8_t> pixels(static_cast<size_t>(width) * height * 3);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            uint8_t* p = &pixels[(static_cast<size_t>(y) * width + x) * 3];
            // The grain runs from 0 to 3 and changes only the two lowest bits: at x 5, y 2 it is
            // 3, and a blue of 200 becomes 203.
            const uint8_t grain = static_cast<uint8_t>(((x ^ y) & 3));
            p[0] = static_cast<uint8_t>(blue ^ grain);
            p[1] = static_cast<uint8_t>(green ^ grain);
            p[2] = static_cast<uint8_t>(red ^ grain);
        }
    }
    return Encode(pixels, width, height, quality);
}

std::vector<uint8_t> MakeStripedJpegFrame(int width, int height, uint8_t blue, uint8_t green, uint8_t red) {
    std::vector<uint8_t> pixels(static_cast<size_t>(width) * height * 3);
    for (int y = 0; y < height; ++y) {
        // Odd columns are skipped and stay black, because the vector starts out zeroed.
        for (int x = 0; x < width; x += 2) {
            uint8_t* p = &pixels[(static_cast<size_t>(y) * width + x) * 3];
            p[0] = blue;
            p[1] = green;
            p[2] = red;
        }
    }
    return Encode(pixels, width, height, 90);
}

} // namespace testhost
