#include "client/video/IMVCamera.h"
#include "client/core/ProgramGlobals.h"
#include "client/core/Settings.h"
#include "client/video/VWnd.h"
#include "client/video/VWndArray.h"
#include "client/video/tests/SyntheticFisheye.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

namespace {

using namespace fisheyepic;
using testpic::Header24;

std::string Text(Bgr c) {
    return std::to_string(c.b) + "," + std::to_string(c.g) + "," + std::to_string(c.r);
}

// Pixel (x, y) from the top of a bottom-up picture of the given size.
Bgr At(const std::vector<uint8_t>& out, int32_t width, int32_t height, int32_t x, int32_t y) {
    const uint8_t* p = &out[(static_cast<size_t>(height - 1 - y) * width + x) * 3];
    return {p[0], p[1], p[2]};
}

class PanomorphView : public ::testing::Test {
protected:
    // Each test its own window, so that stored views of one do not reach another.
    static int NextWindow() {
        static int next = 5;
        return next++;
    }
    void SetUp() override {
        window->ModifyState([](VWndCameraState& s) {
            s.bCeilingMount = 1;
            s.dPan = 0;
            s.dTilt = -50;
            s.dZoom = 90;
        });
        SetVWnd(kWindow, window);
    }
    void TearDown() override { SetVWnd(kWindow, nullptr); }

    std::unique_ptr<CIMVCamera> Make() {
        return std::make_unique<CIMVCamera>(kWindow, [this] { return now; });
    }
    double Stored(const char* value) const { return RegGetDouble(Key(), value, -1000.0); }
    std::string Key() const { return g_strSettingsKey + std::to_string(kWindow); }

