#include "player/fullscreen/FullScreen.h"
#include "player/fullscreen/FullScreenDlg.h"
#include "player/fullscreen/FullScreenRules.h"
#include "player/fullscreen/FullScreenViewHost.h"
#include "player/fullscreen/FullSmallWnd.h"
#include "player/tests/ViewerTestSupport.h"
#include "ui/PopupMenu.h"
#include "ui/tests/GalleryShots.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QWheelEvent>

#include <gtest/gtest.h>

#include <memory>
#include <tuple>
#include <vector>

using namespace kxviewer;
using namespace kxviewer::fullscreen_rules;

namespace {

// The view as the full-screen window sees it: cameras with pictures, a
// layout manager that applies modes to the window, and a record of what the
// window asked for.
class FakeHost : public IFullScreenViewHost {
public:
    CFullScreen* window = nullptr;
    int cameraCount = 16;
    int mode = 0;
    bool fullScreen = false;
    QRect area{0, 0, 2560, 1080};
    bool controlWindow = true;
    bool margin = true;
    int selected = 0;
    int quadCells[4] = {0, 1, 2, 3};
    std::vector<bool> pictures = std::vector<bool>(64, true);
    std::vector<bool> dewarp = std::vector<bool>(64, false);
    std::vector<bool> warping = std::vector<bool>(64, false);
    bool hasDialog = true;
    bool dialogShown = true;

    std::vector<std::tuple<int, int, int, int>> dewarpCommands; // slot, camera, command, speed
    std::vector<std::pair<int, int>> slotSetups;                // slot, camera
    std::vector<std::pair<int, bool>> selections;               // camera, with sound
    std::vector<std::pair<int, bool>> layouts;                  // mode, full screen
    std::vector<int> viewCommands;
    std::vector<int> snapshots;
    std::vector<std::pair<int, int>> composed; // camera, slot

    int GetCameraCount() const override { return cameraCount; }
    int GetLayoutMode() const override { return mode; }
    QRect GetMonitorArea() const override { return area; }
    bool IsControlWindowEnabled() const override { return controlWindow; }
    bool IsFourThreeMargin() const override { return margin; }
    QWidget* OwnerWidget() const override { return nullptr; }
    int GetSelectedCamera() const override { return selected; }
    void SetSelectedCamera(int camera, bool withSound) override {
        selected = camera;
        selections.emplace_back(camera, withSound);
    }
    int GetQuadCellCamera(int cell) const override { return quadCells[cell]; }
    void SetQuadCellCamera(int cell, int camera) override { quadCells[cell] = camera; }
    bool HasPicture(int camera) const override { return pictures.at(static_cast<size_t>(camera)); }
    std::string GetCameraCaption(int camera) const override { return "Camera" + std::to_string(camera + 1); }
    bool IsDewarpOn(int camera) const override { return dewarp.at(static_cast<size_t>(camera)); }
    bool IsWarpingActive(int camera) const override { return warping.at(static_cast<size_t>(camera)); }
    bool ComposeTile(QImage& frame, CBaseWndCore&, int camera, int slot) override {
        composed.emplace_back(camera, slot);
        // Each camera paints its own shade of blue, so a tile's picture tells
        // which camera it shows.
        frame.fill(QColor(0, 0, std::clamp(camera, 0, 63) * 4));
        return true;
    }
    void SendDewarpCommand(int slot, int camera, int command, int speed) override {
        dewarpCommands.emplace_back(slot, camera, command, speed);
    }
    void SetupSlotDewarper(int slot, int camera) override { slotSetups.emplace_back(slot, camera); }
    // The layout manager's part: full screen on applies the mode to the
    // window, off hides it.
    void SetLayout(int newMode, bool on) override {
        layouts.emplace_back(newMode, on);
        if (on) {
            window->ApplyLayout(newMode);
        } else {
            window->HideFullScreen();
        }
        mode = newMode;
        fullScreen = on;
    }
    void OnViewCommand(int commandId) override { viewCommands.push_back(commandId); }
    bool HasPlaybackDialog() const override { return hasDialog; }
    bool IsPlaybackDialogShown() const override { return dialogShown; }
    void ShowPlaybackDialog(bool show) override { dialogShown = show; }
    void CopySnapshot(int camera) override { snapshots.push_back(camera); }
};

class FullScreenTest : public ::testing::Test {
protected:
    void SetUp() override {
        viewertest::StartPlayerTest();
        window = std::make_unique<CFullScreen>(host);
        host.window = window.get();
        window->SetClock([this] { return now; });
    }
    void TearDown() override {
        ui::SetPopupMenuResponder({});
        window.reset();
    }

