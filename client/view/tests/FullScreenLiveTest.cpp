#include "client/core/Monitors.h"
#include "client/core/MonitorsConfiguration.h"
#include "client/core/ProgramGlobals.h"
#include "client/core/Settings.h"
#include "client/hostcomm/tests/SessionTestSupport.h"
#include "client/video/FullScreen.h"
#include "client/video/FullScreenList.h"
#include "client/video/FullScreenServices.h"
#include "client/video/FullSmallWnd.h"
#include "client/video/VWnd.h"
#include "client/video/ViewManager.h"
#include "client/view/SnapshotDesk.h"
#include "client/video/tests/FullScreenDoubles.h"
#include "tools/testhost/JpegFrames.h"
#include "ui/Clipboard.h"
#include "ui/tests/QtTestEnvironment.h"

#include <QDir>
#include <QElapsedTimer>
#include <QImage>

#include <algorithm>

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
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
    // Noted once the tiles are drawn, so that a test that saw the update
    // also sees the drawing done.
    void OnCameraUpdate(int window) override {
        viewManager->OnCameraUpdate(window);
        FakeSessionServices::OnCameraUpdate(window);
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

    // A session logged in to the test host, whose camera 3 is window 3.
    void Connect() {
        hostScript = std::make_unique<testhost::HostSession>(host, testhost::HostSession::Script{.version = 5.52, .cameraCount = 4});
        session = std::make_shared<CKXCommRemote>(TRANSPORT_TCPIP, "");
        SessionEntryOptions options;
        options.hostName = "North";
        session->SetEntryOptions(options);
        session->Start("127.0.0.1", 0, "operator", "secret", 0, CKXCommRemote::kCodecMjpg, 5000, 10, 0, false,
                       host.Port());
        ASSERT_TRUE(host.WaitForClient(5000));
        ASSERT_TRUE(hostScript->SendHostVersion());
        ASSERT_TRUE(ui::test::ProcessUntil([&] { return mainWindow.Has(WTM_CONNECT); }, 5000));
        ASSERT_EQ(session->GetWindowForHostCamera(3), 3);
    }
    size_t UpdatesOfCamera3() const {
        const std::vector<int> updates = services->Updates();
        return static_cast<size_t>(std::count(updates.begin(), updates.end(), 3));
    }
    // Streams the D1 picture to camera 3, a few frames at a time, as a live
    // camera does, until `done`; then waits until every frame sent has been
    // drawn, so that none is still on its way.
    bool StreamUntil(const std::vector<uint8_t>& jpeg, const std::function<bool()>& done) {
        const size_t before = UpdatesOfCamera3();
        size_t sent = 5;
        QElapsedTimer sinceFrames;
        sinceFrames.start();
        if (!host.StreamFrames(5, 3, 704, 480, jpeg)) {
            return false;
        }
        const bool reached = ui::test::ProcessUntil(
            [&] {
                if (done()) {
                    return true;
                }
                if (sinceFrames.elapsed() > 100) {
                    EXPECT_TRUE(host.StreamFrames(5, 3, 704, 480, jpeg));
                    sent += 5;
                    sinceFrames.restart();
                }
                return false;
            },
            10000);
        return reached && ui::test::ProcessUntil([&] { return UpdatesOfCamera3() >= before + sent; }, 10000) &&
               done();
    }

    // First: the user-interface thread's loop, which the main window joins.
    QApplication& app = ui::test::App();
    SessionMainWindow mainWindow;
    testhost::TestHost host;
    std::shared_ptr<DeskServices> services = std::make_shared<DeskServices>();
    std::shared_ptr<fstest::FakeFullScreenServices> fullScreen =
        std::make_shared<fstest::FakeFullScreenServices>();
    CFullScreenList list;
    std::unique_ptr<testhost::HostSession> hostScript;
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

// Luminance steps between neighbouring pixels of row y, from x0 to x1: the
// one-pixel columns of a striped frame give many, a picture decoded reduced
// (which averages them to grey) none.
int Steps(const QImage& image, int y, int x0, int x1) {
    int steps = 0;
    for (int x = x0 + 1; x < x1; ++x) {
        if (std::abs(qGray(image.pixel(x, y)) - qGray(image.pixel(x - 1, y))) > 80) {
            ++steps;
        }
    }
    return steps;
}

// The live picture as a tile draws it, whole or reduced (read without making
// it whole), and its middle pixel.
struct AsDrawn {
    BITMAPINFOHEADER header{};
    std::array<int, 3> middle{};
};
AsDrawn PictureAsDrawn(CVWnd& window) {
    AsDrawn drawn;
    if (!window.LockBmp("test")) {
        return drawn;
    }
    std::span<const uint8_t> bits;
    drawn.header = window.GetShownLivePicture(1, 1, bits);
    const size_t at =
        (static_cast<size_t>(drawn.header.biHeight / 2) * drawn.header.biWidth + drawn.header.biWidth / 2) * 3;
    drawn.middle = {bits[at], bits[at + 1], bits[at + 2]};
    window.UnlockBmp();
    return drawn;
}

bool ReducedAndGrey(CVWnd& window) {
    const AsDrawn drawn = PictureAsDrawn(window);
    return drawn.header.biWidth < 704 && hostcomm_test::Near(drawn.middle, 128, 128, 128);
}

// Catches a tile that, grown from an 8 x 8 layout to a single camera, keeps
// the small picture decoded for the small tile (or an older picture), and a
// dewarping choice made from the reduced picture's size instead of the host's.
TEST_F(FullScreenLive, AGrownTileShowsTheLastFrameDecodedWhole) {
    Connect();
    CFullScreen& screen = *list.GetWindow(1);
    screen.ApplyLayout(13, 0);
    screen.SetTileCamera(0, 3);
    CVWnd& window = *GetVWnd(3);
    // Dewarping from 640 x 480 up: the half-size picture is below that, the
    // host's is above.
    RegSetBool(g_strSettingsKey, "BigFramesForFullScreen", true);
    window.InitBitmapInfo();
    RegSetBool(g_strSettingsKey, "BigFramesForFullScreen", false);

    // Orange first, then white columns on black: the last picture, decoded
    // for tiles of about 240 x 135, is the half-size grey of the columns.
    const auto orange = testhost::MakeJpegFrame(704, 480, 30, 140, 230);
    ASSERT_TRUE(StreamUntil(orange, [&] {
        const AsDrawn drawn = PictureAsDrawn(window);
        return drawn.header.biWidth < 704 && hostcomm_test::Near(drawn.middle, 30, 140, 230);
    }));
    EXPECT_EQ(PictureAsDrawn(window).header.biWidth, 352) << "the smallest reduction not below the tile";
    ASSERT_TRUE(StreamUntil(testhost::MakeStripedJpegFrame(704, 480, 255, 255, 255),
                            [&] { return ReducedAndGrey(window); }));

    window.ModifyState([](VWndCameraState& s) {
        s.bOmniLens = 1;
        s.bDewarping = 1;
    });
    EXPECT_TRUE(window.IsWarpingActive()) << "a D1 fisheye is dewarped whatever size it was decoded at";
    window.ModifyState([](VWndCameraState& s) { s.bDewarping = 0; });
    ASSERT_TRUE(ReducedAndGrey(window));

    // No frame comes after the switch: the tile has only the one it had.
    screen.ApplyLayout(1, 0);
    const QImage frame = screen.GetTile(0)->ShownFrame();
    ASSERT_FALSE(frame.isNull());
    ASSERT_GT(frame.width(), 1000);
    const int y = frame.height() / 2;
    EXPECT_GT(Steps(frame, y, frame.width() / 4, frame.width() * 3 / 4), frame.width() / 10)
        << "the whole picture's columns, not the reduced grey or the orange";
    const AsDrawn drawn = PictureAsDrawn(window);
    EXPECT_EQ(drawn.header.biWidth, 704);
    EXPECT_EQ(drawn.header.biHeight, 480);
}

// Catches a snapshot or clipboard copy of the reduced picture that tiles
// draw: what leaves the desk is the host's picture at its whole size.
TEST_F(FullScreenLive, TheClipboardTakesTheWholePictureOfAReducedCamera) {
    Connect();
    list.GetWindow(1)->ApplyLayout(13, 0);
    CVWnd& window = *GetVWnd(3);
    ASSERT_TRUE(StreamUntil(testhost::MakeStripedJpegFrame(704, 480, 255, 255, 255),
                            [&] { return ReducedAndGrey(window); }));

    ui::SetClipboardImage(QImage());
    CSnapshotDesk::Services services;
    services.bigWindowSource = [] { return 3; };
    services.isConnected = [] { return false; };
    services.isPlaybackOpen = [] { return false; };
    CSnapshotDesk desk(nullptr, services);
    std::string title;
    ASSERT_TRUE(desk.CopyPictureToClipboard(title, 3));
    const QImage copied = ui::ClipboardImage();
    ASSERT_EQ(copied.width(), 704);
    EXPECT_GT(Steps(copied, 8, 0, 704), 600);

    // The big window's snapshot (window -1) of a picture reduced again.
    ASSERT_TRUE(StreamUntil(testhost::MakeStripedJpegFrame(704, 480, 255, 255, 255),
                            [&] { return ReducedAndGrey(window); }));
    ui::SetClipboardImage(QImage());
    desk.AddSnapshot(-1);
    ASSERT_EQ(ui::ClipboardImage().width(), 704);
    EXPECT_GT(Steps(ui::ClipboardImage(), 8, 0, 704), 600);
}

} // namespace
