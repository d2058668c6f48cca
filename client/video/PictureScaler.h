#pragma once

// Internal to the codec: a cached swscale context between one picture layout and
// another. Included only by the codec's source files, never by public headers.

extern "C" {
#include <libavutil/pixfmt.h>
}

#include <cstdint>

struct SwsContext;

class PictureScaler {
public:
    PictureScaler() = default;
    ~PictureScaler();
    PictureScaler(const PictureScaler&) = delete;
    PictureScaler& operator=(const PictureScaler&) = delete;

    // Converts (and scales, bicubic) one whole picture. Both pictures must carry
    // FFmpeg's padding (av_frame_get_buffer): the vector code reads and writes
    // past the end of rows. False when no conversion context could be built.
    bool Convert(const uint8_t* const src[], const int srcStride[], int srcW, int srcH,
                 AVPixelFormat srcFormat, bool srcFullRange, uint8_t* const dst[], const int dstStride[],
                 int dstW, int dstH, AVPixelFormat dstFormat, bool dstFullRange);

private:
    struct Key {
        int srcW = 0;
        int srcH = 0;
        int srcFormat = AV_PIX_FMT_NONE;
        bool srcFullRange = false;
        int dstW = 0;
        int dstH = 0;
        int dstFormat = AV_PIX_FMT_NONE;
        bool dstFullRange = false;
        bool operator==(const Key&) const = default;
    };

    bool Prepare(const Key& key);

    SwsContext* m_pContext = nullptr;
    Key m_key;
};

// The "J" formats are the full-range forms of the planar YUV formats. swscale
// wants the plain format plus a range flag; given a J format it rewrites its own
// copy of the format, which defeats context caching, so they are mapped here.
AVPixelFormat PlainYuvFormat(AVPixelFormat format, bool& fullRange);
