#include "client/core/Monitors.h"
#include "client/core/MonitorsConfiguration.h"
#include "client/video/FullScreen.h"
#include "client/video/FullScreenList.h"
#include "client/video/FullScreenTiles.h"
#include "client/video/FullSmallWnd.h"
#include "client/video/LayoutInfo.h"
#include "client/video/tests/FullScreenDoubles.h"
#include "client/video/tests/TestPictures.h"
#include "ui/PopupMenu.h"
#include "ui/tests/QtTestEnvironment.h"

#include <QDir>
#include <QImage>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <functional>
#include <optional>
#include <thread>

namespace {

// Monitors laid out side by side, as the windowing layer would list them.
class FakeMonitors : public IMonitorProvider {
public:
    explicit FakeMonitors(std::vector<MonitorInfo> monitors) : m_monitors(std::move(monitors)) {}
    std::vector<MonitorInfo> EnumerateMonitors() const override { return m_monitors; }
    uint32_t CountAttachedDisplays() const override { return static_cast<uint32_t>(m_monitors.size()); }

private:
    std::vector<MonitorInfo> m_monitors;
};

std::shared_ptr<FakeMonitors> TwoMonitors() {
    return std::make_shared<FakeMonitors>(std::vector<MonitorInfo>{
        {1, {0, 0, 1920, 1080}, true}, {2, {1920, 0, 3200, 1024}, false}});
}

std::shared_ptr<FakeMonitors> ThreeMonitors() {
    return std::make_shared<FakeMonitors>(std::vector<MonitorInfo>{
        {1, {0, 0, 1920, 1080}, true}, {2, {1920, 0, 3200, 1024}, false}, {3, {3200, 0, 4480, 1024}, false}});
}

// The settings of earlier runs may have disabled monitors: enable them all.
struct EnabledMonitors : CMonitorsConfiguration {
    EnabledMonitors() {
        for (auto& monitor : m_aMonitors) {
            monitor.bEnable = 1;
        }
    }
};

struct MonitorGuard {
    explicit MonitorGuard(std::shared_ptr<const IMonitorProvider> p) { SetMonitorProvider(std::move(p)); }
    ~MonitorGuard() { SetMonitorProvider(nullptr); }
};

void SaveGrab(const QImage& image, const char* name) {
    const QString folder = QDir::currentPath() + QStringLiteral("/fullscreen-grabs");
    QDir().mkpath(folder);
    image.save(folder + QLatin1Char('/') + QLatin1String(name));
}

// The camera window's live picture becomes a solid 4:3 picture.
void GivePicture(CVWnd& window, testpic::Bgr colour) {
    window.LockBmp("test");
    window.LiveHeader() = testpic::Header24(320, 240);
    const std::vector<uint8_t> pixels = testpic::TopBottom(320, 240, colour, colour);
    std::copy(pixels.begin(), pixels.end(), window.LiveBits().begin());
    window.UnlockBmp();
}

// A new picture of the tile after a drawing, once the user-interface thread had its turn.
QImage TileFrame(CFullScreen& screen, int tile) {
    ui::test::ProcessUntil([] { return false; }, 20);
    return screen.GetTile(tile)->ShownFrame();
}

int CountColour(const QImage& image, QColor colour, int tolerance = 0) {
    int count = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const QColor c = image.pixelColor(x, y);
            if (std::abs(c.red() - colour.red()) <= tolerance && std::abs(c.green() - colour.green()) <= tolerance &&
                std::abs(c.blue() - colour.blue()) <= tolerance) {
                ++count;
            }
        }
    }
    return count;
}

struct FullScreenTest : ::testing::Test {
    fstest::Desk desk{20};
    void SetUp() override { ui::test::App(); }
};

