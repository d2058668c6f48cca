#include "client/video/KXOmniCameras.h"
#include "client/video/tests/SyntheticFisheye.h"
#include "client/video/tests/TestPictures.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <optional>
#include <string>
#include <vector>

namespace {

using testpic::Bgr;
using testpic::Header24;

constexpr int32_t kOutW = 640;
constexpr int32_t kOutH = 480;

using namespace fisheyepic;

// Output pixel (x, y) counted from the top of the picture.
Bgr At(const std::vector<uint8_t>& out, int32_t x, int32_t y) {
    const uint8_t* p = &out[(static_cast<size_t>(kOutH - 1 - y) * kOutW + x) * 3];
    return {p[0], p[1], p[2]};
}

std::string Text(Bgr c) {
    return std::to_string(c.b) + "," + std::to_string(c.g) + "," + std::to_string(c.r);
}

class FisheyeDewarp : public ::testing::Test {
protected:
    std::vector<uint8_t> Dewarp() {
        std::vector<uint8_t> out(CKXOmniCameras::kMaxOutputBytes, 0x55);
        omni.ProcessImage(Header24(kInW, kInH), picture, Header24(kOutW, kOutH), out);
        out.resize(static_cast<size_t>(kOutW) * kOutH * 3);
        return out;
    }
    void ExpectView(int ceiling, double pan, double tilt, double zoom) {
        double p = 0;
        double t = 0;
        double z = 0;
        omni.GetViewpoint(p, t, z);
        EXPECT_NEAR(p, pan, 1e-9);
        EXPECT_NEAR(t, tilt, 1e-9);
        EXPECT_NEAR(z, zoom, 1e-9);
        (void)ceiling;
    }

