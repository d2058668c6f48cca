#include "client/hostcomm/KXCommRemote.h"
#include "client/video/BigWnd.h"
#include "client/video/FullScreen.h"
#include "client/video/FullScreenList.h"
#include "client/video/FullSmallWnd.h"
#include "client/video/IMVCamera.h"
#include "client/video/VWnd.h"
#include "client/video/VWndArray.h"
#include "client/video/VWndDewarpers.h"
#include "client/view/ControlBarDlg.h"
#include "client/view/DeskCameraControl.h"
#include "client/view/HostedControls.h"
#include "client/view/PagePTZ.h"
#include "client/view/tests/DeskFixture.h"
#include "client/view/tests/WidgetControl.h"
#include "platform/com/ClassTable.h"
#include "platform/time/Tick.h"
#include "tools/testhost/LiveHost.h"
#include "ui/ResizablePropertySheet.h"

#include <QMouseEvent>
#include <QWheelEvent>

#include <algorithm>
#include <functional>
#include <string>
#include <tuple>
#include <vector>

namespace {

using desktest::DeskFixture;
using plat::com::Variant;

uint32_t U32(const std::vector<uint8_t>& b, size_t at) {
    return static_cast<uint32_t>(b[at]) | static_cast<uint32_t>(b[at + 1]) << 8 |
           static_cast<uint32_t>(b[at + 2]) << 16 | static_cast<uint32_t>(b[at + 3]) << 24;
}

// The PTZ commands (code 25) the host received, as "camera:code text".
std::vector<std::string> PtzAtHost(testhost::TestHost& host) {
    std::vector<std::string> out;
    for (const testhost::HostFrame& f : host.ReceivedFrames()) {
        if (f.Code() != 25 || f.body.size() < 13) {
            continue;
        }
        const uint32_t length = U32(f.body, 9);
        std::string text(f.body.begin() + 13, f.body.begin() + 13 + std::min<size_t>(length, f.body.size() - 13));
        out.push_back(std::to_string(U32(f.body, 5)) + ":" + std::to_string(U32(f.body, 1)) +
                      (text.empty() ? "" : " " + text));
    }
    return out;
}

void SendMouse(QWidget& widget, QEvent::Type type, QPoint at, Qt::MouseButton button, Qt::MouseButtons held) {
    QMouseEvent event(type, QPointF(at), widget.mapToGlobal(QPointF(at)), button, held, Qt::NoModifier);
    QCoreApplication::sendEvent(&widget, &event);
}

void SendWheel(QWidget& widget, int delta) {
    QWheelEvent event(QPointF(5, 5), widget.mapToGlobal(QPointF(5, 5)), QPoint(), QPoint(0, delta), Qt::NoButton,
                      Qt::NoModifier, Qt::NoScrollPhase, false);
    QCoreApplication::sendEvent(&widget, &event);
}

using View = std::tuple<double, double, double>; // pan, tilt, zoom

View ViewOf(int window) {
    const VWndCameraState s = GetVWnd(window)->GetState();
    return {s.dPan, s.dTilt, s.dZoom};
}

// The desk with the keypad control under its ProgID and the program's own
// panomorph dewarper, connected to a live host of four cameras.
class SteeringFixture : public DeskFixture {
protected:
    static constexpr plat::com::CLSID kKeypadClass{0x7a13, 9};
    void SetUp() override {
        DeskFixture::SetUp();
        plat::com::RegisterClass(kKeypadClass, CPTZRemote::kProgId, std::string(CPTZRemote::kProgId) + ".1",
                                 [this](const plat::com::IID& iid, void** ppv) {
                                     auto control = plat::com::MakeObject<testctl::WidgetControl>();
                                     control->calls = &calls;
                                     keypad = control;
                                     return static_cast<plat::com::IDispatch*>(control.Get())->QueryInterface(iid, ppv);
                                 });
        SetPanomorphDewarperFactory([](int window) { return std::make_unique<CIMVCamera>(window); });
    }
    void TearDown() override {
        frame.reset();
        keypad = nullptr;
        SetPanomorphDewarperFactory({});
        plat::com::UnregisterClass(kKeypadClass);
        DeskFixture::TearDown();
    }
    bool Connect(testhost::LiveHost& host) {
        AddHost("Mast", host.Port()).Phone = "127.0.0.1";
        list->Select("Mast", false);
        view->OnConnectDisconnect();
        return ui::test::ProcessUntil([&] { return view->IsAnyConnected() && host.IsStreaming(); }, 20000);
    }
    // Window w becomes a panomorph camera of the fisheye device type with
    // its dewarped view on; true once its live picture makes the view active
    // and the window shows it dewarped (as the large window's drawing asks).
    static bool MakePanomorph(int w) {
        GetVWnd(w)->ModifyState([](VWndCameraState& s) {
            s.nPTZDeviceType = 12;
            s.bPanomorphLens = 1;
            s.bDewarping = 1;
            s.bCeilingMount = 1;
            s.dPan = 0;
            s.dTilt = -50;
            s.dZoom = 90;
        });
        return ui::test::ProcessUntil(
            [w] {
                if (!GetVWnd(w)->IsIMVViewActive()) {
                    return false;
                }
                GetVWnd(w)->GetDisplayBits();
                return true;
            },
            20000);
    }
    // The full-screen tile of window 1 that shows camera window w.
    CFullSmallWnd* TileOf(int w) const {
        CFullScreen* window = view->GetFullScreenList()->GetWindow(1);
        for (int i = 0; window != nullptr && i < window->GetTileCount(); ++i) {
            if (window->GetTileCamera(i) == w) {
                return window->GetTile(i);
            }
        }
        return nullptr;
    }