    void Enter(int mode) { host.SetLayout(mode, true); }

    // The menu of tile `tile` answered with `command`; the command runs on
    // the event loop's next turn.
    void ChooseFromTileMenu(int tile, int command) {
        ui::SetPopupMenuResponder([command](const ui::PopupMenu&, QPoint) { return command; });
        window->ShowCameraMenu({10, 10}, tile);
        ui::SetPopupMenuResponder({});
        QApplication::processEvents();
    }

    std::vector<int> TileCameras() const {
        std::vector<int> cameras;
        for (int i = 0; i < kMaxTiles; ++i) {
            if (window->Tile(i) != nullptr) {
                cameras.push_back(window->TileCamera(i));
            }
        }
        return cameras;
    }

    static void Mouse(QWidget* target, QEvent::Type type, QPoint at, Qt::MouseButton button,
                      Qt::MouseButtons buttons) {
        QMouseEvent event(type, QPointF(at), QPointF(target->mapToGlobal(at)), button, buttons,
                          Qt::NoModifier);
        QApplication::sendEvent(target, &event);
    }
    static void Key(QWidget* target, int key) {
        QKeyEvent event(QEvent::KeyPress, key, Qt::NoModifier);
        QApplication::sendEvent(target, &event);
    }

    FakeHost host;
    std::unique_ptr<CFullScreen> window;
    uint64_t now = 1000;
};

std::vector<int> Iota(int n) {
    std::vector<int> v;
    for (int i = 0; i < n; ++i) {
        v.push_back(i);
    }
    return v;
}

} // namespace

// Catches tiles placed without the wide monitor's margin or in screen rather
// than window coordinates, and a window that does not cover the monitor.
TEST_F(FullScreenTest, SixteenTilesOnAWideMonitorStartAtTheMargin) {
    Enter(0);
    EXPECT_TRUE(window->isVisible());
    EXPECT_EQ(window->objectName(), "FullScreen");
    EXPECT_EQ(window->geometry(), host.area);
    ASSERT_EQ(window->LiveTileCount(), 16);
    EXPECT_EQ(window->Tile(0)->geometry(), QRect(562, 0, 359, 270));
    EXPECT_EQ(window->Tile(15)->geometry(), QRect(562 + 3 * 359, 810, 359, 270));
    EXPECT_EQ(window->Tile(0)->objectName(), "MyWin");
    EXPECT_EQ(TileCameras(), Iota(16));
    ui::test::SaveShot(*window, "viewer-full-screen-16");
    ui::test::SaveShot(*window->ControlWindow(), "viewer-full-screen-control");
}

// Catches "9 Camera View" not shrinking the grid, and "Multi View" after it
// keeping nine tiles or the cameras chosen in the menu.
TEST_F(FullScreenTest, MultiViewAfterNineCameraViewShowsEveryCameraAgain) {
    Enter(0);
    ChooseFromTileMenu(0, ID_FS_9_VIEW);
    EXPECT_EQ(window->LiveTileCount(), 9);
    ChooseFromTileMenu(3, ID_FS_CAMERA_BASE + 7);
    EXPECT_EQ(window->TileCamera(3), 7);

    ChooseFromTileMenu(0, ID_FS_MULTI);
    EXPECT_EQ(window->LiveTileCount(), 16);
    EXPECT_EQ(TileCameras(), Iota(16));
    EXPECT_TRUE(host.layouts.size() == 1) << "multi view in multi view lays out inside the window";
    // Each tile now paints its own camera.
    const QImage tile7 = window->Tile(7)->ShownFrame();
    ASSERT_FALSE(tile7.isNull());
    EXPECT_EQ(tile7.pixelColor(5, 5), QColor(0, 0, 7 * 4));
}