    std::vector<uint8_t> picture = SyntheticFisheye();
    CKXOmniCameras omni;
};

// Catches a wrong projection or mount orientation: where the view's centre lands in the fisheye picture.
TEST(FisheyeMapTest, ViewCentreLandsWhereTheLensSeesIt) {
    const FisheyeLens ceiling{352, 288, 288, 288, true};
    const FisheyeLens wall{352, 288, 288, 288, false};
    struct Case {
        FisheyeLens lens;
        FisheyeView view;
        double x, y;
        bool inside;
    };
    const Case cases[] = {
        {ceiling, {0, -90, 1}, 352, 288, true},   // straight down: the lens centre
        {ceiling, {0, -45, 1}, 352, 144, true},   // forward and down: half way up
        {ceiling, {90, -45, 1}, 496, 288, true},  // turned right: half way right
        {ceiling, {-90, -45, 1}, 208, 288, true}, // turned left
        {ceiling, {180, -45, 1}, 352, 432, true}, // turned round: half way down
        {ceiling, {0, 0, 1}, 352, 0, true},       // the horizon: on the circle
        {wall, {0, 0, 1}, 352, 288, true},        {wall, {45, 0, 1}, 496, 288, true},
        {wall, {0, 45, 1}, 352, 144, true},       {wall, {0, -45, 1}, 352, 432, true},
    };
    for (const Case& c : cases) {
        double x = 0;
        double y = 0;
        // The view's centre is between the four middle pixels of a 640 x 480 picture.
        const bool inside = FisheyeMap::SourcePoint(c.lens, c.view, kOutW, kOutH, 319.5, 239.5, x, y);
        EXPECT_NEAR(x, c.x, 1e-6) << c.view.pan << "/" << c.view.tilt;
        EXPECT_NEAR(y, c.y, 1e-6) << c.view.pan << "/" << c.view.tilt;
        EXPECT_EQ(inside, c.inside) << c.view.pan << "/" << c.view.tilt;
    }
    // A 90-degree view reaches 45 degrees to either side: ceiling straight down,
    // its left and right edges sit half way to the circle.
    double x = 0;
    double y = 0;
    FisheyeMap::SourcePoint(ceiling, {0, -90, 1}, kOutW, kOutH, -0.5, 239.5, x, y);
    EXPECT_NEAR(x, 352 - 144, 1e-6);
    FisheyeMap::SourcePoint(ceiling, {0, -90, 2}, kOutW, kOutH, -0.5, 239.5, x, y);
    EXPECT_NEAR(x, 352 - 288 * (std::atan(std::tan(22.5 * std::numbers::pi / 180)) * 2 / std::numbers::pi),
                1e-6);
}

// Catches rows taken upside down, colours swapped, or a map that ignores mount or view: marked pixels of a
// 704 x 576 fisheye dewarped to 640 x 480.
TEST_F(FisheyeDewarp, SyntheticPictureGivesExpectedColours) {
    struct Mark {
        int32_t x, y;
        Bgr colour;
    };
    struct Case {
        int ceiling;
        double pan, tilt, zoom;
        std::vector<Mark> marks;
    };
    const std::vector<Case> cases = {
        // Straight down: white in the middle; forward (picture up) red at the top, right green...
        {1,
         0,
         -90,
         1,
         {{320, 240, kWhite}, {320, 10, kRed}, {630, 240, kGreen}, {320, 470, kBlue}, {10, 240, kYellow}}},
        // Forward and down: red around the middle.
        {1, 0, -50, 1, {{320, 240, kRed}, {320, 60, kRed}}},
        {1, 90, -50, 1, {{320, 240, kGreen}}},
        {1, 180, -50, 1, {{320, 240, kBlue}}},
        {1, -90, -50, 2, {{320, 240, kYellow}}},
        // Ceiling at the horizon: the upper half of the view lies outside the lens (black).
        {1, 0, 0, 1, {{320, 20, Bgr{0, 0, 0}}, {320, 400, kRed}}},
        // Wall: straight ahead is the white cap; up red, down blue, right green, left yellow.
        {0, 0, 0, 1, {{320, 240, kWhite}}},
        {0, 0, 60, 1, {{320, 240, kRed}}},
        {0, 0, -60, 1, {{320, 240, kBlue}}},
        {0, 60, 0, 1, {{320, 240, kGreen}}},
        {0, -60, 0, 4, {{320, 240, kYellow}}},
    };
    for (const Case& c : cases) {
        omni.SetParameters(352, 288, 288, 288, c.ceiling);
        omni.SetViewpoint(c.pan, c.tilt, c.zoom);
        const std::vector<uint8_t> out = Dewarp();
        for (const Mark& m : c.marks) {
            EXPECT_EQ(Text(At(out, m.x, m.y)), Text(m.colour))
                << "ceiling " << c.ceiling << " view " << c.pan << "/" << c.tilt << "/" << c.zoom << " at "
                << m.x << "," << m.y;
        }
    }
}

// Catches steering in the wrong direction or by the wrong amount, stop moving the view, and a stale map.
TEST_F(FisheyeDewarp, SteeringStepsMoveTheViewAndStopDoesNothing) {
    struct Case {
        int command, speed;
        double pan, tilt, zoom; // the view after one step from (0, -45, 2)
    };
    const Case cases[] = {
        {1, 100, 0, -40, 2},  {2, 100, 0, -50, 2},   {3, 100, -5, -45, 2}, {4, 100, 5, -45, 2},
        {1, 20, 0, -44, 2},   {5, 50, 0, -45, 3},    {6, 50, 0, -45, 1},   {13, 100, -5, -40, 2},
        {14, 100, 5, -40, 2}, {15, 100, -5, -50, 2}, {16, 100, 5, -50, 2}, {22, 100, 0, -45, 2},
        {7, 100, 0, -45, 2},  {0, 100, 0, -45, 2},   {4, 250, 5, -45, 2},  {4, -3, 0, -45, 2},
    };
    omni.SetParameters(352, 288, 288, 288, 1);
    for (const Case& c : cases) {
        omni.SetViewpoint(0, -45, 2);
        omni.SetPTZCommand(c.command, c.speed);
        double pan = 0;
        double tilt = 0;
        double zoom = 0;
        omni.GetViewpoint(pan, tilt, zoom);
        EXPECT_NEAR(pan, c.pan, 1e-9) << c.command << " " << c.speed;
        EXPECT_NEAR(tilt, c.tilt, 1e-9) << c.command << " " << c.speed;
        EXPECT_NEAR(zoom, c.zoom, 1e-9) << c.command << " " << c.speed;
    }

    // Steering after a picture was drawn shows the new view (the map follows).
    omni.SetViewpoint(0, -50, 1);
    EXPECT_EQ(Text(At(Dewarp(), 320, 240)), Text(kRed));
    for (int i = 0; i < 18; ++i) {
        omni.SetPTZCommand(4, 100); // 18 x 5 degrees to the right
    }
    EXPECT_EQ(Text(At(Dewarp(), 320, 240)), Text(kGreen));
    omni.SetPTZCommand(22, 0);
    EXPECT_EQ(Text(At(Dewarp(), 320, 240)), Text(kGreen));
}

// Catches values from hosts that leave the lens's ranges (a zero zoom, a view behind a ceiling lens).
TEST_F(FisheyeDewarp, ViewpointsAreClampedToTheMount) {
    struct Case {
        int ceiling;
        double pan, tilt, zoom;
        double wantPan, wantTilt, wantZoom;
    };
    const Case cases[] = {
        {1, 0, 0, 0, 0, 0, 1},
        {1, 190, 10, 9, -170, 0, 8},
        {1, -540, -95, 3, -180, -90, 3},
        {1, 359, -30, 1.5, -1, -30, 1.5},
        {0, 100, -100, 0.5, 90, -90, 1},
        {0, -30, 40, 8, -30, 40, 8},
        {0, std::nan(""), INFINITY, std::nan(""), 0, 0, 1},
    };
    for (const Case& c : cases) {
        omni.SetParameters(352, 288, 288, 288, c.ceiling);
        omni.SetViewpoint(c.pan, c.tilt, c.zoom);
        double pan = 0;
        double tilt = 0;
        double zoom = 0;
        omni.GetViewpoint(pan, tilt, zoom);
        EXPECT_NEAR(pan, c.wantPan, 1e-9) << c.pan;
        EXPECT_NEAR(tilt, c.wantTilt, 1e-9) << c.tilt;
        EXPECT_NEAR(zoom, c.wantZoom, 1e-9) << c.zoom;
    }
    // A change of mount brings the view into the new mount's range.
    omni.SetParameters(352, 288, 288, 288, 0);
    omni.SetViewpoint(0, 60, 1);
    omni.SetParameters(352, 288, 288, 288, 1);
    ExpectView(1, 0, 0, 1);
}

// Catches parameters lost or mixed up between set and get.
TEST_F(FisheyeDewarp, ParametersRoundTrip) {
    omni.SetParameters(360, 290, 280, 270, 7);
    int32_t cx = 0;
    int32_t cy = 0;
    int32_t sx = 0;
    int32_t sy = 0;
    int ceiling = 0;
    omni.GetParameters(cx, cy, sx, sy, ceiling);
    EXPECT_EQ(cx, 360);
    EXPECT_EQ(cy, 290);
    EXPECT_EQ(sx, 280);
    EXPECT_EQ(sy, 270);
    EXPECT_EQ(ceiling, 1);
}

// Catches writes past the caller's buffer or reads past the source: every refused picture leaves the output
// untouched.
TEST_F(FisheyeDewarp, RefusesPicturesItCannotReadOrWrite) {
    struct Case {
        const char* what;
        BITMAPINFOHEADER in;
        size_t inBytes;
        BITMAPINFOHEADER out;
        size_t outBytes;
    };
    BITMAPINFOHEADER in32 = Header24(kInW, kInH);
    in32.biBitCount = 32;
    BITMAPINFOHEADER out16 = Header24(kOutW, kOutH);
    out16.biBitCount = 16;
    const size_t inBytes = picture.size();
    const size_t outBytes = CKXOmniCameras::kMaxOutputBytes;
    const Case cases[] = {
        {"32-bit source", in32, inBytes, Header24(kOutW, kOutH), outBytes},
        {"zero width", Header24(0, kInH), inBytes, Header24(kOutW, kOutH), outBytes},
        {"negative height", Header24(kInW, -kInH), inBytes, Header24(kOutW, kOutH), outBytes},
        {"wider than 4096", Header24(4097, 10), 4097 * 10 * 3, Header24(kOutW, kOutH), outBytes},
        {"source larger than its bits", Header24(kInW, kInH), inBytes - 1, Header24(kOutW, kOutH), outBytes},
        {"16-bit output", Header24(kInW, kInH), inBytes, out16, outBytes},
        {"output over the cap", Header24(kInW, kInH), inBytes, Header24(1025, 768), 1025 * 768 * 3},
        {"output larger than its buffer", Header24(kInW, kInH), inBytes, Header24(kOutW, kOutH), 1000},
        {"zero-height output", Header24(kInW, kInH), inBytes, Header24(kOutW, 0), outBytes},
    };
    std::vector<uint8_t> source(4097 * 10 * 3 > inBytes ? 4097 * 10 * 3 : inBytes, 0x11);
    for (const Case& c : cases) {
        std::vector<uint8_t> out(c.outBytes, 0xAB);
        omni.ProcessImage(c.in, std::span<const uint8_t>(source.data(), c.inBytes), c.out, out);
        EXPECT_TRUE(std::all_of(out.begin(), out.end(), [](uint8_t b) { return b == 0xAB; })) << c.what;
    }
    // The largest picture the cap allows, and a one-pixel one, are drawn.
    std::vector<uint8_t> out(outBytes, 0xAB);
    omni.ProcessImage(Header24(kInW, kInH), picture, Header24(1024, 768), out);
    EXPECT_NE(out[outBytes / 2], 0xAB);
    std::vector<uint8_t> tiny(3, 0xAB);
    omni.ProcessImage(Header24(1, 1), std::vector<uint8_t>{10, 20, 30}, Header24(1, 1), tiny);
    EXPECT_EQ(Text({tiny[0], tiny[1], tiny[2]}), "10,20,30");
}

// Catches a lens set-up that loses the picture or the chosen lens, or changes the lens on cancel.
TEST_F(FisheyeDewarp, LensDialogShowsThePictureAndReturnsTheLens) {
    // The camera windows reach the set-up through the dewarper seam.
    IOmniDewarper& dewarper = omni;
    omni.SetParameters(352, 288, 288, 288, 1);
    EXPECT_FALSE(dewarper.ShowDialog()) << "no dialog installed";

    OmniLensDialogRequest seen;
    std::optional<OmniLensSettings> answer = OmniLensSettings{340, 280, 300, 290, 0};
    SetOmniLensDialogResponder([&](const OmniLensDialogRequest& request) {
        seen = request;
        return answer;
    });
    dewarper.SetImageForDialog(Header24(kInW, kInH), picture);
    EXPECT_TRUE(dewarper.ShowDialog());
    EXPECT_EQ(seen.header.biWidth, kInW);
    EXPECT_EQ(seen.bits, picture);
    EXPECT_EQ(seen.lens, (OmniLensSettings{352, 288, 288, 288, 1}));
    int32_t cx = 0;
    int32_t cy = 0;
    int32_t sx = 0;
    int32_t sy = 0;
    int ceiling = 0;
    dewarper.GetParameters(cx, cy, sx, sy, ceiling);
    EXPECT_EQ((OmniLensSettings{cx, cy, sx, sy, ceiling}), (OmniLensSettings{340, 280, 300, 290, 0}));

    answer.reset();
    EXPECT_FALSE(dewarper.ShowDialog());
    dewarper.GetParameters(cx, cy, sx, sy, ceiling);
    EXPECT_EQ(cx, 340);
    SetOmniLensDialogResponder(nullptr);
}

} // namespace
