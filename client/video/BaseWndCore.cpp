/*
 * Holds the lazily allocated picture buffers and the integer arithmetic that fits or scales a
 * picture. Both size rules double the height of pictures with an aspect of 2.39 or more, so they
 * must change together.
 */
#include "client/video/BaseWndCore.h"

void CBaseWndCore::EnsureFrameBuffer(const BITMAPINFOHEADER& header) {
    if (header.biSizeImage > m_nFrameBufferCapacity) {
        // The old block is freed before the new one is allocated, so its content is lost and spans
        // taken earlier dangle. Call GetFrameBuffer again after this.
        m_pFrameBuffer.reset();
        m_pFrameBuffer = std::make_unique<uint8_t[]>(header.biSizeImage);
        m_nFrameBufferCapacity = header.biSizeImage;
    }
}

std::span<uint8_t> CBaseWndCore::EnsureDewarpBuffer() {
    if (m_pDewarpBuffer == nullptr) {
        m_pDewarpBuffer = std::make_unique<uint8_t[]>(kDewarpBufferBytes);
    }
    // Later calls return the same memory with its previous content; it is zero-filled only once.
    return {m_pDewarpBuffer.get(), kDewarpBufferBytes};
}

CRect CBaseWndCore::FitPicture(const CRect& picture, const CRect& target) {
    const int64_t pw = picture.Width();
    const int64_t ph = picture.Height();
    const int64_t tw = target.Width();
    const int64_t th = target.Height();
    // An empty picture or target has no aspect; the target is all there is.
    if (pw <= 0 || ph <= 0 || tw <= 0 || th <= 0) {
        return target;
    }
    const auto pa = static_cast<float>(static_cast<double>(pw) / static_cast<double>(ph));
    const auto ta = static_cast<float>(static_cast<double>(tw) / static_cast<double>(th));
    if (pa == ta) {
        return target;
    }
    CRect r = target;
    if (static_cast<double>(pa) >= 2.39) {
        // 704 x 240 has aspect 2.93, so an 800 x 600 target gives h = 800 * 240 * 2 / 704 = 545,
        // top 27 and bottom 573.
        const auto h = static_cast<int32_t>(tw * ph * 2 / pw);
        r.top = (target.bottom - h) / 2;
        r.bottom = target.bottom - r.top;
    } else if (ta <= pa) {
        // 1920 x 1080 in 800 x 600 gives h = 450, so rows 75 to 525.
        const auto h = static_cast<int32_t>(tw * ph / pw);
        r.top = (target.bottom - h) / 2;
        r.bottom = target.bottom - r.top;
    } else {
        // 640 x 480 in 1000 x 600 gives w = 800, so columns 100 to 900.
        const auto w = static_cast<int32_t>(th * pw / ph);
        r.left = (target.right - w) / 2;
        r.right = target.right - r.left;
    }
    return r;
}

int32_t CBaseWndCore::ScaleFrameHeight(int32_t sourceWidth, int32_t sourceHeight, int32_t targetWidth) {
    if (sourceWidth <= 0 || sourceHeight <= 0 || targetWidth <= 0) {
        return 0;
    }
    const float aspect = static_cast<float>(sourceWidth) / static_cast<float>(sourceHeight);
    const int64_t lines =
        static_cast<double>(aspect) >= 2.39 ? int64_t{sourceHeight} * 2 : int64_t{sourceHeight};
    // The division truncates before the rounding to even: 720 x 480 at width 320 gives 213, then
    // 214.
    auto height = static_cast<int32_t>(int64_t{targetWidth} * lines / sourceWidth);
    if (height > 0 && height % 2 != 0) {
        ++height;
    }
    return height;
}
