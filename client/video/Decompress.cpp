#include "client/video/Decompress.h"

#include "client/core/LogFile.h"
#include "client/video/AppClosing.h"
#include "client/video/JpegDirectDecoder.h"
#include "client/video/PictureScaler.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/frame.h>
#include <libavutil/imgutils.h>
}

#include <algorithm>
#include <cstring>

namespace {

constexpr int64_t kMaxFramePixels = int64_t{8192} * 8192;

// Feeds one packet and takes the picture it yields, if any. A decoder that still
// holds an unread picture refuses new input; that picture is dropped so that a
// stale state can never block the stream for good.
int DecodePacket(AVCodecContext* context, AVFrame* frame, bool& gotPicture, const AVPacket* packet) {
    gotPicture = false;
    if (packet != nullptr) {
        int result = avcodec_send_packet(context, packet);
        if (result == AVERROR(EAGAIN)) {
            avcodec_receive_frame(context, frame);
            result = avcodec_send_packet(context, packet);
        }
        if (result == AVERROR_EOF) {
            return 0;
        }
        if (result < 0) {
            return result;
        }
    }
    const int result = avcodec_receive_frame(context, frame);
    if (result < 0 && result != AVERROR(EAGAIN) && result != AVERROR_EOF) {
        return result;
    }
    if (result >= 0) {
        gotPicture = true;
    }
    return 0;
}

} // namespace

struct CDecompress::Codec {
    AVCodecContext* context = nullptr;
    AVFrame* decoded = nullptr;
    AVPacket* packet = nullptr;
    AVBufferRef* input = nullptr; // compressed bytes plus zeroed padding
    AVFrame* output = nullptr;    // BGR24 at the output size, padded
    PictureScaler scaler;
    JpegDirectDecoder direct; // frames at the caller's size

    ~Codec() {
        av_frame_free(&output);
        av_buffer_unref(&input);
        av_packet_free(&packet);
        av_frame_free(&decoded);
        avcodec_free_context(&context);
    }

    // Copies the frame into a padded, reference-counted buffer the decoder may
    // read past the end of. Reused while nobody else holds it.
    bool FillPacket(std::span<const uint8_t> bytes, bool keyFrame) {
        const size_t needed = bytes.size() + AV_INPUT_BUFFER_PADDING_SIZE;
        if (input == nullptr || !av_buffer_is_writable(input) || static_cast<size_t>(input->size) < needed) {
            av_buffer_unref(&input);
            const size_t grown = std::max(needed, needed + needed / 2);
            if (grown > static_cast<size_t>(INT32_MAX)) {
                return false;
            }
            input = av_buffer_alloc(grown);
            if (input == nullptr) {
                return false;
            }
        }
        std::memcpy(input->data, bytes.data(), bytes.size());
        std::memset(input->data + bytes.size(), 0, AV_INPUT_BUFFER_PADDING_SIZE);
        av_packet_unref(packet);
        packet->buf = av_buffer_ref(input);
        if (packet->buf == nullptr) {
            return false;
        }
        packet->data = input->data;
        packet->size = static_cast<int>(bytes.size());
        packet->flags = keyFrame ? AV_PKT_FLAG_KEY : 0;
        return true;
    }

    // swscale's vector code writes past the end of a row, so it never writes
    // into the caller's tightly packed picture, only into this padded one of
    // FFmpeg's own making. Kept while the output size stays.
    bool EnsureOutput(int width, int height) {
        if (output != nullptr && output->width == width && output->height == height) {
            return true;
        }
        av_frame_free(&output);
        output = av_frame_alloc();
        if (output == nullptr) {
            return false;
        }
        output->format = AV_PIX_FMT_BGR24;
        output->width = width;
        output->height = height;
        if (av_frame_get_buffer(output, 0) < 0) {
            av_frame_free(&output);
            return false;
        }
        return true;
    }
};

bool HasJpegEndOfImage(std::span<const uint8_t> frame) {
    // Inside the entropy-coded data a 0xFF byte is always followed by 0x00 or
    // a restart marker, so FF D9 there is the end of the picture.
    const size_t from = frame.size() > kJpegTrailerSearch ? frame.size() - kJpegTrailerSearch : 0;
    for (size_t i = frame.size(); i >= from + 2; --i) {
        if (frame[i - 2] == 0xFF && frame[i - 1] == 0xD9) {
            return true;
        }
    }
    return false;
}

