#include "client/core/Monitors.h"
#include "client/core/MonitorsConfiguration.h"
#include "client/hostcomm/tests/SessionTestSupport.h"
#include "client/video/FullScreen.h"
#include "client/video/FullScreenList.h"
#include "client/video/FullScreenServices.h"
#include "client/video/FullSmallWnd.h"
#include "client/video/ViewManager.h"
#include "client/video/tests/FullScreenDoubles.h"
#include "tools/testhost/JpegFrames.h"
#include "ui/tests/QtTestEnvironment.h"

#include <QDir>
#include <QElapsedTimer>
#include <QImage>

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <vector>

namespace {

using hostcomm_test::FakeSessionServices;
using hostcomm_test::SessionMainWindow;

class OneMonitor : public IMonitorProvider {
public:
    std::vector<MonitorInfo> EnumerateMonitors() const override { return {{1, {0, 0, 1920, 1080}, true}}; }
    uint32_t CountAttachedDisplays() const override { return 1; }
};

// The main view's part of the frame path: a camera window's new picture goes
// through the view manager to the full-screen tiles, on the session's thread.
class DeskServices : public FakeSessionServices {
public:
    void OnCameraUpdate(int window) override {
        FakeSessionServices::OnCameraUpdate(window);
        viewManager->OnCameraUpdate(window);
    }
    const std::shared_ptr<CViewManager> viewManager = std::make_shared<CViewManager>();
};

// A desk in full-screen mode on one monitor, its camera windows, and a test
// host on loopback that a real session logs in to.
class FullScreenLive : public ::testing::Test {
protected:
    static constexpr int kWindows = 8;

    void SetUp() override {
        services->fullScreen = true;
        SetSessionServices(services);
        fullScreen->viewManager = services->viewManager;
        SetFullScreenServices(fullScreen);
        for (int w = 0; w < kWindows; ++w) {
            SetVWnd(w, std::make_shared<CVWnd>(w));
        }
        SetMonitorProvider(std::make_shared<OneMonitor>());
        CMonitorsConfiguration config;
        for (auto& monitor : config.m_aMonitors) {
            monitor.bEnable = 1; // earlier runs' settings may have disabled it
        }
        list.CreateWindows(config);
        services->viewManager->SetDisplay(list.Display());
    }
    void TearDown() override {
        // The session's thread draws into the tiles: it goes first.
        session.reset();
        ui::test::ProcessUntil([] { return false; }, 20);
        services->viewManager->SetDisplay(nullptr);
        list.DeleteAll();
        SetMonitorProvider(nullptr);
        for (int w = 0; w < kWindows; ++w) {
            SetVWnd(w, nullptr);
        }
        SetFullScreenServices(nullptr);
        SetSessionServices(nullptr);
    }

    // First: the user-interface thread's loop, which the main window joins.
    QApplication& app = ui::test::App();
    SessionMainWindow mainWindow;
    testhost::TestHost host;
    std::shared_ptr<DeskServices> services = std::make_shared<DeskServices>();
    std::shared_ptr<fstest::FakeFullScreenServices> fullScreen =
        std::make_shared<fstest::FakeFullScreenServices>();
    CFullScreenList list;
    std::shared_ptr<CKXCommRemote> session;
};

bool Near(const QColor& c, int r, int g, int b) {
    return std::abs(c.red() - r) <= 16 && std::abs(c.green() - g) <= 16 && std::abs(c.blue() - b) <= 16;
}

// Catches host frames that do not reach the full-screen tile of their camera
// (wrong window for the host camera, no update from the session's thread to
// the tiles), or a tile that stretches the picture instead of showing bars.
TEST_F(FullScreenLive, HostFramesForCameraThreeShowInItsTile) {
    testhost::HostSession hostSide(host, {.version = 5.52, .cameraCount = 4});
    session = std::make_shared<CKXCommRemote>(TRANSPORT_TCPIP, "");
    SessionEntryOptions options;
    options.hostName = "North";
    session->SetEntryOptions(options);
    session->Start("127.0.0.1", 0, "operator", "secret", 0, CKXCommRemote::kCodecMjpg, 5000, 10, 0, false,
                   host.Port());
    ASSERT_TRUE(host.WaitForClient(5000));
    ASSERT_TRUE(hostSide.SendHostVersion());
    ASSERT_TRUE(ui::test::ProcessUntil([&] { return mainWindow.Has(WTM_CONNECT); }, 5000));
    ASSERT_EQ(session->GetWindowForHostCamera(3), 3);

    CFullScreen& screen = *list.GetWindow(1);
    screen.ApplyLayout(2, 0);
    screen.SetTileCamera(0, 3);
    ASSERT_EQ(screen.GetTileCamera(0), 3);

    // Orange, so that a swapped red and blue shows; the picture is wider than
    // 4:3 but narrower than the tile.
    const int width = 704;
    const int height = 480;
    const auto orange = testhost::MakeJpegFrame(width, height, 30, 140, 230);
    QImage frame;
    const auto shown = [&] {
        frame = screen.GetTile(0)->ShownFrame();
        return !frame.isNull() && Near(frame.pixelColor(frame.width() / 2, frame.height() / 2), 230, 140, 30);
    };
    // Frames keep coming as a live camera's do, a few a second, until the
    // tile shows one.
    QElapsedTimer sinceFrame;
    ASSERT_TRUE(host.StreamFrames(2, 3, width, height, orange));
    sinceFrame.start();
    const auto tileShowsAFrame = [&] {
        if (shown()) {
            return true;
        }
        if (sinceFrame.elapsed() > 200) {
            EXPECT_TRUE(host.StreamFrames(1, 3, width, height, orange));
            sinceFrame.restart();
        }
        return false;
    };
    ASSERT_TRUE(ui::test::ProcessUntil(tileShowsAFrame, 5000));
    EXPECT_TRUE(hostcomm_test::Near(hostcomm_test::MiddlePixel(*GetVWnd(3)), 30, 140, 230));
    EXPECT_EQ(GetVWnd(0)->LiveDecoder(), nullptr); // the frames went to camera 3 only

    const QString folder = QDir::currentPath() + QStringLiteral("/fullscreen-grabs");
    QDir().mkpath(folder);
    EXPECT_TRUE(frame.save(folder + QStringLiteral("/live-camera3.png")));

    const int w = frame.width();
    const int h = frame.height();
    const int pictureWidth = h * width / height;
    ASSERT_LT(pictureWidth + 40, w);
    const int left = (w - pictureWidth) / 2;
    for (const int y : {4, h / 4, h / 2, h - 5}) {
        SCOPED_TRACE(y);
        EXPECT_EQ(frame.pixelColor(2, y), QColor(0, 0, 0));
        EXPECT_EQ(frame.pixelColor(left - 6, y), QColor(0, 0, 0));
        EXPECT_EQ(frame.pixelColor(w - left + 5, y), QColor(0, 0, 0));
        EXPECT_EQ(frame.pixelColor(w - 3, y), QColor(0, 0, 0));
        EXPECT_TRUE(Near(frame.pixelColor(left + 6, y), 230, 140, 30));
        EXPECT_TRUE(Near(frame.pixelColor(w - left - 7, y), 230, 140, 30));
    }
    // The other tiles show other cameras: none of them got camera 3's picture.
    EXPECT_FALSE(Near(screen.GetTile(1)->ShownFrame().pixelColor(w / 2, h / 2), 230, 140, 30));
    EXPECT_FALSE(mainWindow.Has(WTM_DISCONNECT));
}

} // namespace
