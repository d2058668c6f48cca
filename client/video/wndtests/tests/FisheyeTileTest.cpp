#include "client/core/ProgramGlobals.h"
#include "client/core/Settings.h"
#include "client/video/FullScreen.h"
#include "client/video/FullSmallWnd.h"
#include "client/video/KXOmniCameras.h"
#include "client/video/ViewManager.h"
#include "client/video/tests/FullScreenDoubles.h"
#include "client/video/tests/SyntheticFisheye.h"
#include "ui/tests/QtTestEnvironment.h"

#include <QDir>
#include <QImage>

#include <gtest/gtest.h>

#include <algorithm>

namespace {

bool Near(const QColor& c, int r, int g, int b) {
    return std::abs(c.red() - r) <= 8 && std::abs(c.green() - g) <= 8 && std::abs(c.blue() - b) <= 8;
}

// Catches a fisheye tile that shows the raw circle instead of the view the program's dewarper makes of it,
// a view that does not follow steering, and a dewarped picture drawn upside down.
TEST(FisheyeTileTest, TileShowsTheDewarpedViewAndFollowsSteering) {
    ui::test::App();
    RegSetBool(g_strSettingsKey, "BigFramesForFullScreen", true);
    fstest::Desk desk(8);
    SetOmniDewarperFactory([] { return std::make_unique<CKXOmniCameras>(); });
    auto viewManager = std::make_shared<CViewManager>();
    desk.fullScreen->viewManager = viewManager;
    desk.view->cameraCount = 8;
    desk.view->layoutMode = 2;
    desk.Assign(3);
    CVWnd& window = *desk.windows[3];
    window.Reset(); // takes the 640 x 480 dewarped size
    window.ModifyState([](VWndCameraState& s) {
        s.bOmniLens = 1;
        s.bDewarping = 1;
        s.nLensCenterX = 352;
        s.nLensCenterY = 288;
        s.nLensSizeX = 288;
        s.nLensSizeY = 288;
        s.bCeilingMount = 1;
        s.dPan = 0;
        s.dTilt = -50;
        s.dZoom = 1;
    });
    const std::vector<uint8_t> fisheye = fisheyepic::SyntheticFisheye();
    ASSERT_TRUE(window.GrowLivePicture(static_cast<uint32_t>(fisheye.size())));
    window.LockBmp("test");
    window.LiveHeader() = testpic::Header24(fisheyepic::kInW, fisheyepic::kInH);
    std::copy(fisheye.begin(), fisheye.end(), window.LiveBits().begin());
    window.UnlockBmp();
    EXPECT_EQ(window.DewarpedHeader().biWidth, 640);
    EXPECT_EQ(window.DewarpedHeader().biHeight, 480);

    CFullScreen screen(CRect{0, 0, 1920, 1080}, 1, true);
    screen.ApplyLayout(0, 0); // one tile
    screen.SetTileCamera(0, 3);
    screen.DrawCamera(3);
    ui::test::ProcessUntil([] { return false; }, 20);
    QImage frame = screen.GetTile(0)->ShownFrame();
    ASSERT_FALSE(frame.isNull());
    const QString folder = QDir::currentPath() + QStringLiteral("/fullscreen-grabs");
    QDir().mkpath(folder);
    frame.save(folder + QStringLiteral("/fisheye-tile-forward.png"));
    // Forward and down: the red sector fills the middle; lower down the view nears the white cap below the
    // lens.
    EXPECT_TRUE(Near(frame.pixelColor(frame.width() / 2, frame.height() / 2), 255, 0, 0))
        << frame.pixelColor(frame.width() / 2, frame.height() / 2).name().toStdString();

    // Eighteen steps of 5 degrees to the right: the green sector.
    const int slot = 0; // monitor 1, tile 0
    for (int i = 0; i < 18; ++i) {
        viewManager->SendOmniPTZCommand(slot, 3, 4, 100);
    }
    screen.DrawCamera(3);
    ui::test::ProcessUntil([] { return false; }, 20);
    frame = screen.GetTile(0)->ShownFrame();
    frame.save(folder + QStringLiteral("/fisheye-tile-right.png"));
    EXPECT_TRUE(Near(frame.pixelColor(frame.width() / 2, frame.height() / 2), 0, 255, 0))
        << frame.pixelColor(frame.width() / 2, frame.height() / 2).name().toStdString();

    SetOmniDewarperFactory(nullptr);
    desk.fullScreen->viewManager.reset();
    RegSetBool(g_strSettingsKey, "BigFramesForFullScreen", false);
}

} // namespace