// Catches a disabled monitor getting a window, or window positions counted by monitor number.
TEST_F(FullScreenTest, OneWindowPerEnabledMonitor) {
    {
        MonitorGuard monitors(TwoMonitors());
        EnabledMonitors config;
        CFullScreenList list;
        list.CreateWindows(config);
        ASSERT_EQ(list.GetCount(), 2);
        EXPECT_TRUE(list.GetWindow(1)->IsPrimary());
        EXPECT_EQ(list.GetWindow(2)->geometry(), QRect(1920, 0, 1280, 1024));
        EXPECT_EQ(list.GetWindow(2)->windowTitle(), QStringLiteral("FullScreen"));
        EXPECT_EQ(list.GetWindow(3), nullptr);
    }
    MonitorGuard monitors(ThreeMonitors());
    EnabledMonitors config;
    config.m_aMonitors[1].bEnable = 0;
    CFullScreenList list;
    list.CreateWindows(config);
    ASSERT_EQ(list.GetCount(), 2);
    EXPECT_EQ(list.GetWindow(1)->GetMonitorNumber(), 1);
    EXPECT_EQ(list.GetWindow(2)->GetMonitorNumber(), 3);
    EXPECT_FALSE(list.GetWindow(2)->IsPrimary());
}

// Catches a group spread with the wrong counts, first cameras or camera maps.
TEST_F(FullScreenTest, GroupSpreadsOverTheWindows) {
    MonitorGuard monitors(ThreeMonitors());
    EnabledMonitors config;
    CFullScreenList list;
    list.CreateWindows(config);
    ASSERT_EQ(list.GetCount(), 3);
    // A group of 16 cameras with a record for its second monitor only.
    list.DistributeGroup(16, [](int monitor) -> std::optional<int> {
        if (monitor == 1) {
            return 4;
        }
        return std::nullopt;
    });
    EXPECT_EQ(list.GetWindow(1)->GetLayoutType(), 9);
    EXPECT_EQ(list.GetWindow(2)->GetLayoutType(), 2);
    // No record for the third window: it repeats the second one's count.
    EXPECT_EQ(list.GetWindow(3)->GetLayoutType(), 2);
    // Each window shows its monitor's map: window numbers from 1 become indices from 0.
    EXPECT_EQ(list.GetWindow(1)->GetTileCamera(0), 0);
    EXPECT_EQ(list.GetWindow(2)->GetTileCamera(3), 103);
    EXPECT_EQ(list.GetWindow(3)->GetTileCamera(0), 200);
}

// Catches type 0 not resolving, new tiles ignoring the first camera, and a
// 64 -> 1 -> 64 round trip losing tiles or their cameras.
TEST_F(FullScreenTest, LayoutsCreateHideAndKeepTiles) {
    desk.view->cameraCount = 8;
    CFullScreen screen(CRect{0, 0, 1920, 1080}, 1, true);
    screen.ApplyLayout(0, 3);
    EXPECT_EQ(screen.GetLayoutType(), 5);
    EXPECT_EQ(screen.GetTileCount(), 9);
    EXPECT_EQ(screen.GetTileCamera(8), (8 + 3) % 8);
    EXPECT_EQ(screen.GetTileCamera(7), 7);
    const fullscreen::TileRects expected = fullscreen::ComputeTileRects(5, screen.GetVideoRect(), false);
    EXPECT_EQ(screen.GetTileRect(4), expected[4]);
    EXPECT_EQ(screen.GetTile(4)->geometry(), QRect(expected[4].left, expected[4].top, expected[4].Width(),
                                                   expected[4].Height()));

    desk.view->cameraCount = 20;
    screen.ApplyLayout(13, 0);
    EXPECT_EQ(screen.CountVisibleTiles(), 64);
    screen.SetTileCamera(40, 12);
    screen.SetTileCamera(41, 25); // not below the camera count
    EXPECT_EQ(screen.GetTileCamera(41), 0);
    screen.ApplyLayout(1, 0);
    EXPECT_EQ(screen.CountVisibleTiles(), 1);
    EXPECT_NE(screen.GetTile(40), nullptr);
    screen.ApplyLayout(13, 0);
    EXPECT_EQ(screen.CountVisibleTiles(), 64);
    EXPECT_EQ(screen.GetTileCamera(40), 12);
    EXPECT_EQ(screen.GetTileCamera(8), 3);

    screen.ApplyLayout(14, 0);
    EXPECT_EQ(screen.CountVisibleTiles(), 20);
    const QPoint inTile = screen.GetTile(19)->mapToGlobal(QPoint(5, 5));
    EXPECT_EQ(screen.TileFromPoint(inTile.x(), inTile.y()), 19);
    EXPECT_EQ(screen.CameraFromPoint(inTile.x(), inTile.y()), 19);
}

