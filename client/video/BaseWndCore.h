#pragma once

#include "client/video/BitmapInfoHeader.h"
#include "client/video/Rect.h"

#include <array>
#include <cstdint>
#include <memory>
#include <span>

// What every picture window shares apart from the window itself: the working
// picture buffer, the dewarp buffer, the cached client size, the overlay
// bookkeeping, and the rules for fitting a picture into a rectangle. The base
// video window adds its window, background brush and overlay font on top.
// Used only on the thread that draws the window.
class CBaseWndCore {
public:
    // 1024 x 768 x 3: the largest dewarped picture.
    static constexpr uint32_t kDewarpBufferBytes = 2359296;

    CBaseWndCore() = default;
    virtual ~CBaseWndCore() = default;

    CBaseWndCore(const CBaseWndCore&) = delete;
    CBaseWndCore& operator=(const CBaseWndCore&) = delete;

    // Grows the frame buffer (zero-filled) to the header's image size; never shrinks.
    void EnsureFrameBuffer(const BITMAPINFOHEADER& header);
    std::span<uint8_t> GetFrameBuffer() { return {m_pFrameBuffer.get(), m_nFrameBufferCapacity}; }
    uint32_t GetFrameBufferCapacity() const { return m_nFrameBufferCapacity; }

    // Allocates the zero-filled dewarp buffer on first use.
    std::span<uint8_t> EnsureDewarpBuffer();
    bool HasDewarpBuffer() const { return m_pDewarpBuffer != nullptr; }

    // Where a picture of the first rectangle's size is drawn inside the target
    // (which starts at 0, 0): centred, keeping its aspect; pictures of half the
    // lines (aspect 2.39 or more) are shown at double height.
    static CRect FitPicture(const CRect& picture, const CRect& target);

    // Height of a picture scaled to targetWidth: doubled for half-line pictures,
    // rounded up to an even number.
    static int32_t ScaleFrameHeight(int32_t sourceWidth, int32_t sourceHeight, int32_t targetWidth);

    int32_t m_nClientWidth = 0;
    int32_t m_nClientHeight = 0;
    // Overlay text lines already placed in this drawing: top-left, top-right,
    // bottom-left, bottom-right.
    std::array<int32_t, 4> m_nCornerLines{};
    bool m_bMaximized = false;
    // Set once and never changed; the full-screen window's tile lookup reads it.
    bool m_bAlwaysSet = true;
    // Set by a full-screen tile while the middle button steers a PTZ camera.
    bool m_bMiddleButtonSteering = false;

private:
    std::unique_ptr<uint8_t[]> m_pFrameBuffer;
    uint32_t m_nFrameBufferCapacity = 0;
    std::unique_ptr<uint8_t[]> m_pDewarpBuffer;
};
