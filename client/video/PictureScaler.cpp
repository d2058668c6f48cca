/*
 * Scales and converts pictures through one swscale context kept between calls. Convert describes
 * the job as a key, Prepare rebuilds the context only when that key differs from the last, and
 * sws_scale then does the work. There is no lock, so calls on one object must not overlap.
 */
#include "client/video/PictureScaler.h"

extern "C" {
#include <libavutil/opt.h>
#include <libswscale/swscale.h>
}

// Only ever raises fullRange: YUVJ420P becomes YUV420P with the flag true, while other formats
// leave the caller's value as it was.
AVPixelFormat PlainYuvFormat(AVPixelFormat format, bool& fullRange) {
    switch (format) {
    case AV_PIX_FMT_YUVJ420P:
        fullRange = true;
        return AV_PIX_FMT_YUV420P;
    case AV_PIX_FMT_YUVJ422P:
        fullRange = true;
        return AV_PIX_FMT_YUV422P;
    case AV_PIX_FMT_YUVJ444P:
        fullRange = true;
        return AV_PIX_FMT_YUV444P;
    case AV_PIX_FMT_YUVJ440P:
        fullRange = true;
        return AV_PIX_FMT_YUV440P;
    case AV_PIX_FMT_YUVJ411P:
        fullRange = true;
        return AV_PIX_FMT_YUV411P;
    default:
        return format;
    }
}

PictureScaler::~PictureScaler() {
    sws_freeContext(m_pContext);
}

bool PictureScaler::Prepare(const Key& key) {
    // The null test matters after a failed build, when m_key still describes an earlier context
    // that has been freed.
    if (m_pContext != nullptr && key == m_key) {
        return true;
    }
    sws_freeContext(m_pContext);
    m_pContext = sws_alloc_context();
    if (m_pContext == nullptr) {
        return false;
    }
    // The ranges go in before the context is built: set afterwards they do not
    // reach swscale's special unscaled converters. The matrix stays the
    // default BT.601 that JPEG uses.
    const bool ok = av_opt_set_int(m_pContext, "srcw", key.srcW, 0) >= 0 &&
                    av_opt_set_int(m_pContext, "srch", key.srcH, 0) >= 0 &&
                    av_opt_set_int(m_pContext, "src_format", key.srcFormat, 0) >= 0 &&
                    av_opt_set_int(m_pContext, "src_range", key.srcFullRange ? 1 : 0, 0) >= 0 &&
                    av_opt_set_int(m_pContext, "dstw", key.dstW, 0) >= 0 &&
                    av_opt_set_int(m_pContext, "dsth", key.dstH, 0) >= 0 &&
                    av_opt_set_int(m_pContext, "dst_format", key.dstFormat, 0) >= 0 &&
                    av_opt_set_int(m_pContext, "dst_range", key.dstFullRange ? 1 : 0, 0) >= 0 &&
                    av_opt_set_int(m_pContext, "sws_flags", SWS_BICUBIC, 0) >= 0 &&
                    sws_init_context(m_pContext, nullptr, nullptr) >= 0;
    if (!ok) {
        sws_freeContext(m_pContext);
        // Cleared so that neither the next Prepare nor the destructor frees it again.
        m_pContext = nullptr;
        return false;
    }
    m_key = key;
    return true;
}

bool PictureScaler::Convert(const uint8_t* const src[], const int srcStride[], int srcW, int srcH,
                            AVPixelFormat srcFormat, bool srcFullRange, uint8_t* const dst[],
                            const int dstStride[], int dstW, int dstH, AVPixelFormat dstFormat,
                            bool dstFullRange) {
    Key key;
    key.srcW = srcW;
    key.srcH = srcH;
    key.srcFullRange = srcFullRange;
    // The caller's range must be in the key before this call, which may override it with full
    // range.
    key.srcFormat = PlainYuvFormat(srcFormat, key.srcFullRange);
    key.dstW = dstW;
    key.dstH = dstH;
    key.dstFullRange = dstFullRange;
    key.dstFormat = PlainYuvFormat(dstFormat, key.dstFullRange);
    if (!Prepare(key)) {
        return false;
    }
    // The whole picture goes in as one slice from row 0; the result is the number of rows written,
    // so 0 or a negative error code counts as failure.
    return sws_scale(m_pContext, src, srcStride, 0, srcH, dst, dstStride) > 0;
}