// Catches the control window at its own left edge instead of the area's
// right - 45, on the first monitor instead of the chosen one, not topmost, or
// grown back by its layout past the monitor's corner once shown.
TEST_F(FullScreenTest, ControlWindowSitsInTheSecondMonitorsCorner) {
    host.area = QRect(1920, 0, 1920, 1080);
    Enter(0);
    CFullScreenDlg* dlg = window->ControlWindow();
    ASSERT_NE(dlg, nullptr);
    EXPECT_TRUE(dlg->isVisible());
    EXPECT_EQ(dlg->frameGeometry().left(), 1920 + 1920 - 45);
    EXPECT_EQ(dlg->frameGeometry().top(), 1080 - dlg->CaptionHeight() - 45);
    EXPECT_EQ(dlg->size(), QSize(45, 45));
    // Laid out again (as any change of its controls or style does), the
    // window keeps its corner size.
    ASSERT_NE(dlg->layout(), nullptr);
    dlg->layout()->invalidate();
    dlg->layout()->activate();
    QApplication::processEvents();
    EXPECT_EQ(dlg->size(), QSize(45, 45));
    EXPECT_TRUE(dlg->windowFlags().testFlag(Qt::WindowStaysOnTopHint));
    EXPECT_TRUE(dlg->windowFlags().testFlag(Qt::Tool));

    window->HideFullScreen();
    EXPECT_FALSE(dlg->isVisible());
    EXPECT_FALSE(window->isVisible());
    EXPECT_EQ(window->LiveTileCount(), 0);
}

// Catches "AnchorEnable" off still making a control window.
TEST_F(FullScreenTest, NoControlWindowWithoutAnchor) {
    host.controlWindow = false;
    CFullScreen other(host);
    host.window = &other;
    other.ApplyLayout(0);
    EXPECT_EQ(other.ControlWindow(), nullptr);
    EXPECT_EQ(other.LiveTileCount(), 16);
    host.window = window.get();
}

// Catches the control window's keys and menu running the wrong layout
// command, leaving full screen in another mode, or restoring its size past
// the monitor's edge.
TEST_F(FullScreenTest, ControlWindowKeysAndMenu) {
    Enter(2);
    CFullScreenDlg* dlg = window->ControlWindow();
    ASSERT_NE(dlg, nullptr);
    for (const int key : {Qt::Key_F2, Qt::Key_F3, Qt::Key_F4, Qt::Key_F5}) {
        Key(dlg, key);
    }
    EXPECT_EQ(host.viewCommands,
              (std::vector<int>{ID_VIEW_MULTI, ID_VIEW_QUAD, ID_VIEW_SINGLE, ID_VIEW_FULL_SCREEN}));

    std::vector<MenuItemState> seen;
    ui::SetPopupMenuResponder([&seen](const ui::PopupMenu& menu, QPoint) {
        for (const auto& item : menu.Items()) {
            seen.push_back({item.id, item.text, !item.grayed, item.checked});
        }
        return static_cast<int>(ID_VIEW_FULL_SCREEN);
    });
    Mouse(dlg, QEvent::MouseButtonPress, {10, 10}, Qt::RightButton, Qt::RightButton);
    ui::SetPopupMenuResponder({});
    EXPECT_EQ(seen, ControlMenuItems(2, true, true));
    EXPECT_EQ(host.layouts.back(), std::make_pair(2, false));
    EXPECT_FALSE(window->isVisible());

    // The window takes back the size its controls ask for, and shrinks again.
    dlg->OnCommand(ID_DLG_RESTORE);
    EXPECT_GT(dlg->width(), 45);
    EXPECT_TRUE(host.area.contains(dlg->frameGeometry())) << "restored off the monitor";
    dlg->OnCommand(CFullScreenDlg::kShrinkButtonId);
    EXPECT_EQ(dlg->size(), QSize(45, 45));
    dlg->OnCommand(ID_FS_PLAYBACK);
    EXPECT_FALSE(host.dialogShown);
}

