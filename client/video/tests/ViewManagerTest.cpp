#include "client/video/ViewManager.h"

#include "client/video/tests/FullScreenDoubles.h"

#include <gtest/gtest.h>

#include <thread>

namespace {

class FakeHost : public IViewManagerHost {
public:
    void ShowStatusWindow(bool show) override { status = show; }
    void ShowBigWindow(bool show) override { bigShown = show; }
    void ShowCameraWindow(int window, bool show) override {
        if (show) {
            ++shownWindows;
            lastShown = window;
        }
    }
    bool IsAnyLoggedIn() const override { return loggedIn; }
    void SendFrameTypesToAll() override { ++frameTypes; }
    bool BigWindowContains(int x, int y) const override { return x < 100 && y < 100; }
    void ZoomBigWindowByWheel(int delta) override { zoomed += delta; }
    bool HasPlaybackDialog() const override { return true; }
    bool IsPlaybackDialogDocked() const override { return docked; }
    void DockPlaybackDialog() override { docked = true; }
    void FloatPlaybackDialog(const std::string& title) override {
        docked = false;
        floatTitle = title;
    }
    std::string GetString(uint32_t id) const override { return id == 395 ? "Playback Manager" : ""; }

    bool status = false;
    bool bigShown = false;
    int shownWindows = 0;
    int lastShown = -1;
    bool loggedIn = true;
    int frameTypes = 0;
    int zoomed = 0;
    bool docked = true;
    std::string floatTitle;
};

class FakeDisplay : public IFullScreenDisplay {
public:
    void UpdateCamera(int camera) override { updated.push_back(camera); }
    bool IsCameraShown(int camera) const override { return camera == 5; }
    void SetQuadrantCamera(int tile, int camera) override { quadrant[tile] = camera; }
    std::vector<int> updated;
    std::map<int, int> quadrant;
};

struct ViewManagerTest : ::testing::Test {
    fstest::Desk desk;
    std::shared_ptr<FakeHost> host = std::make_shared<FakeHost>();
    std::shared_ptr<FakeDisplay> display = std::make_shared<FakeDisplay>();
    CViewManager manager;
    void SetUp() override {
        manager.SetHost(host);
        manager.SetDisplay(display);
    }
};

// Catches the show-windows rule losing the at-least-sixteen floor or the order of the steps.
TEST_F(ViewManagerTest, LayoutModeWithUnchangedFlagShowsWindowsAndAsksFrameTypes) {
    desk.view->cameraCount = 9;
    manager.SetLayoutMode(1, true);
    EXPECT_TRUE(host->status);
    EXPECT_TRUE(host->bigShown);
    EXPECT_EQ(host->shownWindows, 16);
    EXPECT_EQ(manager.GetLayoutMode(), 1);
    EXPECT_EQ(host->frameTypes, 1);
    EXPECT_EQ(manager.GetWindowCount(), 1);

    host->shownWindows = 0;
    desk.view->cameraCount = 20;
    manager.SetLayoutMode(2, false); // the flag changes: nothing is shown
    EXPECT_EQ(host->shownWindows, 0);
    EXPECT_EQ(manager.GetWindowCount(), 4);
    manager.ShowWindows(true);
    EXPECT_EQ(host->shownWindows, 20);
}

// Catches the playback dialog not following the full-screen flag, or moving outside playback.
TEST_F(ViewManagerTest, PlaybackDialogFloatsAndDocksWithTheFlag) {
    manager.SetLayoutMode(0, false);
    EXPECT_TRUE(host->docked); // not in playback: untouched
    desk.view->playback = true;
    manager.SetLayoutMode(0, true);
    EXPECT_FALSE(host->docked);
    EXPECT_EQ(host->floatTitle, "Playback Manager");
    manager.SetLayoutMode(0, false);
    EXPECT_TRUE(host->docked);
}

// Catches a toggle reaching the wrong sequence for the mode and tile.
TEST_F(ViewManagerTest, ToggleSequenceByModeAndTile) {
    manager.SetLayoutMode(2, true);
    manager.ToggleSequence(2);
    for (int q = 0; q < 4; ++q) {
        EXPECT_EQ(manager.QuadSequence(q).m_bEnabled, q == 2 ? 1 : 0) << q;
    }
    EXPECT_EQ(manager.SingleSequence().m_bEnabled, 0);
    manager.ToggleSequence(7); // not a quadrant
    EXPECT_EQ(manager.QuadSequence(3).m_bEnabled, 0);
    manager.SetLayoutMode(1, true);
    manager.ToggleSequence(2);
    EXPECT_EQ(manager.SingleSequence().m_bEnabled, 1);
    desk.view->playback = true;
    manager.ToggleSequence(2);
    EXPECT_EQ(manager.SingleSequence().m_bEnabled, 1); // playback: unchanged
}

// Catches the wheel zooming the big window outside the view's own layout.
TEST_F(ViewManagerTest, WheelZoomsTheBigWindowOnlyInModeZero) {
    manager.SetLayoutMode(1, true);
    manager.OnMouseWheel(120, 10, 10);
    EXPECT_EQ(host->zoomed, 0);
    manager.SetLayoutMode(0, true);
    manager.OnMouseWheel(120, 500, 10);
    EXPECT_EQ(host->zoomed, 0);
    manager.OnMouseWheel(120, 10, 10);
    EXPECT_EQ(host->zoomed, 120);
}

// Catches sequences that step early, skip non-members or dead cameras, or stall at the tick wrap.
TEST_F(ViewManagerTest, SequencesStepAfterTheirDwellTime) {
    desk.view->cameraCount = 8;
    for (int i : {1, 3, 6}) {
        desk.Assign(i);
        desk.windows[static_cast<size_t>(i)]->ModifyState([](VWndCameraState& s) {
            s.bTourFlag = 1;
            s.nTourBytes[2] = 1;
        });
    }
    desk.windows[3]->ModifyState([](VWndCameraState& s) { s.bEnabled = 0; }); // member, but not live
    desk.view->big = 1;
    manager.SetLayoutMode(1, true);
    manager.ToggleSequence(0);
    manager.SingleSequence().m_nDwellSeconds = 2;

    const uint32_t start = 0xFFFFF000U; // the tick count wraps during the test
    manager.StepSequences(start);        // starts the dwell time
    EXPECT_EQ(desk.view->big, 1);
    manager.StepSequences(start + 1500);
    EXPECT_EQ(desk.view->big, 1);
    manager.StepSequences(start + 2000);
    EXPECT_EQ(desk.view->big, 6);
    manager.StepSequences(start + 3000);
    EXPECT_EQ(desk.view->big, 6);
    manager.StepSequences(start + 4000);
    EXPECT_EQ(desk.view->big, 1);

    manager.SetLayoutMode(2, true);
    manager.ToggleSequence(2);
    manager.QuadSequence(2).m_nDwellSeconds = 1;
    manager.StepSequences(10);
    manager.StepSequences(1010);
    EXPECT_EQ(manager.GetQuadCamera(2), 6);
    EXPECT_EQ(display->quadrant[2], 6);
    EXPECT_EQ(manager.GetQuadCamera(0), 0); // disabled quadrants keep their cameras
}

// Catches new pictures not reaching the full-screen windows.
TEST_F(ViewManagerTest, CameraUpdatesAndQueriesGoToTheDisplay) {
    manager.OnCameraUpdate(4);
    EXPECT_EQ(display->updated, std::vector<int>{4});
    EXPECT_TRUE(manager.IsCameraInFullScreen(5));
    EXPECT_FALSE(manager.IsCameraInFullScreen(4));
    manager.SetDisplay(nullptr);
    manager.OnCameraUpdate(4);
    EXPECT_FALSE(manager.IsCameraInFullScreen(5));
}

class CountingOmni : public IOmniDewarper {
public:
    explicit CountingOmni(std::atomic<int>& created) { ++created; }
    void SetParameters(int32_t, int32_t, int32_t, int32_t, int) override { ++setups; }
    void SetViewpoint(double, double, double) override {}
    void SetPTZCommand(int, int) override {}
    void ProcessImage(const BITMAPINFOHEADER&, std::span<const uint8_t>, const BITMAPINFOHEADER&,
                      std::span<uint8_t> out) override {
        if (!out.empty()) {
            out[0] = 0x5A;
        }
    }
    int setups = 0;
};

// Catches two tiles sharing a dewarper, or one slot getting two under contention.
TEST_F(ViewManagerTest, EverySlotGetsExactlyOneDewarper) {
    std::atomic<int> created{0};
    SetOmniDewarperFactory([&] { return std::make_unique<CountingOmni>(created); });
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&] {
            for (int i = 0; i < 200; ++i) {
                manager.EnsureOmniCamera(i % 2 == 0 ? 3 : 67, 0);
            }
        });
    }
    for (auto& thread : threads) {
        thread.join();
    }
    EXPECT_EQ(created.load(), 2);
    EXPECT_TRUE(manager.HasOmniSlot(3));
    EXPECT_TRUE(manager.HasOmniSlot(67));
    EXPECT_FALSE(manager.HasOmniSlot(4));
    manager.EnsureOmniCamera(CViewManager::kSlots, 0); // out of range: ignored
    EXPECT_EQ(created.load(), 2);
    SetOmniDewarperFactory(nullptr);
}

} // namespace

// Catches the layout mode and full-screen flag kept as plain fields: the
// user-interface thread switches layouts while session workers ask for the
// layout on every frame (a data race the thread checker reports).
TEST_F(ViewManagerTest, LayoutChangesWhileWorkersReadIt) {
    std::atomic<bool> stop{false};
    std::atomic<int> reads{0};
    std::atomic<int> seen{0};
    std::thread reader([&] {
        while (!stop.load()) {
            seen += manager.GetLayoutMode() + (manager.IsFullScreen() ? 1 : 0) + manager.GetTargetWindow(3);
            ++reads;
        }
    });
    const std::pair<int, bool> layouts[] = {{0, false}, {1, true}, {2, true}, {0, true}};
    // Switches on until the reader has been at it a while.
    for (int i = 0; i < 400 || reads.load() < 200; ++i) {
        const auto& [mode, fullScreen] = layouts[i % 4];
        manager.SetLayoutMode(mode, fullScreen);
    }
    manager.SetLayoutMode(2, false);
    stop = true;
    reader.join();
    EXPECT_EQ(manager.GetLayoutMode(), 2);
    EXPECT_FALSE(manager.IsFullScreen());
}