// Catches a camera's picture missing its tile, drawn without letterbox bars,
// or "Camera Off" / grey not shown for tiles without a picture.
TEST_F(FullScreenTest, TilesShowPicturesAndMessages) {
    desk.view->cameraCount = 8;
    desk.Assign(3);
    GivePicture(*desk.windows[3], {0, 0, 255});
    CFullScreen screen(CRect{0, 0, 1920, 1080}, 1, true);
    screen.ApplyLayout(2, 0);
    screen.SetTileCamera(0, 3);
    screen.Tiles()->SetTileCameraValue(2, -1);
    screen.DrawCamera(3);
    screen.RedrawTiles();

    const QImage picture = TileFrame(screen, 0);
    SaveGrab(picture, "camera3.png");
    ASSERT_FALSE(picture.isNull());
    const int w = picture.width();
    const int h = picture.height();
    EXPECT_EQ(picture.pixelColor(w / 2, h / 2), QColor(255, 0, 0));
    EXPECT_EQ(picture.pixelColor(2, h / 2), QColor(0, 0, 0)); // the bar of a 4:3 picture in a wider tile
    EXPECT_EQ(picture.pixelColor(w - 3, h / 2), QColor(0, 0, 0));

    const QImage off = TileFrame(screen, 1);
    SaveGrab(off, "camera-off.png");
    EXPECT_EQ(off.pixelColor(5, off.height() - 5), QColor(128, 128, 128));
    EXPECT_GT(CountColour(off, QColor(100, 0, 0), 40), 10); // "Camera Off" near the top right
    EXPECT_EQ(CountColour(off.copy(0, 0, off.width() - 110, off.height()), QColor(100, 0, 0), 40), 0);

    const QImage empty = TileFrame(screen, 2);
    EXPECT_EQ(CountColour(empty, QColor(128, 128, 128)), empty.width() * empty.height());

    desk.view->playback = true;
    desk.windows[3]->ModifyState([](VWndCameraState& st) { st.bShowingPlayback = 1; });
    screen.RedrawTiles();
    EXPECT_EQ(TileFrame(screen, 0).pixelColor(w / 2, h / 2), QColor(0, 0, 0)); // no played picture yet
    const QImage notRecorded = TileFrame(screen, 1);
    EXPECT_GT(CountColour(notRecorded, QColor(100, 0, 0), 40), 10);
}

// Catches overlays drawn against the notify settings or the selection frame
// drawn on the direct path.
TEST_F(FullScreenTest, OverlaysFollowTheNotifySettings) {
    desk.view->cameraCount = 8;
    desk.Assign(3, "North Gate");
    GivePicture(*desk.windows[3], {0, 0, 0});
    CFullScreen screen(CRect{0, 0, 1920, 1080}, 1, true);
    screen.ApplyLayout(2, 0);
    screen.SetTileCamera(0, 3);
    screen.SelectTile(0);
    const QColor text(255, 255, 240);
    const QColor blue(0, 0, 255);

    QImage frame = TileFrame(screen, 0);
    SaveGrab(frame, "no-overlays.png");
    EXPECT_EQ(CountColour(frame, text), 0);
    EXPECT_EQ(CountColour(frame, blue), 0); // no overlay: no frame either

    FullScreenSettings s;
    s.cameraNotifyEnable = true;
    s.cameraNotifyPos = 3;
    s.dateTimeNotifyEnable = true;
    s.dateTimeNotifyPos = 3;
    s.recNotifyEnable = true;
    desk.fullScreen->Set(s);
    desk.view->recording = true;
    screen.DrawCamera(3);
    frame = TileFrame(screen, 0);
    SaveGrab(frame, "overlays.png");
    EXPECT_GT(CountColour(frame, text), 20);
    EXPECT_GT(CountColour(frame.copy(0, 0, frame.width(), 4), blue), frame.width()); // selection frame
    // Name and time both in the bottom-right corner, nothing at the top-left.
    EXPECT_EQ(CountColour(frame.copy(0, 4, frame.width() / 2, frame.height() / 2), text), 0);
    EXPECT_GT(CountColour(frame.copy(frame.width() / 2, frame.height() - 40, frame.width() / 2, 36), text), 10);

    // A narrow tile shows no name and no time: 64 tiles in the 4:3 part of the screen.
    s.maintainRatioForFullScreen = true;
    desk.fullScreen->Set(s);
    desk.view->cameraCount = 20;
    screen.ApplyLayout(13, 0);
    screen.SetTileCamera(0, 3);
    screen.DrawCamera(3);
    frame = TileFrame(screen, 0);
    ASSERT_LE(frame.width(), 180);
    EXPECT_EQ(CountColour(frame, text), 0);
}

