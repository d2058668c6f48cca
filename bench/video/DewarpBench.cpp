// Fisheye dewarping of a 704 x 576 picture into 640 x 480, with the view
// unchanged and after a steering step each frame, against the digital zoom
// of a 640 x 480 picture (ZoomFrameRegion, zoom 2), the cheapest picture
// work the windows do per frame. The ratios are read off the times.
#include "client/video/KXOmniCameras.h"
#include "client/video/ZoomFrameRegion.h"
#include "client/video/tests/SyntheticFisheye.h"

#include <benchmark/benchmark.h>

#include <vector>

namespace {

using testpic::Header24;

void BM_ZoomFrameRegion640x480(benchmark::State& state) {
    const BITMAPINFOHEADER header = Header24(640, 480);
    const std::vector<uint8_t> source = testpic::Ramp(640, 480);
    std::vector<uint8_t> target(source.size());
    for (auto _ : state) {
        ZoomFrameRegion(target, source, header, 320, 240, 2);
        benchmark::DoNotOptimize(target.data());
    }
}
BENCHMARK(BM_ZoomFrameRegion640x480)->Unit(benchmark::kMicrosecond);

void BM_DewarpViewUnchanged(benchmark::State& state) {
    const std::vector<uint8_t> source = fisheyepic::SyntheticFisheye();
    std::vector<uint8_t> target(CKXOmniCameras::kMaxOutputBytes);
    CKXOmniCameras omni;
    omni.SetParameters(352, 288, 288, 288, 1);
    omni.SetViewpoint(30, -45, 1.5);
    for (auto _ : state) {
        omni.ProcessImage(Header24(704, 576), source, Header24(640, 480), target);
        benchmark::DoNotOptimize(target.data());
    }
}
BENCHMARK(BM_DewarpViewUnchanged)->Unit(benchmark::kMicrosecond);

void BM_DewarpAfterSteeringStep(benchmark::State& state) {
    const std::vector<uint8_t> source = fisheyepic::SyntheticFisheye();
    std::vector<uint8_t> target(CKXOmniCameras::kMaxOutputBytes);
    CKXOmniCameras omni;
    omni.SetParameters(352, 288, 288, 288, 1);
    omni.SetViewpoint(30, -45, 1.5);
    int step = 0;
    for (auto _ : state) {
        omni.SetPTZCommand((step++ / 50) % 2 == 0 ? 4 : 3, 20); // back and forth, one degree a frame
        omni.ProcessImage(Header24(704, 576), source, Header24(640, 480), target);
        benchmark::DoNotOptimize(target.data());
    }
}
BENCHMARK(BM_DewarpAfterSteeringStep)->Unit(benchmark::kMicrosecond);

} // namespace