    const int kWindow = NextWindow();
    std::shared_ptr<CVWnd> window = std::make_shared<CVWnd>(kWindow);
    std::chrono::steady_clock::time_point now{std::chrono::seconds(100)};
};

// Catches a wheel step that zooms the wrong way, is not stored under the window's key, or is lost at a
// restart.
TEST_F(PanomorphView, WheelStepIsStoredAndReadBackAfterRestart) {
    {
        auto view = Make();
        ASSERT_TRUE(view->Init());
        view->Move(5, 5);
        EXPECT_DOUBLE_EQ(Stored("FishLenseZoomView"), 85.0);
        EXPECT_DOUBLE_EQ(Stored("FishLenseTiltView"), -50.0);
        EXPECT_DOUBLE_EQ(window->GetState().dZoom, 85.0);
        view->Move(6, 20);
        EXPECT_DOUBLE_EQ(window->GetState().dZoom, 105.0);
    }
    // A new program run: the window starts from the host's view, the stored one wins.
    window->ModifyState([](VWndCameraState& s) { s.dZoom = 90; });
    auto view = Make();
    ASSERT_TRUE(view->Init());
    float pan = 0;
    float tilt = 0;
    float zoom = 0;
    view->GetPosition(pan, tilt, zoom);
    EXPECT_FLOAT_EQ(zoom, 105.0F);
    EXPECT_DOUBLE_EQ(window->GetState().dZoom, 105.0);
}

// Catches steps in the wrong direction, stop or diagonals changing the view, and zoom outside its limits.
TEST_F(PanomorphView, StepsMoveTheViewByFiveDegrees) {
    struct Case {
        int command, speed;
        float pan, tilt, zoom; // after one step from (0, -50, 90)
    };
    const Case cases[] = {
        {1, 0, 0, -45, 90},  {2, 0, 0, -55, 90},   {3, 0, -5, -50, 90},
        {4, 0, 5, -50, 90},  {5, 80, 0, -50, 24},  {6, 120, 0, -50, 180},
        {22, 0, 0, -50, 90}, {13, 50, 0, -50, 90}, {40, 5, 0, -50, 90},
    };
    auto view = Make();
    ASSERT_TRUE(view->Init());
    for (const Case& c : cases) {
        view->SetPosition(0, -50, 90);
        view->Move(c.command, c.speed);
        float pan = 0;
        float tilt = 0;
        float zoom = 0;
        view->GetPosition(pan, tilt, zoom);
        EXPECT_FLOAT_EQ(pan, c.pan) << c.command;
        EXPECT_FLOAT_EQ(tilt, c.tilt) << c.command;
        EXPECT_FLOAT_EQ(zoom, c.zoom) << c.command;
    }
}

// Catches a settings write per steering step (each rewrites the whole store) and a last view lost at release.
TEST_F(PanomorphView, StoresAtMostOnceASecondAndOnRelease) {
    auto view = Make();
    ASSERT_TRUE(view->Init());
    view->Move(4, 0);
    EXPECT_DOUBLE_EQ(Stored("FishLensePanView"), 5.0);
    view->Move(4, 0);
    view->Move(4, 0);
    EXPECT_DOUBLE_EQ(Stored("FishLensePanView"), 5.0) << "written twice within a second";
    EXPECT_DOUBLE_EQ(window->GetState().dPan, 15.0);
    now += std::chrono::milliseconds(1000);
    view->Move(4, 0);
    EXPECT_DOUBLE_EQ(Stored("FishLensePanView"), 20.0);
    view->Move(4, 0);
    view->Release();
    EXPECT_DOUBLE_EQ(Stored("FishLensePanView"), 25.0);
}

// Catches a refused lens that still draws, or that is never retried.
TEST_F(PanomorphView, RefusedMountGivesNoViewUntilAnInitSucceeds) {
    auto view = Make();
    view->ApplyViewSettings(0, 3);
    EXPECT_FALSE(view->Init());
    const std::vector<uint8_t> picture = SyntheticFisheye();
    std::vector<uint8_t> out(640 * 480 * 3, 0xAB);
    view->Dewarp(Header24(kInW, kInH), picture, Header24(640, 480), out);
    EXPECT_TRUE(std::all_of(out.begin(), out.end(), [](uint8_t b) { return b == 0xAB; }));
    view->Move(5, 5);
    EXPECT_DOUBLE_EQ(Stored("FishLenseZoomView"), -1000.0);

    view->ApplyViewSettings(0, 1);
    EXPECT_TRUE(view->Init());
    view->Dewarp(Header24(kInW, kInH), picture, Header24(640, 480), out);
    EXPECT_EQ(Text(At(out, 640, 480, 320, 240)), Text(kRed));
    // A refusal of a ready view releases it.
    view->ApplyViewSettings(5, 1);
    EXPECT_FALSE(view->IsReady());
}

// Catches wrong quadrants or panorama strips, a ground mount not flipped, and a map kept across a size
// change.
TEST_F(PanomorphView, ViewTypesAndSizesDrawTheExpectedParts) {
    const std::vector<uint8_t> picture = SyntheticFisheye();
    struct Mark {
        int32_t x, y; // fractions of the output in 1/8
        Bgr colour;
    };
    struct Case {
        int viewType, mount;
        int32_t width, height;
        std::vector<Mark> marks;
    };
    const std::vector<Case> cases = {
        {0, 1, 640, 480, {{4, 4, kRed}}},
        {0, 1, 352, 288, {{4, 4, kRed}, {4, 7, kWhite}}},
        // Ground: the ceiling picture upside down; at tilt -50 the lower half shows red, the upper the cap's
        // side.
        {0, 2, 352, 288, {{4, 7, kRed}, {4, 1, kWhite}}},
        // Quad: pan 0, 90, 180, 270 in reading order.
        {1, 1, 640, 480, {{2, 2, kRed}, {6, 2, kGreen}, {2, 6, kBlue}, {6, 6, kYellow}}},
        {2, 1, 704, 576, {{2, 2, kRed}, {6, 2, kGreen}, {2, 6, kBlue}, {6, 6, kYellow}}},
    };
    for (const Case& c : cases) {
        auto view = Make();
        view->ApplyViewSettings(c.viewType, c.mount);
        ASSERT_TRUE(view->Init());
        std::vector<uint8_t> out(static_cast<size_t>(c.width) * c.height * 3, 0xAB);
        view->Dewarp(Header24(kInW, kInH), picture, Header24(c.width, c.height), out);
        for (const Mark& m : c.marks) {
            EXPECT_EQ(Text(At(out, c.width, c.height, m.x * c.width / 8, m.y * c.height / 8)), Text(m.colour))
                << "type " << c.viewType << " mount " << c.mount << " " << c.width << "x" << c.height
                << " mark " << m.x << "," << m.y;
        }
    }
}

} // namespace