// Catches an alarmed tile whose camera name does not blink in the title
// colours (0x9B9B41 and the alarm's red, 0x0000FF as COLORREF), or a name that
// keeps them once the alarm is over.
TEST_F(FullScreenTest, AnAlarmedTileNameBlinksInTheTitleColours) {
    desk.view->cameraCount = 8;
    desk.Assign(3, "North Gate");
    GivePicture(*desk.windows[3], {0, 0, 0});
    FullScreenSettings s;
    s.cameraNotifyEnable = true;
    s.cameraNotifyPos = 0;
    desk.fullScreen->Set(s);
    CFullScreen screen(CRect{0, 0, 1920, 1080}, 1, true);
    screen.ApplyLayout(2, 0);
    screen.SetTileCamera(0, 3);
    const QColor text(255, 255, 240);
    const QColor normal(0x41, 0x9B, 0x9B);
    const QColor alarm(255, 0, 0);
    const auto nameIn = [&](const QColor& colour) {
        screen.DrawCamera(3);
        const QImage frame = TileFrame(screen, 0);
        return CountColour(frame.copy(0, 0, frame.width() / 2, 30), colour);
    };

    desk.windows[3]->ModifyState([](VWndCameraState& st) {
        st.bAlarmActive = 1;
        st.bVisualWarning = 1;
    });
    desk.windows[3]->DrawCaption(false);
    EXPECT_GT(nameIn(alarm), 10);
    EXPECT_EQ(nameIn(text), 0);
    desk.windows[3]->DrawCaption(true);
    EXPECT_GT(nameIn(normal), 10);
    EXPECT_EQ(nameIn(alarm), 0);

    // An audible-only alarm does not blink; the alarm over, the name is as before.
    desk.windows[3]->ModifyState([](VWndCameraState& st) { st.bVisualWarning = 0; });
    desk.windows[3]->DrawCaption(false);
    EXPECT_GT(nameIn(text), 10);
    desk.windows[3]->ModifyState([](VWndCameraState& st) {
        st.bVisualWarning = 1;
        st.bAlarmActive = 0;
    });
    EXPECT_GT(nameIn(text), 10);
    EXPECT_EQ(nameIn(alarm) + nameIn(normal), 0);
}

// Catches the menu's enabling rules and the big window's tile changing camera.
TEST_F(FullScreenTest, TileMenuRules) {
    desk.view->cameraCount = 8;
    for (int i = 0; i < 8; ++i) {
        desk.Assign(i);
    }
    CFullScreen screen(CRect{0, 0, 1920, 1080}, 1, true);
    screen.ApplyLayout(2, 0);
    auto menu = screen.BuildTileMenu(1);
    ASSERT_NE(menu, nullptr);
    EXPECT_TRUE(menu->FindItem(3108)->grayed);
    EXPECT_FALSE(menu->FindItem(3107)->grayed);
    EXPECT_TRUE(menu->FindItem(2391)->grayed); // 25 cameras with eight
    EXPECT_FALSE(menu->FindItem(142)->grayed);
    EXPECT_TRUE(menu->FindItem(10001)->checked);
    screen.OnCommand(3107);
    menu = screen.BuildTileMenu(2);
    EXPECT_FALSE(menu->FindItem(3108)->grayed);
    screen.OnCommand(3108);
    EXPECT_EQ(screen.GetTileCamera(2), 1);

    // The tile showing the big window's camera moves the big window instead.
    desk.view->big = 1;
    screen.BuildTileMenu(2);
    screen.OnCommand(10000 + 5);
    EXPECT_EQ(desk.view->big.load(), 5);
    EXPECT_EQ(screen.GetTileCamera(2), 1);
    screen.BuildTileMenu(3);
    screen.OnCommand(10000 + 6);
    EXPECT_EQ(screen.GetTileCamera(3), 6);
    screen.OnCommand(10000 + 8); // beyond the camera count
    EXPECT_EQ(screen.GetTileCamera(3), 6);

    screen.OnCommand(143);
    EXPECT_EQ(screen.GetLayoutType(), 9);

    screen.GetTile(3)->m_bMaximized = true;
    menu = screen.BuildTileMenu(3);
    ASSERT_EQ(menu->Items().size(), 1U);
    EXPECT_EQ(menu->Items()[0].text, "Back To Normal View");

    desk.view->connected = false;
    EXPECT_EQ(screen.BuildTileMenu(3), nullptr);
}