// Catches a double-click that loses the mode it came from, switches the
// sound with the camera, or acts on a camera without a picture.
TEST_F(FullScreenTest, DoubleClickTogglesSingleViewAndBack) {
    Enter(2);
    host.quadCells[1] = 5;
    host.pictures[5] = true;
    Mouse(window->Tile(1), QEvent::MouseButtonDblClick, {5, 5}, Qt::LeftButton, Qt::LeftButton);
    QApplication::processEvents();
    EXPECT_EQ(host.selections.back(), std::make_pair(5, false));
    EXPECT_EQ(window->Mode(), 1);
    ASSERT_EQ(window->LiveTileCount(), 1);
    EXPECT_EQ(window->TileCamera(0), 5);
    EXPECT_EQ(window->Tile(0)->geometry(), QRect(562, 0, 1436, 1080));

    Mouse(window->Tile(0), QEvent::MouseButtonDblClick, {5, 5}, Qt::LeftButton, Qt::LeftButton);
    QApplication::processEvents();
    EXPECT_EQ(window->Mode(), 2);
    EXPECT_EQ(window->LiveTileCount(), 4);

    host.pictures[2] = false;
    const size_t layouts = host.layouts.size();
    Mouse(window->Tile(2), QEvent::MouseButtonDblClick, {5, 5}, Qt::LeftButton, Qt::LeftButton);
    QApplication::processEvents();
    EXPECT_EQ(host.layouts.size(), layouts);
}

// Catches a camera chosen on a tile going to the wrong place: the single
// view's big window (with its sound), the quad view's cell, the multi view's
// own tile, and a dewarping camera's lens values not reaching the slot.
TEST_F(FullScreenTest, ChoosingACameraGoesWhereTheTileTakesItFrom) {
    host.warping[9] = true;
    Enter(0);
    ChooseFromTileMenu(4, ID_FS_CAMERA_BASE + 9);
    EXPECT_EQ(window->TileCamera(4), 9);
    EXPECT_EQ(host.slotSetups, (std::vector<std::pair<int, int>>{{4, 9}}));
    EXPECT_EQ(window->Tile(4)->ShownFrame().pixelColor(5, 5), QColor(0, 0, 9 * 4));
    // Tile 0 shows the big window's camera; in multi view it still takes the
    // chosen camera itself and the hidden big window keeps its own.
    ChooseFromTileMenu(0, ID_FS_CAMERA_BASE + 8);
    EXPECT_EQ(window->TileCamera(0), 8);
    EXPECT_EQ(host.selected, 0);
    EXPECT_TRUE(host.selections.empty());

    Enter(2);
    ChooseFromTileMenu(1, ID_FS_CAMERA_BASE + 6);
    EXPECT_EQ(host.quadCells[1], 6);

    Enter(1);
    ChooseFromTileMenu(0, ID_FS_CAMERA_BASE + 3);
    EXPECT_EQ(host.selections.back(), std::make_pair(3, true));
    EXPECT_EQ(window->TileCamera(0), 3);

    // The menu's other commands: snapshot of the tile's camera, the dialog,
    // leaving full screen in the current mode.
    ChooseFromTileMenu(0, ID_FS_SNAPSHOT);
    EXPECT_EQ(host.snapshots, (std::vector<int>{3}));
    ChooseFromTileMenu(0, ID_FS_PLAYBACK);
    EXPECT_FALSE(host.dialogShown);
    ChooseFromTileMenu(0, ID_FS_LEAVE);
    EXPECT_EQ(host.layouts.back(), std::make_pair(1, false));

    // A camera view chosen in single view shows the tiles' own cameras (as
    // chosen in multi view above), not nine times the big window's camera.
    Enter(1);
    ChooseFromTileMenu(0, ID_FS_9_VIEW);
    EXPECT_EQ(TileCameras(), (std::vector<int>{8, 1, 2, 3, 9, 5, 6, 7, 8}));
}

