// MJPEG codec throughput: the product's decoder and encoder against plain
// decodes and encodes of the same bytes, in one run, with their ratios.

#include "client/video/BitmapInfoHeader.h"
#include "client/video/Compress.h"
#include "client/video/Decompress.h"
#include "client/video/tests/TestPictures.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/frame.h>
#include <libavutil/opt.h>
#include <libswscale/swscale.h>
}

#include <turbojpeg.h>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <iterator>
#include <map>
#include <string>
#include <vector>

namespace {

// Times the MJPEG encoder and decoder on the same few synthetic pictures as plain library calls,
// and ends with their ratios. Frames builds the pictures and their compressed forms once per size,
// outside the timed loops, and the benchmarks share them read-only. A benchmark's argument is an
// index into kSizes, and its name with that index is the key that joins the steps: SetRate
// publishes an "MP/s" counter, RateCollector stores it under the run's name, and PrintRatio looks
// up pairs of names once the runs are over. The names passed in main must therefore match the
// registered functions exactly.
constexpr uint32_t kMjpg = MakeFourCC('m', 'j', 'p', 'g');
constexpr int kFramesPerSet = 4;
// Used by CCompress directly and by the FFmpeg encoder through QuantizerForQuality, so both sides
// compress equally hard.
constexpr int32_t kQuality = 8500;

struct Size {
    int32_t width;
    int32_t height;
};
// The benchmarks' DenseRange(0, 1) covers these two indexes. A size added here is measured only if
// those ranges grow too; until then PrintRatio finds no rate for it and leaves it out.
constexpr Size kSizes[] = {{704, 576}, {1920, 1080}};

// Camera-like content: shaded areas, edges and sensor noise.
std::vector<uint8_t> Scene(int32_t width, int32_t height, int seed) {
    // Rows are packed without padding. That agrees with the 4-byte row alignment of a 24-bit DIB
    // only because both widths give multiples of 4: 704 * 3 = 2112 and 1920 * 3 = 5760.
    std::vector<uint8_t> pixels(static_cast<size_t>(width) * height * 3);
    // The noise depends only on the seed, and the unsigned arithmetic wraps, so every run of the
    // program compresses identical pictures.
    uint32_t noise = 12345u + static_cast<uint32_t>(seed) * 7919u;
    for (int32_t y = 0; y < height; ++y) {
        for (int32_t x = 0; x < width; ++x) {
            noise = noise * 1664525u + 1013904223u;
            // Four of the generator's high bits, which repeat less regularly than the low ones,
            // give noise from -8 to 7.
            const int n = static_cast<int>((noise >> 24) & 0x0F) - 8;
            // Tiles of 96 x 80 pixels, one in three of them dark along each row. With seed 0, the
            // tile at x = 0, y = 0 is dark (0 + 0), while x = 100, y = 0 is light (1 + 0). Each
            // further seed shifts the pattern by 40 pixels, so the pictures of a set differ.
            const bool block = ((x + seed * 40) / 96 + y / 80) % 3 == 0;
            const int base = block ? 60 + (x * 80) / width : 150 + (y * 90) / height;
            uint8_t* p = &pixels[(static_cast<size_t>(y) * width + x) * 3];
            // The clamp must come before the cast: a light base reaches 239, and 239 + 7 + 20 =
            // 266 in the second channel would wrap to 10 and put false specks in the bright areas.
            p[0] = static_cast<uint8_t>(std::clamp(base + n + seed * 5, 0, 255));
            p[1] = static_cast<uint8_t>(std::clamp(base + n + 20, 0, 255));
            p[2] = static_cast<uint8_t>(std::clamp(base + n - (x % 7), 0, 255));
        }
    }
    return pixels;
}

// frames[i] is the compressed form of pictures[i]. frameHeader is shared by all frames of the set,
// so a user has to put in the byte count of the frame at hand.
struct FrameSet {
    Size size;
    BITMAPINFOHEADER rawHeader;
    BITMAPINFOHEADER frameHeader;
    std::vector<std::vector<uint8_t>> pictures;
    std::vector<std::vector<uint8_t>> frames;
};

const FrameSet& Frames(int index) {
    // A function-local static is initialised on the first call only, whichever benchmark makes it,
    // and the returned references stay valid until the program ends.
    static const std::vector<FrameSet> sets = [] {
        std::vector<FrameSet> all;
        for (const Size size : kSizes) {
            FrameSet set{size, testpic::Header24(size.width, size.height), {}, {}, {}};
            CCompress encoder(set.rawHeader, 10, kQuality, kMjpg);
            for (int i = 0; i < kFramesPerSet; ++i) {
                set.pictures.push_back(Scene(size.width, size.height, i));
                bool key = false;
                encoder.Compress(&set.rawHeader, set.pictures.back(), key);
                // Copied out because the encoder goes away at the end of this pass.
                set.frames.emplace_back(encoder.GetEncoded().begin(), encoder.GetEncoded().end());
            }
            set.frameHeader = encoder.GetOutHeader();
            all.push_back(std::move(set));
        }
        return all;
    }();
    return sets[static_cast<size_t>(index)];
}

// A same-size conversion; the ranges go in before the context is built.
SwsContext* MakeScaler(int width, int height, AVPixelFormat from, bool fromFull, AVPixelFormat to,
                       bool toFull) {
    // The context is filled through options because sws_getContext has no parameters for the
    // colour ranges. The caller owns the result and must check it for null.
    SwsContext* scaler = sws_alloc_context();
    av_opt_set_int(scaler, "srcw", width, 0);
    av_opt_set_int(scaler, "srch", height, 0);
    av_opt_set_int(scaler, "src_format", from, 0);
    av_opt_set_int(scaler, "src_range", fromFull ? 1 : 0, 0);
    av_opt_set_int(scaler, "dstw", width, 0);
    av_opt_set_int(scaler, "dsth", height, 0);
    av_opt_set_int(scaler, "dst_format", to, 0);
    av_opt_set_int(scaler, "dst_range", toFull ? 1 : 0, 0);
    av_opt_set_int(scaler, "sws_flags", SWS_BICUBIC, 0);
    if (sws_init_context(scaler, nullptr, nullptr) < 0) {
        sws_freeContext(scaler);
        return nullptr;
    }
    return scaler;
}

void SetRate(benchmark::State& state, const Size& size) {
    // The library multiplies this per-iteration figure by the iteration count and divides by the
    // time. A 704 x 576 picture is 0.4055 MP, so 100 iterations in 0.5 s show as about 81 MP/s.
    state.counters["MP/s"] = benchmark::Counter(static_cast<double>(size.width) * size.height / 1e6,
                                                benchmark::Counter::kIsIterationInvariantRate);
    state.SetLabel(std::to_string(size.width) + "x" + std::to_string(size.height));
}

// The product path: decode into the caller's bottom-up picture.
void BM_Decode_CDecompress(benchmark::State& state) {
    const FrameSet& set = Frames(static_cast<int>(state.range(0)));
    CDecompress decoder(set.frameHeader);
    BITMAPINFOHEADER out = set.rawHeader;
    std::vector<uint8_t> picture(out.biSizeImage);
    int i = 0;
    for (auto _ : state) {
        // A fresh copy each time, since the frames differ in length and biSizeImage has to give
        // the length of this one.
        BITMAPINFOHEADER in = set.frameHeader;
        const auto& frame = set.frames[static_cast<size_t>(i++ % kFramesPerSet)];
        in.biSizeImage = static_cast<uint32_t>(frame.size());
        if (decoder.Decompress(&in, frame, &out, picture, true) != 0) {
            state.SkipWithError("decode failed");
            break;
        }
        benchmark::DoNotOptimize(picture.data());
    }
    SetRate(state, set.size);
}

// Anchor: libjpeg-turbo straight into a top-down BGR picture.
void BM_Decode_TurboJPEG(benchmark::State& state) {
    const FrameSet& set = Frames(static_cast<int>(state.range(0)));
    tjhandle handle = tjInitDecompress();
    std::vector<uint8_t> picture(set.rawHeader.biSizeImage);
    int i = 0;
    for (auto _ : state) {
        const auto& frame = set.frames[static_cast<size_t>(i++ % kFramesPerSet)];
        if (tjDecompress2(handle, frame.data(), static_cast<unsigned long>(frame.size()), picture.data(),
                          set.size.width, set.size.width * 3, set.size.height, TJPF_BGR, 0) != 0) {
            // The error text belongs to the handle, so it is fetched before tjDestroy.
            state.SkipWithError(tjGetErrorStr2(handle));
            break;
        }
        benchmark::DoNotOptimize(picture.data());
    }
    tjDestroy(handle);
    SetRate(state, set.size);
}

// Anchor: FFmpeg's decoder and one swscale conversion, no picture handling.
void BM_Decode_FFmpeg(benchmark::State& state) {
    const FrameSet& set = Frames(static_cast<int>(state.range(0)));
    const AVCodec* codec = avcodec_find_decoder(AV_CODEC_ID_MJPEG);
    AVCodecContext* context = avcodec_alloc_context3(codec);
    avcodec_open2(context, codec, nullptr);
    AVFrame* frame = av_frame_alloc();
    AVPacket* packet = av_packet_alloc();
    std::vector<std::vector<uint8_t>> padded;
    for (const auto& bytes : set.frames) {
        padded.emplace_back(bytes);
        // FFmpeg's bitstream readers may read past the end of the data and require this much
        // zeroed padding; resize appends zeros. The packet's size below still counts only the real
        // bytes.
        padded.back().resize(bytes.size() + AV_INPUT_BUFFER_PADDING_SIZE);
    }
    SwsContext* scaler = nullptr;
    std::vector<uint8_t> picture(set.rawHeader.biSizeImage);
    int i = 0;
    for (auto _ : state) {
        const size_t n = static_cast<size_t>(i++ % kFramesPerSet);
        // The packet only borrows the vector's memory, so av_packet_free leaves it alone and
        // padded must outlive the loop.
        packet->data = padded[n].data();
        packet->size = static_cast<int>(set.frames[n].size());
        if (avcodec_send_packet(context, packet) < 0 || avcodec_receive_frame(context, frame) < 0) {
            state.SkipWithError("decode failed");
            break;
        }
        // Built from the first decoded frame, whose dimensions are known only now, and kept for
        // the later iterations.
        if (scaler == nullptr) {
            scaler =
                MakeScaler(frame->width, frame->height, AV_PIX_FMT_YUV420P, true, AV_PIX_FMT_BGR24, true);
            if (scaler == nullptr) {
                state.SkipWithError("no scaler");
                break;
            }
        }
        uint8_t* dst[4] = {picture.data(), nullptr, nullptr, nullptr};
        const int dstStride[4] = {set.size.width * 3, 0, 0, 0};
        sws_scale(scaler, frame->data, frame->linesize, 0, frame->height, dst, dstStride);
        av_frame_unref(frame);
        benchmark::DoNotOptimize(picture.data());
    }
    sws_freeContext(scaler);
    av_packet_free(&packet);
    av_frame_free(&frame);
    avcodec_free_context(&context);
    SetRate(state, set.size);
}

// The product path: encode a bottom-up picture into an MJPEG frame.
void BM_Encode_CCompress(benchmark::State& state) {
    const FrameSet& set = Frames(static_cast<int>(state.range(0)));
    CCompress encoder(set.rawHeader, 10, kQuality, kMjpg);
    int i = 0;
    for (auto _ : state) {
        bool key = false;
        // Here 0 means failure, since Compress returns the byte count; for Decompress above, 0 is
        // success.
        if (encoder.Compress(&set.rawHeader, set.pictures[static_cast<size_t>(i++ % kFramesPerSet)], key) ==
            0) {
            state.SkipWithError("encode failed");
            break;
        }
        benchmark::DoNotOptimize(encoder.GetEncoded().data());
    }
    SetRate(state, set.size);
}

// Anchor: one swscale conversion and FFmpeg's encoder at the same quantiser.
void BM_Encode_FFmpeg(benchmark::State& state) {
    const FrameSet& set = Frames(static_cast<int>(state.range(0)));
    const int width = set.size.width;
    const int height = set.size.height;
    const AVCodec* codec = avcodec_find_encoder(AV_CODEC_ID_MJPEG);
    AVCodecContext* context = avcodec_alloc_context3(codec);
    context->time_base = AVRational{1, 25};
    context->width = width;
    context->height = height;
    context->pix_fmt = AV_PIX_FMT_YUVJ420P;
    // Equal limits leave the rate control no choice of quantiser. Like the size and pixel format,
    // they must be set before avcodec_open2.
    context->qmin = context->qmax = CCompress::QuantizerForQuality(kQuality);
    avcodec_open2(context, codec, nullptr);
    AVFrame* frame = av_frame_alloc();
    frame->format = AV_PIX_FMT_YUVJ420P;
    frame->width = width;
    frame->height = height;
    // Allocates from the format, width and height just set, so it has to follow them.
    av_frame_get_buffer(frame, 0);
    AVPacket* packet = av_packet_alloc();
    // YUVJ420P has the same planes as YUV420P and differs only in its full range, which the scaler
    // is told separately.
    SwsContext* scaler = MakeScaler(width, height, AV_PIX_FMT_BGR24, true, AV_PIX_FMT_YUV420P, true);
    if (scaler == nullptr) {
        state.SkipWithError("no scaler");
    }
    int64_t pts = 0;
    int i = 0;
    for (auto _ : state) {
        // SkipWithError marks the run but does not return, so the loop tests again and the
        // clean-up below is still reached.
        if (scaler == nullptr) {
            break;
        }
        const auto& picture = set.pictures[static_cast<size_t>(i++ % kFramesPerSet)];
        const uint8_t* src[4] = {picture.data(), nullptr, nullptr, nullptr};
        const int srcStride[4] = {width * 3, 0, 0, 0};
        sws_scale(scaler, src, srcStride, 0, height, frame->data, frame->linesize);
        // Counts in units of time_base, one per picture, so the timestamps keep rising even though
        // the pictures repeat.
        frame->pts = pts++;
        if (avcodec_send_frame(context, frame) < 0 || avcodec_receive_packet(context, packet) < 0) {
            state.SkipWithError("encode failed");
            break;
        }
        benchmark::DoNotOptimize(packet->data);
        av_packet_unref(packet);
    }
    sws_freeContext(scaler);
    av_packet_free(&packet);
    av_frame_free(&frame);
    avcodec_free_context(&context);
    SetRate(state, set.size);
}

BENCHMARK(BM_Decode_CDecompress)->DenseRange(0, 1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Decode_TurboJPEG)->DenseRange(0, 1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Decode_FFmpeg)->DenseRange(0, 1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Encode_CCompress)->DenseRange(0, 1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Encode_FFmpeg)->DenseRange(0, 1)->Unit(benchmark::kMillisecond);

// Keeps the megapixel rates of every run for the ratio lines at the end; with
// --benchmark_repetitions the median stands for the run.
class RateCollector : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& run : runs) {
            const auto it = run.counters.find("MP/s");
            if (it == run.counters.end()) {
                continue;
            }
            // This name leaves out the aggregate's suffix, so single repetitions and their median
            // share one key, such as "BM_Decode_FFmpeg/0".
            const std::string name = run.run_name.str();
            // A median replaces whatever single runs stored before it, and the medians flag keeps
            // later single runs from overwriting it. Without repetitions there is no median, and
            // the last single run stands.
            if (run.run_type == Run::RT_Aggregate && run.aggregate_name == "median") {
                rates[name] = it->second.value;
                medians[name] = true;
            } else if (run.run_type == Run::RT_Iteration && !medians[name]) {
                rates[name] = it->second.value;
            }
        }
        // This reporter takes the place of the default one, so without this call the usual table
        // would not be printed.
        ConsoleReporter::ReportRuns(runs);
    }
    std::map<std::string, double> rates;
    std::map<std::string, bool> medians;
};