// Catches layout items of the tile menu that do nothing because saved views
// whose ids fall in the same range take the command first, and menu items
// of saved views that share an id with another item.
TEST_F(FullScreenTest, TileMenuLayoutItemsWinOverSavedViews) {
    desk.view->cameraCount = 20;
    for (int i = 0; i < 20; ++i) {
        desk.Assign(i);
    }
    // Saved views of the ids that met the layout items (2000 + id).
    for (const int32_t id : {391, 392, 393, 419, 420, 421, 422, 433}) {
        desk.fullScreen->savedViews.push_back({id, "View " + std::to_string(id), 2});
    }
    CFullScreen screen(CRect{0, 0, 1920, 1080}, 1, true);
    const std::pair<int, int> items[] = {{2393, CLayoutInfo().GetLayoutType(20)}, {2419, 3}, {2420, 6}, {2433, 4}, {2421, 7},
                                         {2422, 8}, {2391, 10}, {2392, 11}, {141, 2}};
    for (const auto& [id, type] : items) {
        screen.ApplyLayout(1, 0);
        ui::SetPopupMenuResponder([id = id](const ui::PopupMenu&, QPoint) { return id; });
        screen.ShowTileMenu(10, 10, 0);
        EXPECT_EQ(screen.GetLayoutType(), type) << id;
    }
    ui::SetPopupMenuResponder({});

    const auto menu = screen.BuildTileMenu(0);
    ASSERT_NE(menu, nullptr);
    std::vector<int> ids;
    std::function<void(const ui::PopupMenu&)> collect = [&](const ui::PopupMenu& m) {
        for (const auto& item : m.Items()) {
            if (item.id != 0) {
                ids.push_back(item.id);
            }
            if (item.subMenu) {
                collect(*item.subMenu);
            }
        }
    };
    collect(*menu);
    std::vector<int> sorted = ids;
    std::sort(sorted.begin(), sorted.end());
    EXPECT_EQ(std::adjacent_find(sorted.begin(), sorted.end()), sorted.end()) << "every item has an id of its own";
}

// Catches tiles that nobody sees being drawn (their camera costs its decode only).
TEST_F(FullScreenTest, HiddenAndCoveredTilesAreNotDrawn) {
    desk.view->cameraCount = 8;
    desk.Assign(5);
    GivePicture(*desk.windows[5], {0, 255, 0});
    CFullScreen screen(CRect{0, 0, 1920, 1080}, 1, true);
    screen.ApplyLayout(9, 0);
    screen.ApplyLayout(1, 0);
    GivePicture(*desk.windows[5], {255, 0, 0});
    screen.DrawCamera(5);
    const QImage hidden = TileFrame(screen, 5);
    EXPECT_EQ(CountColour(hidden, QColor(0, 0, 255)), 0);
    EXPECT_FALSE(screen.ShowsCamera(5));

    screen.ApplyLayout(9, 0);
    screen.ShowOtherTiles(0, true);
    GivePicture(*desk.windows[5], {0, 0, 255});
    screen.DrawCamera(5);
    EXPECT_EQ(CountColour(TileFrame(screen, 5), QColor(255, 0, 0)), 0);
    screen.ShowOtherTiles(0, false);
    EXPECT_GT(CountColour(TileFrame(screen, 5), QColor(255, 0, 0)), 100);
}