    std::vector<std::string> calls;
    plat::com::ComPtr<testctl::WidgetControl> keypad;
};

} // namespace

// Catches panomorph views that never move from the desk: the large window's
// drag, the keypad's pan and a tile's wheel and drag must each turn the
// camera's dewarped view (view commands, not pixel steps).
TEST_F(SteeringFixture, PanomorphViewsFollowTheLargeWindowTilesAndKeypad) {
    Start();
    testhost::LiveHost host(testhost::LiveHost::Options{.cameras = 4, .framesPerSecond = 10, .systemId = 61});
    ASSERT_TRUE(Connect(host));
    ASSERT_TRUE(MakePanomorph(0));
    CVBigWnd* big = view->GetBigWindow();
    big->SelectCamera(0);

    struct Step {
        const char* what;
        std::function<void()> act;
        // The view afterwards compared with before: -1 smaller, 0 same, 1
        // larger, 2 not looked at (the tile's own view starts where it was
        // stored, not where the large window left it).
        int pan, tilt, zoom;
    };
    CFullSmallWnd* tile = TileOf(0);
    ASSERT_NE(tile, nullptr);
    plat::ScopedTickOverride clock(plat::MonotonicMs());
    const Step steps[] = {
        {"large window drag to the left",
         [&] {
             SendMouse(*big, QEvent::MouseButtonPress, {160, 120}, Qt::LeftButton, Qt::LeftButton);
             SendMouse(*big, QEvent::MouseMove, {40, 120}, Qt::NoButton, Qt::LeftButton);
             SendMouse(*big, QEvent::MouseButtonRelease, {40, 120}, Qt::LeftButton, Qt::NoButton);
         },
         -1, 0, 0},
        {"keypad tilt up",
         [&] {
             view->GetStatusWindow()->ShowPTZControl(0);
             ASSERT_TRUE(keypad);
             keypad->Raise(1, {Variant::I4(72), Variant::I4(0), Variant::Text("30")});
             keypad->Raise(1, {Variant::I4(103), Variant::I4(0), Variant::Text("")});
         },
         0, 1, 0},
        {"tile wheel towards zoom in", [&] { SendWheel(*tile, 120); }, 2, 2, -1},
        {"tile drag to the right",
         [&] {
             tile->setGeometry(0, 0, 600, 400);
             SendMouse(*tile, QEvent::MouseButtonPress, {300, 200}, Qt::LeftButton, Qt::LeftButton);
             clock.Advance(150);
             SendMouse(*tile, QEvent::MouseMove, {500, 200}, Qt::NoButton, Qt::LeftButton);
             SendMouse(*tile, QEvent::MouseButtonRelease, {500, 200}, Qt::LeftButton, Qt::NoButton);
         },
         1, 0, 0},
    };
    const auto sign = [](double d) { return d > 1e-6 ? 1 : (d < -1e-6 ? -1 : 0); };
    for (const Step& step : steps) {
        const View before = ViewOf(0);
        step.act();
        const View after = ViewOf(0);
        const int moved[] = {sign(std::get<0>(after) - std::get<0>(before)),
                             sign(std::get<1>(after) - std::get<1>(before)),
                             sign(std::get<2>(after) - std::get<2>(before))};
        const int wanted[] = {step.pan, step.tilt, step.zoom};
        for (int axis = 0; axis < 3; ++axis) {
            if (wanted[axis] != 2) {
                EXPECT_EQ(moved[axis], wanted[axis]) << step.what << ", axis " << axis;
            }
        }
    }
    EXPECT_FALSE(big->IsSteering());
    EXPECT_TRUE(PtzAtHost(host.Host()).empty()) << "a fisheye is steered on the desk, never at its host";
}

