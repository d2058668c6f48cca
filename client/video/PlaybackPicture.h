#pragma once

#include "client/video/BitmapInfoHeader.h"
#include "client/video/BmpLock.h"
#include "platform/messages/Message.h"

#include <cstdint>
#include <vector>

// To a camera window: its playback picture changed, draw it again.
inline constexpr plat::UINT WTM_PLAYFRAME = 0x511;

// A camera window's playback picture, shared between the window and the
// player so that the player never holds the window itself. Written only under
// the lock: the player hands over each decoded frame whole instead of copying
// its pixels.
struct CPlaybackPicture {
    explicit CPlaybackPicture(plat::TargetId window = plat::kNoTarget, uint32_t lockWaitMs = CBmpLock::kWaitTimeoutMs)
        : target(window), lock("PlayBmpLock", lockWaitMs) {}

    // The pixels: biSizeImage bytes after the frame's 40-byte header.
    const uint8_t* Pixels() const { return frame.size() > kBitmapInfoHeaderSize ? frame.data() + kBitmapInfoHeaderSize : nullptr; }

    plat::TargetId target; // the window that draws it
    CBmpLock lock;
    BITMAPINFOHEADER header{};
    std::vector<uint8_t> frame; // as decoded: the header, then the pixels
    bool hasPicture = false;
};
