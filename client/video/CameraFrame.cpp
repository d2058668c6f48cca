/*
 * Releases one channel's frame buffers and resets the record for reuse.
 */
#include "client/video/CameraFrame.h"

#include <cstdlib>

void tagCameraFrame::Clear() {
    dwFlags = 0;
    // Tested before the flag is reset below; a borrowed frame is only forgotten, not freed.
    if (bOwnsCompressed) {
        std::free(pCompressed);
    }
    std::free(pPixels);
    std::free(pHeader);
    std::free(pCompressedHeader);
    std::free(pMotion);
    pCompressed = nullptr;
    pPixels = nullptr;
    pHeader = nullptr;
    pCompressedHeader = nullptr;
    pMotion = nullptr;
    nMotionSize = 0;
    bNewFrame = false;
    bOwnsCompressed = false;
    bRepeated = false;
}
