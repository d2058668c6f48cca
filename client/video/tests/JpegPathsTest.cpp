// The two ways a frame is decoded: straight into the caller's rows when it is
// at the caller's size, through FFmpeg and swscale otherwise.

#include "client/video/Compress.h"
#include "client/video/Decompress.h"
#include "client/video/JpegDirectDecoder.h"

#include "client/video/tests/TestPictures.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/frame.h>
}
#include <turbojpeg.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

namespace {

constexpr int32_t kWidth = 96;
constexpr int32_t kHeight = 64;
const testpic::Bgr kTop{30, 200, 60};
const testpic::Bgr kBottom{220, 40, 160};

bool Near(testpic::Bgr c, testpic::Bgr want) {
    constexpr int kTolerance = 14;
    return std::abs(c.b - want.b) <= kTolerance && std::abs(c.g - want.g) <= kTolerance &&
           std::abs(c.r - want.r) <= kTolerance;
}

std::vector<uint8_t> Picture() {
    return testpic::TopBottom(kWidth, kHeight, kTop, kBottom);
}

std::vector<uint8_t> ByOurEncoder() {
    const BITMAPINFOHEADER header = testpic::Header24(kWidth, kHeight);
    CCompress encoder(header, 10, 8500, MakeFourCC('m', 'j', 'p', 'g'));
    bool key = false;
    const auto pixels = Picture();
    if (encoder.Compress(&header, pixels, key) == 0) {
        return {};
    }
    return {encoder.GetEncoded().begin(), encoder.GetEncoded().end()};
}

std::vector<uint8_t> ByTurboJpeg(int subsampling) {
    const auto pixels = Picture();
    tjhandle handle = tjInitCompress();
    unsigned char* jpeg = nullptr;
    unsigned long size = 0;
    std::vector<uint8_t> bytes;
    if (tjCompress2(handle, pixels.data(), kWidth, kWidth * 3, kHeight, TJPF_BGR, &jpeg, &size, subsampling, 90,
                    TJFLAG_BOTTOMUP) == 0) {
        bytes.assign(jpeg, jpeg + size);
    }
    tjFree(jpeg);
    tjDestroy(handle);
    return bytes;
}

// Many cameras leave the Huffman tables out of every frame and rely on the
// standard ones.
std::vector<uint8_t> WithoutHuffmanTables(std::vector<uint8_t> jpeg) {
    const size_t original = jpeg.size();
    size_t at = 2;
    while (at + 4 <= jpeg.size() && jpeg[at] == 0xFF && jpeg[at + 1] != 0xDA) {
        const size_t length = 2 + (static_cast<size_t>(jpeg[at + 2]) << 8 | jpeg[at + 3]);
        if (jpeg[at + 1] == 0xC4) {
            jpeg.erase(jpeg.begin() + static_cast<ptrdiff_t>(at),
                       jpeg.begin() + static_cast<ptrdiff_t>(std::min(at + length, jpeg.size())));
        } else {
            at += length;
        }
    }
    EXPECT_LT(jpeg.size(), original) << "no tables found to leave out";
    return jpeg;
}

// Lossless JPEG, which the direct path does not take and FFmpeg does.
std::vector<uint8_t> LosslessByFFmpeg() {
    const AVCodec* codec = avcodec_find_encoder(AV_CODEC_ID_LJPEG);
    if (codec == nullptr) {
        return {};
    }
    AVCodecContext* context = avcodec_alloc_context3(codec);
    context->width = kWidth;
    context->height = kHeight;
    context->time_base = AVRational{1, 25};
    context->pix_fmt = AV_PIX_FMT_BGR24;
    AVFrame* frame = av_frame_alloc();
    AVPacket* packet = av_packet_alloc();
    std::vector<uint8_t> bytes;
    frame->format = AV_PIX_FMT_BGR24;
    frame->width = kWidth;
    frame->height = kHeight;
    if (avcodec_open2(context, codec, nullptr) >= 0 && av_frame_get_buffer(frame, 0) >= 0) {
        const auto pixels = Picture();
        for (int row = 0; row < kHeight; ++row) {
            std::copy_n(&pixels[static_cast<size_t>(kHeight - 1 - row) * kWidth * 3], kWidth * 3,
                        frame->data[0] + static_cast<ptrdiff_t>(frame->linesize[0]) * row);
        }
        if (avcodec_send_frame(context, frame) >= 0 && avcodec_receive_packet(context, packet) >= 0) {
            bytes.assign(packet->data, packet->data + packet->size);
        }
    }
    av_packet_free(&packet);
    av_frame_free(&frame);
    avcodec_free_context(&context);
    return bytes;
}

// Catches a frame kind decoded upside down, in the wrong colours, or lost
// between the two paths: each kind either takes the direct path or is
// handed on, and the caller gets the same picture either way.
TEST(JpegPathsTest, EachFrameKindReachesTheCallerTheRightWayUp) {
    const struct {
        const char* name;
        std::function<std::vector<uint8_t>()> make;
        bool direct;
    } cases[] = {
        {"our encoder, 4:2:0", ByOurEncoder, true},
        {"4:2:2", [] { return ByTurboJpeg(TJSAMP_422); }, true},
        {"4:4:4 without Huffman tables", [] { return WithoutHuffmanTables(ByTurboJpeg(TJSAMP_444)); }, true},
        {"4:2:0 without Huffman tables", [] { return WithoutHuffmanTables(ByTurboJpeg(TJSAMP_420)); }, true},
        {"lossless", LosslessByFFmpeg, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<uint8_t> frame = c.make();
        ASSERT_FALSE(frame.empty());

        std::vector<uint8_t> direct(static_cast<size_t>(kWidth) * kHeight * 3, 0x5A);
        JpegDirectDecoder decoder;
        EXPECT_EQ(decoder.DecodeBottomUp(frame, kWidth, kHeight, direct), c.direct);

        BITMAPINFOHEADER in = testpic::Header24(kWidth, kHeight);
        in.biCompression = MakeFourCC('m', 'j', 'p', 'g');
        in.biSizeImage = static_cast<uint32_t>(frame.size());
        CDecompress decompress(in);
        BITMAPINFOHEADER out = testpic::Header24(kWidth, kHeight);
        std::vector<uint8_t> picture(out.biSizeImage, 0x5A);
        ASSERT_EQ(decompress.Decompress(&in, frame, &out, picture, true), 0);
        for (const int32_t x : {0, kWidth / 2, kWidth - 1}) {
            EXPECT_TRUE(Near(testpic::At(picture, kWidth, kHeight, x, 2), kTop)) << "x " << x;
            EXPECT_TRUE(Near(testpic::At(picture, kWidth, kHeight, x, kHeight - 3), kBottom)) << "x " << x;
        }
        if (c.direct) {
            EXPECT_EQ(picture, direct);
        }
    }
}

// Catches the direct path writing a frame that is neither at the caller's
// size nor at one of its reductions into the caller's picture instead of
// leaving it to the scaling path.
TEST(JpegPathsTest, DirectPathLeavesOtherSizesAlone) {
    const std::vector<uint8_t> frame = ByOurEncoder();
    ASSERT_FALSE(frame.empty());
    JpegDirectDecoder decoder;
    for (const auto& [width, height] : {std::pair{kWidth / 2 + 1, kHeight / 2}, std::pair{kWidth / 3, kHeight / 3},
                                        std::pair{kWidth, kHeight + 2}}) {
        std::vector<uint8_t> picture(static_cast<size_t>(width) * height * 3, 0x5A);
        EXPECT_FALSE(decoder.DecodeBottomUp(frame, width, height, picture));
        EXPECT_EQ(picture, std::vector<uint8_t>(picture.size(), 0x5A));
    }
    std::vector<uint8_t> tooSmall(static_cast<size_t>(kWidth) * kHeight * 3 - 1, 0x5A);
    EXPECT_FALSE(decoder.DecodeBottomUp(frame, kWidth, kHeight, tooSmall));
    EXPECT_EQ(tooSmall, std::vector<uint8_t>(tooSmall.size(), 0x5A));
}

// Catches a reduction chosen below the tile it is for, or larger than it
// needs to be, or at a size the library does not produce (it rounds sides
// up); and a reduced picture upside down, in the wrong colours, or left to
// the slow path.
TEST(JpegPathsTest, ReducedDecodesAreTheSmallestNotBelowTheTile) {
    const struct {
        int frameWidth, frameHeight, tileWidth, tileHeight, width, height;
    } sizes[] = {
        {704, 480, 240, 135, 352, 240}, // D1 in a tile of an 8 x 8 layout
        {704, 480, 176, 120, 176, 120}, // exactly a quarter
        {704, 480, 177, 100, 352, 240}, // one pixel wider than a quarter
        {704, 480, 1, 1, 88, 60},       // an eighth at the least
        {704, 480, 705, 300, 704, 480}, // wider than the frame: whole
        {705, 481, 89, 61, 89, 61},     // odd sides round up
        {96, 64, 13, 8, 24, 16},
    };
    for (const auto& c : sizes) {
        SCOPED_TRACE(std::to_string(c.frameWidth) + " in " + std::to_string(c.tileWidth) + " x " +
                     std::to_string(c.tileHeight));
        int width = 0;
        int height = 0;
        SmallestDctScaledSize(c.frameWidth, c.frameHeight, c.tileWidth, c.tileHeight, width, height);
        EXPECT_EQ(width, c.width);
        EXPECT_EQ(height, c.height);
    }

    const std::vector<uint8_t> frame = ByOurEncoder();
    ASSERT_FALSE(frame.empty());
    BITMAPINFOHEADER in = testpic::Header24(kWidth, kHeight);
    in.biCompression = MakeFourCC('m', 'j', 'p', 'g');
    in.biSizeImage = static_cast<uint32_t>(frame.size());
    CDecompress decompress(in);
    for (const int denominator : {2, 4, 8}) {
        SCOPED_TRACE(denominator);
        const int width = kWidth / denominator;
        const int height = kHeight / denominator;
        std::vector<uint8_t> direct(static_cast<size_t>(width) * height * 3, 0x5A);
        JpegDirectDecoder decoder;
        EXPECT_TRUE(decoder.DecodeBottomUp(frame, width, height, direct));

        BITMAPINFOHEADER out = testpic::Header24(width, height);
        std::vector<uint8_t> picture(out.biSizeImage, 0x5A);
        ASSERT_EQ(decompress.Decompress(&in, frame, &out, picture, true), 0);
        ASSERT_TRUE(decompress.GavePicture());
        EXPECT_EQ(picture, direct);
        EXPECT_TRUE(Near(testpic::At(picture, width, height, width / 2, 0), kTop));
        EXPECT_TRUE(Near(testpic::At(picture, width, height, width / 2, height - 1), kBottom));
    }
}

} // namespace