// Catches a large-window drag that never ends because the camera stopped
// being steerable before the release: the repeat runs on, the mouse stays
// grabbed.
TEST_F(SteeringFixture, LargeWindowReleaseEndsTheDragWhateverTheCameraBecame) {
    Start();
    testhost::LiveHost host(testhost::LiveHost::Options{.cameras = 4, .framesPerSecond = 10, .systemId = 62});
    ASSERT_TRUE(Connect(host));
    ASSERT_TRUE(MakePanomorph(0));
    CVBigWnd* big = view->GetBigWindow();
    const std::vector<std::pair<const char*, std::function<void()>>> changes{
        {"dewarping turned off", [] { GetVWnd(0)->ModifyState([](VWndCameraState& s) { s.bDewarping = 0; }); }},
        {"another camera shown", [&] { big->SelectCamera(1); }},
    };
    for (const auto& [what, change] : changes) {
        ASSERT_TRUE(MakePanomorph(0));
        big->SelectCamera(0);
        SendMouse(*big, QEvent::MouseButtonPress, {160, 120}, Qt::LeftButton, Qt::LeftButton);
        SendMouse(*big, QEvent::MouseMove, {40, 120}, Qt::NoButton, Qt::LeftButton);
        ASSERT_TRUE(big->IsSteering()) << what;
        EXPECT_EQ(QWidget::mouseGrabber(), big) << what;
        change();
        SendMouse(*big, QEvent::MouseButtonRelease, {40, 120}, Qt::LeftButton, Qt::NoButton);
        EXPECT_FALSE(big->IsSteering()) << what;
        EXPECT_EQ(big->SteeringCommand(), 22) << what;
        EXPECT_EQ(QWidget::mouseGrabber(), nullptr) << what;
    }
}

