/*
 * Encodes bottom-up BGR pictures to MJPEG through libavcodec. The constructor builds the encoder
 * and two reusable pictures; any failure there drops the codec, which is what marks the instance
 * closed. Each Compress call flips the rows into the first picture, converts that to planar YUV in
 * the second, sends it to the encoder and copies the packet out. Output fields change only after
 * success, so a failed call leaves the last frame readable.
 */
#include "client/video/Compress.h"

#include "client/video/AppClosing.h"
#include "client/video/PictureScaler.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/frame.h>
}

#include <algorithm>
#include <cstring>

namespace {
constexpr uint32_t kTagMjpg = MakeFourCC('m', 'j', 'p', 'g');
constexpr uint32_t kTagDmb1 = MakeFourCC('d', 'm', 'b', '1');
} // namespace

struct CCompress::Codec {
    AVCodecContext* context = nullptr;
    AVFrame* source = nullptr;  // the caller's picture, top-down, padded for swscale
    AVFrame* picture = nullptr; // planar picture handed to the encoder
    AVPacket* packet = nullptr;
    PictureScaler scaler;
    int64_t nextPts = 0; // the encoder wants rising time stamps, also after a failed frame

    // The libav free functions accept null, so a codec abandoned halfway through construction is
    // released correctly too.
    ~Codec() {
        av_packet_free(&packet);
        av_frame_free(&picture);
        av_frame_free(&source);
        avcodec_free_context(&context);
    }
};

// Maps quality 0..9999 to a quantiser of 19..0, higher quality giving a lower number. For 8500:
// 0.1499 x 30 + 1.5 is 5.997, cut to 5, and 5 x 7 / 11 gives 3 in integer division.
int CCompress::QuantizerForQuality(int32_t quality) {
    int q = static_cast<int>((1.0 - quality / 9999.0) * 30 + 1 + 0.5);
    return q * 7 / 11;
}

// The compressor tag does not select the codec: output is MJPEG whatever it is, and the tag only
// takes part in the key-frame decision. A negative interval is kept as given.
CCompress::CCompress(const BITMAPINFOHEADER& inHeader, int32_t keyFrameInterval, int32_t quality,
                     uint32_t compressorTag)
    : m_nCompressorTag(compressorTag), m_nKeyFrameInterval(keyFrameInterval == 0 ? 10 : keyFrameInterval),
      m_nQuality(quality), m_pOutHeader(std::make_unique<BITMAPINFOHEADER>()),
      m_pInHeader(std::make_unique<BITMAPINFOHEADER>(inHeader)) {
    BITMAPINFOHEADER& out = *m_pOutHeader;
    out.biSize = kBitmapInfoHeaderSize;
    out.biWidth = inHeader.biWidth;
    out.biHeight = inHeader.biHeight;
    out.biPlanes = 1;
    out.biBitCount = inHeader.biBitCount;
    out.biCompression = kTagMjpg;

    const AVCodec* codec = avcodec_find_encoder(AV_CODEC_ID_MJPEG);
    if (codec == nullptr) {
        return;
    }
    m_pCodec = std::make_unique<Codec>();
    AVCodecContext* context = avcodec_alloc_context3(codec);
    m_pCodec->context = context;
    if (context == nullptr) {
        m_pCodec.reset();
        return;
    }
    context->time_base = AVRational{1, 25};
    context->coded_width = inHeader.biWidth;
    context->coded_height = inHeader.biHeight;
    context->width = inHeader.biWidth;
    context->height = inHeader.biHeight;
    context->bits_per_coded_sample = inHeader.biBitCount;
    context->gop_size = m_nKeyFrameInterval;
    context->max_b_frames = 0;
    context->pix_fmt = AV_PIX_FMT_YUVJ420P;
    context->color_range = AVCOL_RANGE_JPEG;
    // Needs the context in place, and runs before avcodec_open2 so that the encoder opens with its
    // quantiser limits set.
    SetQuality(quality);

    m_pCodec->source = av_frame_alloc();
    m_pCodec->picture = av_frame_alloc();
    m_pCodec->packet = av_packet_alloc();
    if (m_pCodec->source == nullptr || m_pCodec->picture == nullptr || m_pCodec->packet == nullptr ||
        avcodec_open2(context, codec, nullptr) < 0) {
        m_pCodec.reset();
        return;
    }
    // Both pictures are made once, with the padding that swscale's vector code
    // reads and writes beyond the end of a row.
    AVFrame* source = m_pCodec->source;
    source->format = AV_PIX_FMT_BGR24;
    source->width = context->width;
    source->height = context->height;
    AVFrame* picture = m_pCodec->picture;
    picture->format = AV_PIX_FMT_YUVJ420P;
    picture->color_range = AVCOL_RANGE_JPEG;
    picture->width = context->width;
    picture->height = context->height;
    if (av_frame_get_buffer(source, 0) < 0 || av_frame_get_buffer(picture, 0) < 0) {
        m_pCodec.reset();
    }
}

