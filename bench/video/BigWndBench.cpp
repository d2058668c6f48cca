// The large window's drawing of a live D1 picture at zoom 1 and 4 against
// the bare drawing of the same picture: DrawDIB into the 320 x 240 picture
// area (after ZoomFrameRegion at zoom 4). The window's drawing adds its
// background, title band, edges and picture lock; the target is at most
// 1.2 times the bare drawing.
#include "client/video/BaseWnd.h"
#include "client/video/BigWnd.h"
#include "client/video/BitmapInfoHeader.h"
#include "client/video/VWnd.h"
#include "client/video/ZoomFrameRegion.h"
#include "client/video/tests/FullScreenDoubles.h"

#include <QApplication>
#include <QImage>
#include <QPainter>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <memory>
#include <vector>

namespace {

constexpr int32_t kWidth = 704;
constexpr int32_t kHeight = 576;

// One camera window with a live D1 picture of camera-like content.
struct Scene {
    fstest::Desk desk{1};
    std::shared_ptr<CVWnd> window = desk.windows[0];
    Scene() {
        desk.view->connected = true;
        desk.Assign(0);
        const uint32_t size = static_cast<uint32_t>(kWidth * kHeight * 3);
        window->GrowLivePicture(size);
        window->LockBmp("bench");
        FillBitmapInfoHeader24(window->LiveHeader(), kWidth, kHeight);
        std::span<uint8_t> bits = window->LiveBits();
        for (size_t i = 0; i < size; ++i) {
            bits[i] = static_cast<uint8_t>((i * 7 + i / 2112 * 3) & 0xFF);
        }
        window->UnlockBmp();
    }
};

Scene& TheScene() {
    static Scene scene;
    return scene;
}

void BM_LargeWindowDraw(benchmark::State& state) {
    Scene& scene = TheScene();
    const int zoom = static_cast<int>(state.range(0));
    scene.window->m_nLiveZoom = zoom;
    CVBigWnd big(nullptr, 0, 0, 320, 270);
    big.SelectCamera(0);
    QImage target(320, 270, QImage::Format_RGB32);
    for (auto _ : state) {
        big.render(&target);
        benchmark::ClobberMemory();
    }
}

void BM_BareDrawDIB(benchmark::State& state) {
    Scene& scene = TheScene();
    const int zoom = static_cast<int>(state.range(0));
    const BITMAPINFOHEADER header = scene.window->LiveHeader();
    const std::span<const uint8_t> bits = scene.window->LiveBits();
    std::vector<uint8_t> zoomed(bits.size());
    QImage target(320, 270, QImage::Format_RGB32);
    for (auto _ : state) {
        QPainter painter(&target);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        std::span<const uint8_t> source = bits;
        if (zoom > 1) {
            ZoomFrameRegion(zoomed, bits, header, 60 * (kWidth / 160), 80 * (kHeight / 120), zoom);
            source = zoomed;
        }
        CBaseWnd::DrawDIB(painter, CRect{0, 0, 320, 240}, CRect{0, 0, kWidth, kHeight}, source, header,
                          QBrush(Qt::black));
        benchmark::ClobberMemory();
    }
}

BENCHMARK(BM_LargeWindowDraw)->Arg(1)->Arg(4)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_BareDrawDIB)->Arg(1)->Arg(4)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
        return 1;
    }
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