// Marks its output with the viewpoint it was set to, so each tile's picture
// tells which dewarper made it.
class MarkingOmni : public IOmniDewarper {
public:
    explicit MarkingOmni(std::atomic<int>& created) : m_id(++created) {}
    void SetParameters(int32_t, int32_t, int32_t, int32_t, int) override {}
    void SetViewpoint(double, double, double) override {}
    void SetPTZCommand(int, int) override { m_id += 10; }
    void ProcessImage(const BITMAPINFOHEADER&, std::span<const uint8_t>, const BITMAPINFOHEADER& outHeader,
                      std::span<uint8_t> out) override {
        const size_t bytes = std::min<size_t>(out.size(), static_cast<size_t>(outHeader.biWidth) *
                                                              static_cast<size_t>(std::abs(outHeader.biHeight)) * 3);
        std::fill(out.begin(), out.begin() + static_cast<std::ptrdiff_t>(bytes), static_cast<uint8_t>(m_id * 20));
    }

private:
    int m_id;
};

// Catches tiles of one fisheye camera sharing a dewarper, so that steering
// one tile would turn the other too.
TEST_F(FullScreenTest, FisheyeInTwoTilesUsesTwoSlots) {
    std::atomic<int> created{0};
    SetOmniDewarperFactory([&] { return std::make_unique<MarkingOmni>(created); });
    auto viewManager = std::make_shared<CViewManager>();
    desk.fullScreen->viewManager = viewManager;
    desk.view->cameraCount = 8;
    desk.view->layoutMode = 2;
    desk.Assign(3);
    desk.windows[3]->ModifyState([](VWndCameraState& st) {
        st.bOmniLens = 1;
        st.bDewarping = 1;
    });
    desk.windows[3]->LockBmp("test");
    desk.windows[3]->LiveHeader() = testpic::Header24(704, 480);
    desk.windows[3]->UnlockBmp();
    CFullScreen screen(CRect{0, 0, 1920, 1080}, 2, false);
    screen.ApplyLayout(2, 0);
    screen.SetTileCamera(0, 3);
    screen.SetTileCamera(1, 3);
    screen.DrawCamera(3);
    EXPECT_TRUE(viewManager->HasOmniSlot(64 + 0));
    EXPECT_TRUE(viewManager->HasOmniSlot(64 + 1));
    EXPECT_FALSE(viewManager->HasOmniSlot(0));
    viewManager->SendOmniPTZCommand(64 + 1, 3, 1, 50);
    screen.DrawCamera(3);
    const QImage first = TileFrame(screen, 0);
    const QImage second = TileFrame(screen, 1);
    EXPECT_NE(first.pixelColor(first.width() / 2, first.height() / 2),
              second.pixelColor(second.width() / 2, second.height() / 2));
    SetOmniDewarperFactory(nullptr);
    desk.fullScreen->viewManager.reset();
}