// Defined here because unique_ptr needs the complete Codec type to delete it.
CCompress::~CCompress() = default;

bool CCompress::IsOpen() const {
    return m_pCodec != nullptr;
}

bool CCompress::SetQuality(int32_t quality) {
    m_nQuantizer = QuantizerForQuality(quality);
    if (m_pCodec != nullptr && m_pCodec->context != nullptr) {
        // The encoder refuses a quantiser of 0, which the best qualities give;
        // 1 is the finest it takes.
        const int q = std::max(m_nQuantizer, 1);
        m_pCodec->context->qmin = q;
        m_pCodec->context->qmax = q;
    }
    return true;
}

bool CCompress::IsSameFormat(const BITMAPINFOHEADER& header) const {
    return IsOpen() && IsSameFrameFormat(header, *m_pInHeader);
}

// With either MJPEG tag every frame is a key frame. With other tags and interval 10, frames 0, 10,
// 20 are. The test for a positive interval keeps a negative one out of the unsigned remainder;
// then only frame 0 qualifies.
bool CCompress::IsKeyFrame() const {
    return m_nFrameCounter == 0 || (m_nKeyFrameInterval > 0 && m_nFrameCounter % m_nKeyFrameInterval == 0) ||
           m_nCompressorTag == kTagMjpg || m_nCompressorTag == kTagDmb1;
}

uint32_t CCompress::Compress(const BITMAPINFOHEADER* inHeader, std::span<const uint8_t> pixels,
                             bool& keyFrame) {
    keyFrame = false;
    if (IsApplicationClosing()) {
        return 0;
    }
    // The header is only checked for null. The size comes from the encoder's context, so a caller
    // must have matched the format beforehand.
    if (inHeader == nullptr || pixels.data() == nullptr || !IsOpen()) {
        return 0;
    }
    AVCodecContext* context = m_pCodec->context;
    AVFrame* picture = m_pCodec->picture;
    const int width = context->width;
    const int height = context->height;
    const int64_t rowBytes = int64_t{width} * 3;
    // Computed in 64 bits; a 320 x 240 picture needs 230400 bytes. A larger buffer is accepted and
    // its tail ignored.
    if (static_cast<uint64_t>(rowBytes * height) > pixels.size()) {
        return 0;
    }
    // The encoder may still hold the previous picture; never write under it.
    if (av_frame_make_writable(picture) < 0) {
        return 0;
    }

    // Input row i is picture row height - 1 - i: the bottom-up picture becomes top-down.
    AVFrame* source = m_pCodec->source;
    // Copied row by row because linesize may exceed the packed row length. At height 240, input
    // row 0 lands in row 239.
    for (int row = 0; row < height; ++row) {
        std::memcpy(source->data[0] + static_cast<ptrdiff_t>(source->linesize[0]) * (height - 1 - row),
                    pixels.data() + rowBytes * row, static_cast<size_t>(rowBytes));
    }
    // Both sizes are equal, so this step changes the pixel format, not the dimensions.
    if (!m_pCodec->scaler.Convert(source->data, source->linesize, width, height, AV_PIX_FMT_BGR24, true,
                                  picture->data, picture->linesize, width, height, AV_PIX_FMT_YUVJ420P,
                                  true)) {
        return 0;
    }

    // Decided from the count of frames encoded so far. As a failure does not advance that count, a
    // failed first frame leaves the next one a key frame. The caller's flag is set before
    // encoding, so only a nonzero return means that a frame exists.
    const bool key = IsKeyFrame();
    if (key) {
        keyFrame = true;
    }
    picture->pts = m_pCodec->nextPts++;
    // NONE leaves the choice of picture type to the encoder.
    picture->pict_type = key ? AV_PICTURE_TYPE_I : AV_PICTURE_TYPE_NONE;

    AVPacket* packet = m_pCodec->packet;
    if (avcodec_send_frame(context, picture) < 0) {
        return 0;
    }
    // One packet is expected per picture sent, as B-frames are turned off. Unreferencing it here
    // leaves the packet empty for the next call.
    if (avcodec_receive_packet(context, packet) < 0 || packet->size <= 0) {
        av_packet_unref(packet);
        return 0;
    }
    if (key) {
        packet->flags |= AV_PKT_FLAG_KEY;
    }

    const auto size = static_cast<uint32_t>(packet->size);
    m_pOutHeader->biSizeImage = size;
    m_nOutHeaderSize = m_pOutHeader->biSize;
    // The bytes are copied because the packet's buffer is given back two lines below; GetEncoded
    // then reads this copy.
    m_pEncoded.assign(packet->data, packet->data + size);
    m_nEncodedSize = size;
    av_packet_unref(packet);
    ++m_nFrameCounter;
    return size;
}