void PrintRatio(const RateCollector& collector, const char* product, const char* anchor) {
    for (int i = 0; i < static_cast<int>(std::size(kSizes)); ++i) {
        const std::string suffix = "/" + std::to_string(i);
        const auto p = collector.rates.find(std::string(product) + suffix);
        const auto a = collector.rates.find(std::string(anchor) + suffix);
        // A benchmark left out by --benchmark_filter has no rate, and its line is dropped; the
        // last test also prevents a division by zero.
        if (p == collector.rates.end() || a == collector.rates.end() || a->second <= 0) {
            continue;
        }
        // The + 3 skips "BM_". These are rates, not times, so above 1 the product is faster: 120
        // against 100 MP/s prints 1.20.
        std::printf("%-22s %4dx%-4d %8.1f MP/s   %-18s %8.1f MP/s   ratio %.2f\n", product + 3,
                    kSizes[i].width, kSizes[i].height, p->second, anchor + 3, a->second,
                    p->second / a->second);
    }
}

} // namespace

int main(int argc, char** argv) {
    // Removes the library's own flags from argv, so whatever is left for the next check is a
    // mistyped or unknown argument.
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
        return 1;
    }
    RateCollector collector;
    benchmark::RunSpecifiedBenchmarks(&collector);
    benchmark::Shutdown();
    std::printf("\n");
    PrintRatio(collector, "BM_Decode_CDecompress", "BM_Decode_TurboJPEG");
    PrintRatio(collector, "BM_Decode_CDecompress", "BM_Decode_FFmpeg");
    PrintRatio(collector, "BM_Encode_CCompress", "BM_Encode_FFmpeg");
    return 0;
}