// Catches a tile drag whose stops go to the camera the tile shows at the
// release (a sequence changed it meanwhile), leaving the camera that was
// panning moving at its host, and a tile whose camera became -1 that never
// ends its drag (mouse grabbed, repeat timer running).
TEST_F(SteeringFixture, TileDragStopsTheCameraItStartedOn) {
    Start();
    testhost::LiveHost host(testhost::LiveHost::Options{.cameras = 4, .framesPerSecond = 10, .systemId = 63});
    ASSERT_TRUE(Connect(host));
    plat::ScopedTickOverride clock(plat::MonotonicMs());
    CFullScreen* window = view->GetFullScreenList()->GetWindow(1);
    CFullSmallWnd* tile = TileOf(0);
    ASSERT_NE(tile, nullptr);
    const int index = tile->GetTileIndex();
    GetVWnd(1)->ModifyState([](VWndCameraState& s) { s.nPTZDeviceType = 4; });
    GetVWnd(2)->ModifyState([](VWndCameraState& s) { s.nPTZDeviceType = 4; });

    struct Case {
        const char* what;
        bool panomorph; // camera window 0 is a panomorph camera (a fisheye drag with its timer)
        int next;       // the tile's camera before the release
        std::vector<std::string> atHost;
    };
    const std::vector<std::string> ptzDrag{"0:81 0", "0:66 31", "0:103", "0:104", "0:70", "0:105", "0:106",
                                           "0:101",  "0:102",   "0:103", "0:104", "0:105", "0:106"};
    const Case cases[] = {
        {"sequence moved on", false, 2, ptzDrag},
        {"camera gone", false, -1, ptzDrag},
        {"fisheye, camera gone", true, -1, {}},
    };
    for (const Case& c : cases) {
        const size_t seen = PtzAtHost(host.Host()).size();
        const auto since = [&] {
            const std::vector<std::string> all = PtzAtHost(host.Host());
            return std::vector<std::string>(all.begin() + static_cast<std::ptrdiff_t>(std::min(seen, all.size())),
                                            all.end());
        };
        window->SetTileCamera(index, 0);
        // The window may lay its tiles out again between cases; the speeds
        // below are for a tile of this size.
        tile->setGeometry(0, 0, 600, 400);
        if (c.panomorph) {
            ASSERT_TRUE(MakePanomorph(0));
        } else {
            GetVWnd(0)->ModifyState([](VWndCameraState& s) {
                s.nPTZDeviceType = 4;
                s.bPanomorphLens = 0;
            });
        }
        SendMouse(*tile, QEvent::MouseButtonPress, {20, 200}, Qt::LeftButton, Qt::LeftButton);
        clock.Advance(150);
        SendMouse(*tile, QEvent::MouseMove, {320, 200}, Qt::NoButton, Qt::LeftButton);
        ASSERT_TRUE(tile->Drag().IsDragging()) << c.what;
        EXPECT_EQ(tile->Drag().IsFisheyeTimerRunning(), c.panomorph) << c.what;
        window->SetTileCamera(index, c.next);
        ASSERT_EQ(window->GetTileCamera(index), c.next);
        SendMouse(*tile, QEvent::MouseButtonRelease, {320, 200}, Qt::LeftButton, Qt::NoButton);
        EXPECT_FALSE(tile->Drag().IsDragging()) << c.what;
        EXPECT_FALSE(tile->Drag().IsFisheyeTimerRunning()) << c.what;
        EXPECT_EQ(QWidget::mouseGrabber(), nullptr) << c.what;
        if (!c.atHost.empty()) {
            EXPECT_TRUE(ui::test::ProcessUntil([&] { return since().size() >= c.atHost.size(); }, 20000));
        }
        ui::test::ProcessUntil([] { return false; }, 200);
        EXPECT_EQ(since(), c.atHost) << c.what;
    }
}

// Catches a press on a PTZ camera's tile that shows the keypad on the PTZ
// page but leaves the log page in front of it.
TEST_F(SteeringFixture, PressOnAPTZTileBringsThePTZTabForward) {
    Start();
    testhost::LiveHost host(testhost::LiveHost::Options{.cameras = 4, .framesPerSecond = 10, .systemId = 64});
    ASSERT_TRUE(Connect(host));
    CControlBarDlg* bar = view->CameraControl()->ControlBar();
    ASSERT_NE(bar, nullptr);
    bar->Sheet().SetActivePage(0);
    CFullSmallWnd* tile = TileOf(1);
    ASSERT_NE(tile, nullptr);
    GetVWnd(1)->ModifyState([](VWndCameraState& s) { s.nPTZDeviceType = 4; });
    SendMouse(*tile, QEvent::MouseButtonPress, {20, 20}, Qt::LeftButton, Qt::LeftButton);
    SendMouse(*tile, QEvent::MouseButtonRelease, {20, 20}, Qt::LeftButton, Qt::NoButton);
    EXPECT_EQ(bar->Sheet().GetActiveIndex(), 1);
    EXPECT_EQ(bar->Sheet().GetPage(1)->Caption(), "PTZ");
}