CDecompress::CDecompress(const BITMAPINFOHEADER& inHeader)
    : m_pInHeader(std::make_unique<BITMAPINFOHEADER>(inHeader)),
      m_pOutHeader(std::make_unique<BITMAPINFOHEADER>()) {
    // A side of 0 or less has no picture, and its pixel count would wrap.
    if (inHeader.biWidth <= 0 || inHeader.biHeight <= 0 || inHeader.biWidth > kMaxSide ||
        inHeader.biHeight > kMaxSide) {
        return;
    }
    FillBitmapInfoHeader24(*m_pOutHeader, inHeader.biWidth, inHeader.biHeight);

    const AVCodec* codec = avcodec_find_decoder(AV_CODEC_ID_MJPEG);
    if (codec == nullptr) {
        return;
    }
    auto state = std::make_unique<Codec>();
    state->context = avcodec_alloc_context3(codec);
    if (state->context == nullptr) {
        return;
    }
    state->context->width = inHeader.biWidth;
    state->context->height = inHeader.biHeight;
    state->context->bits_per_coded_sample = inHeader.biBitCount;
    // One frame in, one picture out: no frame threading and its delay.
    state->context->thread_count = 1;
    // A frame's own size comes from its bytes, which the host chooses; far
    // beyond any camera it would only tie up memory.
    state->context->max_pixels = kMaxFramePixels;
    state->decoded = av_frame_alloc();
    state->packet = av_packet_alloc();
    if (state->decoded == nullptr || state->packet == nullptr) {
        return;
    }
    if (avcodec_open2(state->context, codec, nullptr) < 0) {
        return;
    }
    m_pCodec = std::move(state);
}

CDecompress::~CDecompress() = default;

bool CDecompress::IsOpen() const {
    return m_pCodec != nullptr;
}

bool CDecompress::IsSameFormat(const BITMAPINFOHEADER& header) const {
    return IsOpen() && IsSameFrameFormat(header, *m_pInHeader);
}

int CDecompress::Decompress(const BITMAPINFOHEADER* inHeader, std::span<const uint8_t> data,
                            BITMAPINFOHEADER* outHeader, std::span<uint8_t> outPixels, bool keyFrame) {
    m_bGavePicture = false;
    if (IsApplicationClosing()) {
        return 1;
    }
    if (inHeader == nullptr || data.data() == nullptr || outPixels.data() == nullptr) {
        return 1;
    }
    if (!IsOpen() || outHeader == nullptr) {
        return 1;
    }
    if (outHeader->biWidth == 0 || outHeader->biHeight == 0) {
        FillBitmapInfoHeader24(*outHeader, inHeader->biWidth, inHeader->biHeight);
    }
    const int outWidth = outHeader->biWidth;
    const int outHeight = outHeader->biHeight;
    if (outWidth <= 0 || outHeight <= 0 ||
        av_image_check_size(static_cast<unsigned>(outWidth), static_cast<unsigned>(outHeight), 0, nullptr) <
            0) {
        return 1;
    }
    const int64_t rowBytes = int64_t{outWidth} * 3;
    if (static_cast<uint64_t>(rowBytes * outHeight) > outPixels.size()) {
        return 1;
    }

    // The header's length is the sender's word; the span is what really arrived.
    const auto frame = data.first(std::min<size_t>(inHeader->biSizeImage, data.size()));
    if (!HasJpegEndOfImage(frame)) {
        if (!m_bDropLogged) {
            m_bDropLogged = true;
            g_ExceptionsLog.WriteEx(
                CLogFile::kPrefixAll,
                "Decompress: frame of %zu bytes without an end of image dropped (first of this "
                "stream)\n",
                frame.size());
        }
        return 0;
    }
    Codec& codec = *m_pCodec;
    const auto picture = outPixels.first(static_cast<size_t>(rowBytes * outHeight));
    if (codec.direct.DecodeBottomUp(frame, outWidth, outHeight, picture)) {
        m_bGavePicture = true;
        return 0;
    }
    if (!codec.FillPacket(frame, keyFrame)) {
        return 1;
    }
    bool gotPicture = false;
    DecodePacket(codec.context, codec.decoded, gotPicture, codec.packet);
    av_packet_unref(codec.packet);
    if (!gotPicture) {
        return 0;
    }

    const AVFrame* decoded = codec.decoded;
    const bool fullRange = decoded->color_range == AVCOL_RANGE_JPEG;
    const bool converted =
        decoded->width > 0 && decoded->height > 0 && codec.EnsureOutput(outWidth, outHeight) &&
        codec.scaler.Convert(decoded->data, decoded->linesize, decoded->width, decoded->height,
                             static_cast<AVPixelFormat>(decoded->format), fullRange, codec.output->data,
                             codec.output->linesize, outWidth, outHeight, AV_PIX_FMT_BGR24, true);
    av_frame_unref(codec.decoded);
    if (!converted) {
        return 1;
    }
    // The caller's picture is bottom-up: its first row is the picture's last.
    const uint8_t* top = codec.output->data[0];
    const int stride = codec.output->linesize[0];
    for (int row = 0; row < outHeight; ++row) {
        std::memcpy(picture.data() + rowBytes * (outHeight - 1 - row),
                    top + static_cast<ptrdiff_t>(stride) * row, static_cast<size_t>(rowBytes));
    }
    m_bGavePicture = true;
    return 0;
}