// Catches tile widgets that each take a dewarp buffer (2.36 MB, 64 tiles a
// monitor) though they never dewarp, a tile drawing that takes one without
// dewarping, and a dewarping tile that no longer shows the dewarped picture.
TEST_F(FullScreenTest, OnlyATileThatDewarpsHoldsADewarpBuffer) {
    // Every dewarped picture is grey 90.
    class GreyOmni : public IOmniDewarper {
    public:
        void SetParameters(int32_t, int32_t, int32_t, int32_t, int) override {}
        void SetViewpoint(double, double, double) override {}
        void SetPTZCommand(int, int) override {}
        void ProcessImage(const BITMAPINFOHEADER&, std::span<const uint8_t>, const BITMAPINFOHEADER& outHeader,
                          std::span<uint8_t> out) override {
            const size_t bytes = std::min<size_t>(
                out.size(),
                static_cast<size_t>(outHeader.biWidth) * static_cast<size_t>(std::abs(outHeader.biHeight)) * 3);
            std::fill(out.begin(), out.begin() + static_cast<std::ptrdiff_t>(bytes), uint8_t{90});
        }
    };
    SetOmniDewarperFactory([] { return std::make_unique<GreyOmni>(); });
    auto viewManager = std::make_shared<CViewManager>();
    desk.fullScreen->viewManager = viewManager;
    desk.view->cameraCount = 8;
    desk.view->layoutMode = 2;
    desk.Assign(2);
    GivePicture(*desk.windows[2], {0, 0, 255});
    desk.Assign(3);
    desk.windows[3]->LockBmp("test");
    desk.windows[3]->LiveHeader() = testpic::Header24(704, 480);
    desk.windows[3]->UnlockBmp();

    // 64 tiles laid out and drawn, none of them dewarping.
    CFullScreen screen(CRect{0, 0, 1920, 1080}, 1, true);
    screen.ApplyLayout(13, 0);
    screen.RedrawTiles();
    ASSERT_EQ(screen.GetTileCount(), 64);
    for (int tile = 0; tile < 64; ++tile) {
        EXPECT_FALSE(screen.GetTile(tile)->HasDewarpBuffer()) << "tile widget " << tile;
        std::lock_guard lock(screen.Tiles()->Lock());
        EXPECT_FALSE(screen.Tiles()->TileAt(tile).core->HasDewarpBuffer()) << "tile " << tile;
    }

    // Four tiles; camera 3 turns out to be a fisheye: only the tile showing it dewarps.
    screen.ApplyLayout(2, 0);
    screen.SetTileCamera(0, 3);
    screen.SetTileCamera(1, 2);
    screen.SetTileCamera(2, 2);
    screen.Tiles()->SetTileCameraValue(3, -1);
    desk.windows[3]->ModifyState([](VWndCameraState& st) {
        st.bOmniLens = 1;
        st.bDewarping = 1;
    });
    screen.RedrawTiles();

    struct Case {
        int tile;
        bool dewarps;
        QColor centre; // the dewarper's mark, the plain picture, or the grey of no camera
    };
    const Case cases[] = {
        {0, true, QColor(90, 90, 90)},
        {1, false, QColor(255, 0, 0)},
        {2, false, QColor(255, 0, 0)},
        {3, false, QColor(128, 128, 128)},
    };
    for (const Case& c : cases) {
        const QImage frame = TileFrame(screen, c.tile);
        ASSERT_FALSE(frame.isNull()) << "tile " << c.tile;
        EXPECT_EQ(frame.pixelColor(frame.width() / 2, frame.height() / 2), c.centre) << "tile " << c.tile;
        EXPECT_FALSE(screen.GetTile(c.tile)->HasDewarpBuffer()) << "tile widget " << c.tile;
        std::lock_guard lock(screen.Tiles()->Lock());
        EXPECT_EQ(screen.Tiles()->TileAt(c.tile).core->HasDewarpBuffer(), c.dewarps) << "tile " << c.tile;
    }
    SetOmniDewarperFactory(nullptr);
    desk.fullScreen->viewManager.reset();
}

// Catches a worker drawing into a tile the user-interface thread is laying
// out or destroying (run it under the address sanitizer).
TEST_F(FullScreenTest, WorkersDrawWhileWindowsComeAndGo) {
    MonitorGuard monitors(TwoMonitors());
    desk.view->cameraCount = 16;
    for (int i = 0; i < 16; ++i) {
        desk.Assign(i);
        GivePicture(*desk.windows[static_cast<size_t>(i)], {0, 0, static_cast<uint8_t>(i * 10)});
    }
    auto viewManager = std::make_shared<CViewManager>();
    desk.fullScreen->viewManager = viewManager;
    std::atomic<bool> stop{false};
    std::thread worker([&] {
        int camera = 0;
        while (!stop) {
            viewManager->OnCameraUpdate(camera);
            camera = (camera + 1) % 16;
        }
    });
    for (int round = 0; round < 2; ++round) {
        EnabledMonitors config;
        auto list = std::make_unique<CFullScreenList>();
        list->CreateWindows(config);
        viewManager->SetDisplay(list->Display());
        for (int type : {9, 13, 1, 5}) {
            list->ApplyLayoutAll(type);
            ui::test::ProcessUntil([] { return false; }, 10);
        }
        viewManager->SetDisplay(nullptr);
        list.reset();
    }
    stop = true;
    worker.join();
    desk.fullScreen->viewManager.reset();
}

} // namespace