// Catches a drag that steers before 100 ms or inside 5 pixels, a wrong
// direction or speed, a timer that does not repeat the step, and keys X and Z
// that zoom without the button held.
TEST_F(FullScreenTest, DragAndKeysSteerTheTilesDewarpedView) {
    host.dewarp[2] = true;
    Enter(0);
    CFullSmallWnd* tile = window->Tile(2);
    ASSERT_NE(tile, nullptr);
    Mouse(tile, QEvent::MouseButtonPress, {100, 100}, Qt::LeftButton, Qt::LeftButton);
    now += 50;
    Mouse(tile, QEvent::MouseMove, {200, 100}, Qt::NoButton, Qt::LeftButton);
    now += 100;
    Mouse(tile, QEvent::MouseMove, {103, 96}, Qt::NoButton, Qt::LeftButton);
    EXPECT_TRUE(host.dewarpCommands.empty());
    EXPECT_FALSE(tile->IsDragging());

    Mouse(tile, QEvent::MouseMove, {100 + 179, 100}, Qt::NoButton, Qt::LeftButton);
    const auto right = std::make_tuple(2, 2, static_cast<int>(kPtzRight), 179 * 100 / tile->width());
    ASSERT_EQ(host.dewarpCommands.size(), 1u);
    EXPECT_EQ(host.dewarpCommands[0], right);
    EXPECT_TRUE(tile->IsDragging());
    EXPECT_TRUE(ui::test::ProcessUntil([&] { return host.dewarpCommands.size() >= 3; }));
    EXPECT_EQ(host.dewarpCommands.back(), right);

    Key(tile, Qt::Key_X);
    EXPECT_EQ(host.dewarpCommands.back(), std::make_tuple(2, 2, static_cast<int>(kPtzZoomOut), 5));
    Key(tile, Qt::Key_Z);
    EXPECT_EQ(host.dewarpCommands.back(), std::make_tuple(2, 2, static_cast<int>(kPtzZoomIn), 5));

    Mouse(tile, QEvent::MouseButtonRelease, {279, 100}, Qt::LeftButton, Qt::NoButton);
    EXPECT_FALSE(tile->IsDragging());
    const size_t sent = host.dewarpCommands.size();
    Key(tile, Qt::Key_X);
    QApplication::processEvents();
    EXPECT_EQ(host.dewarpCommands.size(), sent);

    // A camera without dewarping is not steered at all, by drag or wheel.
    CFullSmallWnd* plain = window->Tile(3);
    Mouse(plain, QEvent::MouseButtonPress, {10, 10}, Qt::LeftButton, Qt::LeftButton);
    now += 500;
    Mouse(plain, QEvent::MouseMove, {200, 10}, Qt::NoButton, Qt::LeftButton);
    QWheelEvent wheel(QPointF(10, 10), QPointF(plain->mapToGlobal(QPoint(10, 10))), {}, {0, 120},
                      Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(plain, &wheel);
    EXPECT_EQ(host.dewarpCommands.size(), sent);
    QWheelEvent wheelDown(QPointF(10, 10), QPointF(tile->mapToGlobal(QPoint(10, 10))), {}, {0, -120},
                          Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(tile, &wheelDown);
    EXPECT_EQ(host.dewarpCommands.back(), std::make_tuple(2, 2, static_cast<int>(kPtzZoomOut), 5));
}

// Catches a redraw of one camera repainting tiles of other cameras.
TEST_F(FullScreenTest, RedrawCameraRepaintsOnlyItsTiles) {
    Enter(0);
    std::vector<int> before;
    for (int i = 0; i < 16; ++i) {
        before.push_back(window->Tile(i)->RedrawCount());
    }
    window->RedrawCamera(6);
    for (int i = 0; i < 16; ++i) {
        EXPECT_EQ(window->Tile(i)->RedrawCount(), before[static_cast<size_t>(i)] + (i == 6 ? 1 : 0)) << i;
    }
}
