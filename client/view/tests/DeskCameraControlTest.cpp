#include "client/hostcomm/KXCommRemote.h"
#include "client/video/FullScreen.h"
#include "client/video/FullScreenList.h"
#include "client/video/FullSmallWnd.h"
#include "client/video/VWnd.h"
#include "client/video/VWndArray.h"
#include "client/video/BigWnd.h"
#include "client/view/ControlBarDlg.h"
#include "client/view/DeskCameraControl.h"
#include "client/view/HostedControls.h"
#include "client/view/PagePTZ.h"
#include "client/view/ViewServices.h"
#include "client/view/ViewSettings.h"
#include "client/view/gui/ListCtrlEx.h"
#include "client/view/gui/PictureDlg.h"
#include "client/view/gui/TabLog.h"
#include "client/view/tests/DeskFixture.h"
#include "client/view/tests/WidgetControl.h"
#include "platform/com/ClassTable.h"
#include "platform/time/Tick.h"
#include "tools/testhost/HostSession.h"
#include "tools/testhost/ItemWriter.h"
#include "tools/testhost/LiveHost.h"
#include "tools/testhost/PtzChannelPeer.h"
#include "ui/MessageBox.h"
#include "ui/ResizablePropertySheet.h"
#include "ui/SliderCtrl.h"
#include "ui/Clipboard.h"
#include "client/video/BitmapInfoHeader.h"
#include "client/view/SnapshotDesk.h"

#include <QApplication>
#include <QKeyEvent>
#include <QSizeGrip>
#include <QMouseEvent>
#include <QWheelEvent>

#include <algorithm>
#include <memory>
#include <random>
#include <string>
#include <thread>
#include <tuple>
#include <utility>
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

// The picture gains (item 281) of the camera settings (command 60) the host received.
std::vector<int32_t> GainsAtHost(testhost::TestHost& host) {
    std::vector<int32_t> out;
    for (const testhost::HostFrame& f : host.ReceivedFrames()) {
        if (f.Code() != 60) {
            continue;
        }
        const auto items = testhost::ParseItems(f.body);
        if (const testhost::ReceivedItem* gain = testhost::FindItem(items, 281)) {
            out.push_back(static_cast<int32_t>(testhost::ItemU32(*gain)));
        }
    }
    return out;
}

// The test keypad under the keypad's ProgID, recording its calls.
class KeypadFixture : public DeskFixture {
protected:
    static constexpr plat::com::CLSID kKeypadClass{0x7a13, 5};
    void SetUp() override {
        DeskFixture::SetUp();
        plat::com::RegisterClass(kKeypadClass, CPTZRemote::kProgId, std::string(CPTZRemote::kProgId) + ".1",
                                 [this](const plat::com::IID& iid, void** ppv) {
                                     auto control = plat::com::MakeObject<testctl::WidgetControl>();
                                     control->calls = &calls;
                                     keypad = control;
                                     return static_cast<plat::com::IDispatch*>(control.Get())->QueryInterface(iid, ppv);
                                 });
    }
    void TearDown() override {
        frame.reset();
        keypad = nullptr;
        plat::com::UnregisterClass(kKeypadClass);
        CDeskCameraControl::SetUrlOpener({});
        DeskFixture::TearDown();
    }
    // Connects to a live host with four cameras; false when the desk never shows them.
    bool Connect(testhost::LiveHost& host, const std::string& address = "127.0.0.1") {
        AddHost("Mast", host.Port()).Phone = address;
        list->Select("Mast", false);
        view->OnConnectDisconnect();
        return ui::test::ProcessUntil([&] { return view->IsAnyConnected() && host.IsStreaming(); }, 20000);
    }
    CPagePTZ* Page() const {
        CControlBarDlg* bar = view->CameraControl()->ControlBar();
        return bar != nullptr ? bar->PTZPage() : nullptr;
    }
    std::vector<std::string> KeypadCalls(plat::com::DISPID id) const {
        std::vector<std::string> out;
        const std::string prefix = "1:" + std::to_string(id) + "(";
        for (const std::string& c : calls) {
            if (c.rfind(prefix, 0) == 0) {
                out.push_back(c.substr(prefix.size()));
            }
        }
        return out;
    }

    std::vector<std::string> calls;
    plat::com::ComPtr<testctl::WidgetControl> keypad;
};

void SendMouse(QWidget& widget, QEvent::Type type, QPoint at, Qt::MouseButton button, Qt::MouseButtons held) {
    QMouseEvent event(type, QPointF(at), widget.mapToGlobal(QPointF(at)), button, held, Qt::NoModifier);
    QCoreApplication::sendEvent(&widget, &event);
}

} // namespace

// Catches a control bar that is missing from the primary full-screen window,
// a keypad that is not hosted on its PTZ page by ProgID, keypad commands that
// do not reach the window's host camera (code 25) or take the keypad's id,
// a fisheye window's commands going to the host (or 60 not), and host
// commands lost, reordered or passed on one notice at a time.
TEST_F(KeypadFixture, ControlBarPTZPageCarriesKeypadCommandsBothWays) {
    Start();
    testhost::LiveHost host(testhost::LiveHost::Options{.cameras = 4, .framesPerSecond = 10, .systemId = 42});
    ASSERT_TRUE(Connect(host));
    CControlBarDlg* bar = view->CameraControl()->ControlBar();
    ASSERT_NE(bar, nullptr);
    EXPECT_EQ(bar->parentWidget(), view->GetFullScreenList()->GetWindow(1));
    ASSERT_EQ(bar->Sheet().GetPageCount(), 2);
    EXPECT_EQ(bar->Sheet().GetActiveIndex(), 0) << "the log page in front";
    EXPECT_EQ(bar->Sheet().GetPage(1)->Caption(), "PTZ");
    ASSERT_TRUE(keypad);
    EXPECT_EQ(Page()->Control()->PlacedWidget(), keypad->widget.data());
    // The keypad keeps its width on a wide page: the pages it does not show
    // lie beside it and would show through a wider window.
    Page()->resize(1500, 170);
    EXPECT_EQ(keypad->widget->width(), CPagePTZ::kControlRightEdge);
    EXPECT_EQ(KeypadCalls(CPTZRemote::kSetRealTimeControlMode), (std::vector<std::string>{"3=0,)"}));
    EXPECT_FALSE(Page()->IsControlShown());

    GetVWnd(1)->ModifyState([](VWndCameraState& s) {
        s.nPTZDeviceType = 4;
        s.nHostCamera = 3;
    });
    view->GetStatusWindow()->ShowPTZControl(1);
    EXPECT_EQ(GetVWnd(1)->GetHostCamera(), 1) << "single host: window n is host camera n";
    EXPECT_EQ(KeypadCalls(CPTZRemote::kShowControl), (std::vector<std::string>{"3=1,3=3,)"}));
    EXPECT_TRUE(Page()->IsControlShown());
    keypad->Raise(1, {Variant::I4(70), Variant::I4(9), Variant::Text("")});
    keypad->Raise(1, {Variant::I4(66), Variant::I4(9), Variant::Text("20")});

    GetVWnd(2)->ModifyState([](VWndCameraState& s) { s.nPTZDeviceType = 12; });
    view->GetStatusWindow()->ShowPTZControl(2);
    keypad->Raise(1, {Variant::I4(60), Variant::I4(0), Variant::Text("1")});
    keypad->Raise(1, {Variant::I4(1), Variant::I4(0), Variant::Text("30")});
    EXPECT_TRUE(view->GetBigWindow()->IsSteering()) << "a fisheye's pan steers the view locally";
    keypad->Raise(1, {Variant::I4(101), Variant::I4(0), Variant::Text("")});
    EXPECT_FALSE(view->GetBigWindow()->IsSteering()) << "a stop code ends the repeat";

    const std::vector<std::string> expected{"1:70", "1:66 20", "2:60 1"};
    EXPECT_TRUE(ui::test::ProcessUntil([&] { return PtzAtHost(host.Host()).size() >= expected.size(); }, 20000));
    ui::test::ProcessUntil([] { return false; }, 200);
    EXPECT_EQ(PtzAtHost(host.Host()), expected);

    // Three commands from a session thread before the main window takes the notice.
    std::thread session([&] {
        view->Services()->QueuePTZCommand(70, 1, "a");
        view->Services()->QueuePTZCommand(71, 2, "b");
        view->Services()->QueuePTZCommand(72, 3, "");
    });
    session.join();
    EXPECT_TRUE(ui::test::ProcessUntil([&] { return KeypadCalls(CPTZRemote::kNewCommand).size() >= 3; }, 20000));
    EXPECT_EQ(KeypadCalls(CPTZRemote::kNewCommand),
              (std::vector<std::string>{"3=70,3=1,8=a,)", "3=71,3=2,8=b,)", "3=72,3=3,8=,)"}));

    // The same from the host: three PTZ commands (25) in one write.
    std::vector<uint8_t> bytes;
    for (const auto& [code, camera, text] : {std::tuple<uint32_t, uint32_t, std::string>{73, 0, "x"},
                                             {74, 1, ""}, {105, 2, "stop"}}) {
        std::vector<uint8_t> body{25};
        testhost::AppendU32(body, code);
        testhost::AppendU32(body, camera);
        testhost::AppendU32(body, static_cast<uint32_t>(text.size()));
        body.insert(body.end(), text.begin(), text.end());
        const std::vector<uint8_t> frame = testhost::MakeFrame(1, body);
        bytes.insert(bytes.end(), frame.begin(), frame.end());
    }
    ASSERT_TRUE(host.Host().SendBytes(bytes));
    EXPECT_TRUE(ui::test::ProcessUntil([&] { return KeypadCalls(CPTZRemote::kNewCommand).size() >= 6; }, 20000));
    const std::vector<std::string> all = KeypadCalls(CPTZRemote::kNewCommand);
    EXPECT_EQ(std::vector<std::string>(all.begin() + 3, all.end()),
              (std::vector<std::string>{"3=73,3=0,8=x,)", "3=74,3=1,8=,)", "3=105,3=2,8=stop,)"}));
}

// Catches a tile drag that does not steer the tile's camera at its host: a
// 300-pixel drag to the right over a 600-pixel tile of a protocol-4 camera
// pans left at speed 31 after the status command, 600 pixels sends 63 once,
// and the release stops everything.
TEST_F(KeypadFixture, TileDragPansTheCameraAtTheHost) {
    Start();
    testhost::LiveHost host(testhost::LiveHost::Options{.cameras = 4, .framesPerSecond = 10, .systemId = 43});
    ASSERT_TRUE(Connect(host));
    // The clock is the whole program's: it goes on from now, never back. A
    // clock set back by the machine's uptime makes the next status tick find
    // the session silent for days and close it, and whatever stop codes were
    // still queued on it never leave.
    plat::ScopedTickOverride clock(plat::MonotonicMs());
    CFullScreen* window = view->GetFullScreenList()->GetWindow(1);
    ASSERT_NE(window, nullptr);
    int tileIndex = -1;
    for (int i = 0; i < window->GetTileCount(); ++i) {
        if (window->GetTileCamera(i) == 0) {
            tileIndex = i;
        }
    }
    ASSERT_GE(tileIndex, 0);
    CFullSmallWnd* tile = window->GetTile(tileIndex);
    GetVWnd(0)->ModifyState([](VWndCameraState& s) { s.nPTZDeviceType = 4; });
    tile->setGeometry(0, 0, 600, 400);
    SendMouse(*tile, QEvent::MouseButtonPress, {20, 200}, Qt::LeftButton, Qt::LeftButton);
    EXPECT_TRUE(Page()->IsControlShown()) << "the press shows the PTZ page for the camera";
    clock.Advance(150);
    SendMouse(*tile, QEvent::MouseMove, {320, 200}, Qt::NoButton, Qt::LeftButton);
    clock.Advance(50);
    SendMouse(*tile, QEvent::MouseMove, {620, 200}, Qt::NoButton, Qt::LeftButton);
    SendMouse(*tile, QEvent::MouseMove, {620, 201}, Qt::NoButton, Qt::LeftButton);
    SendMouse(*tile, QEvent::MouseButtonRelease, {620, 201}, Qt::LeftButton, Qt::NoButton);
    const std::vector<std::string> expected{"0:81 0", "0:66 31", "0:103", "0:104", "0:70",  "0:66 63", "0:70",
                                            "0:105",  "0:106",   "0:101", "0:102", "0:103", "0:104",   "0:105",
                                            "0:106"};
    EXPECT_TRUE(ui::test::ProcessUntil([&] { return PtzAtHost(host.Host()).size() >= expected.size(); }, 20000));
    EXPECT_EQ(PtzAtHost(host.Host()), expected);
}

// Catches keypad commands that stay on the session while the PTZ channel
// stands, reach the channel's peer without their code, host camera or text,
// or are lost once the channel is down instead of taking the session.
TEST_F(KeypadFixture, KeypadCommandsTakeThePTZChannelWhileItStands) {
    // The channel's port is fixed: an address of loopback of this test's own
    // keeps it apart from anything else on the machine listening there.
    std::random_device random;
    const uint32_t address = 0x7F000000u | (random() % 0xFE00u + 0x100u) << 8 | 0x2Au;
    const std::string dotted = "127." + std::to_string(address >> 16 & 0xFF) + "." +
                               std::to_string(address >> 8 & 0xFF) + "." + std::to_string(address & 0xFF);
    auto peer = std::make_unique<testhost::PtzChannelPeer>(address);
    Start();
    testhost::LiveHost host(
        testhost::LiveHost::Options{.cameras = 4, .framesPerSecond = 10, .systemId = 46, .address = address});
    ASSERT_TRUE(Connect(host, dotted));
    GetVWnd(1)->ModifyState([](VWndCameraState& s) { s.nPTZDeviceType = 4; });
    // The large window shows the steered camera, so its later syncs (which
    // hand the keypad the large window's camera) keep the keypad on it.
    view->Services()->SelectBigWindowCamera(1);
    ASSERT_TRUE(ui::test::ProcessUntil([&] { return view->GetBigWindow()->GetCamera() == 1; }, 20000));
    view->GetStatusWindow()->ShowPTZControl(1);
    ASSERT_TRUE(keypad);

    // The first command finds the channel still connecting: the session takes it.
    keypad->Raise(1, {Variant::I4(70), Variant::I4(9), Variant::Text("")});
    CConnectionMngr* manager = view->GetConnectionMngr();
    ASSERT_TRUE(ui::test::ProcessUntil([&] { return manager->IsPTZChannelConnected(); }, 20000));
    // The peer counts the connection when its own thread has taken it.
    EXPECT_TRUE(ui::test::ProcessUntil([&] { return peer->ConnectionCount() >= 1; }, 20000));
    EXPECT_EQ(peer->ConnectionCount(), 1);

    keypad->Raise(1, {Variant::I4(66), Variant::I4(9), Variant::Text("20")});
    keypad->Raise(1, {Variant::I4(71), Variant::I4(9), Variant::Text("")});
    ASSERT_TRUE(ui::test::ProcessUntil([&] { return peer->Received().size() >= 2; }, 20000));
    const auto shown = [](const testhost::ChannelCommand& c) {
        return std::to_string(c.code) + ":" + std::to_string(c.hostCamera.value_or(-1)) + ":" +
               std::to_string(c.ptzCode.value_or(-1)) + (c.text ? " " + *c.text : std::string(" (no text)"));
    };
    std::vector<std::string> atPeer;
    for (const testhost::ChannelCommand& c : peer->Received()) {
        atPeer.push_back(shown(c));
    }
    EXPECT_EQ(atPeer, (std::vector<std::string>{"25:1:66 20", "25:1:71 "}));
    EXPECT_EQ(peer->RefusedFrames(), 0);

    // The channel goes down; the next command takes the session again.
    peer.reset();
    ASSERT_TRUE(ui::test::ProcessUntil([&] { return !manager->IsPTZChannelConnected(); }, 20000));
    keypad->Raise(1, {Variant::I4(72), Variant::I4(9), Variant::Text("")});
    EXPECT_TRUE(ui::test::ProcessUntil([&] { return PtzAtHost(host.Host()).size() >= 2; }, 20000));
    EXPECT_EQ(PtzAtHost(host.Host()), (std::vector<std::string>{"1:70", "1:72"}));
}

// Catches a camera of a group shown in the large window whose host is not
// asked for its sound although the operator may hear it and has host sound
// on, the previous camera's host left sending, or no featured camera.
TEST_F(KeypadFixture, LargeWindowInAGroupTurnsHostSoundToTheShownCamerasHost) {
    testhost::TestHost north;
    testhost::TestHost south;
    testhost::HostSession northSide(north, {.cameraCount = 2});
    testhost::HostSession southSide(south, {.cameraCount = 2});
    Start();
    CConnectionEntryMngr& directory = view->GetStatusWindow()->Directory();
    AddHost("North", north.Port()).ReceiveAudio = 1;
    AddHost("South", south.Port()).ReceiveAudio = 1;
    directory.AppendGroupEntry(desktest::TwoHostGroup("Both", "North", "South", 2));
    list->Select("Both", true);
    view->OnConnectDisconnect();
    ASSERT_TRUE(north.WaitForClient(5000));
    ASSERT_TRUE(south.WaitForClient(5000));
    ASSERT_TRUE(northSide.SendHostVersion());
    ASSERT_TRUE(southSide.SendHostVersion());
    CConnectionMngr* sessions = view->GetConnectionMngr();
    ASSERT_TRUE(ui::test::ProcessUntil(
        [&] {
            // Every camera of the group has its host's record: a camera shown
            // before its record came has no session to tell.
            return sessions->GetSessionAt(1) != nullptr && sessions->GetSessionAt(0)->IsLoggedIn() &&
                   sessions->GetSessionAt(1)->IsLoggedIn() && GetVWnd(0)->HasSession() && GetVWnd(1)->HasSession() &&
                   GetVWnd(2)->HasSession() && GetVWnd(3)->HasSession();
        },
        20000));
    // Both hosts let the operator hear them (access item 317).
    for (testhost::TestHost* host : {&north, &south}) {
        testhost::ItemWriter access;
        access.Byte(317, 1);
        ASSERT_TRUE(host->SendItems(61, access));
    }
    ASSERT_TRUE(ui::test::ProcessUntil(
        [&] {
            return sessions->GetSessionAt(0)->GetHostAudioPermission() != 0 &&
                   sessions->GetSessionAt(1)->GetHostAudioPermission() != 0;
        },
        20000));
    // The session asks for the pictures again, now with host sound on.
    sessions->GetSessionAt(1)->StartSendingFrames();
    ASSERT_TRUE(ui::test::ProcessUntil([&] { return view->Services()->GetMirror().hostAudioOn; }, 20000));

    // The sound switches (command 58, item 321) each host received so far.
    const auto switches = [](const testhost::TestHost& host) {
        std::vector<uint32_t> out;
        for (const testhost::HostFrame& f : host.ReceivedFrames()) {
            if (f.Code() != 58) {
                continue;
            }
            const std::vector<testhost::ReceivedItem> items = testhost::ParseItems(f.body);
            if (const testhost::ReceivedItem* item = testhost::FindItem(items, 321)) {
                out.push_back(testhost::ItemU32(*item));
            }
        }
        return out;
    };
    const auto featured = [](const testhost::TestHost& host) {
        const std::vector<testhost::HostFrame> frames = host.ReceivedFrames();
        return std::count_if(frames.begin(), frames.end(), [](const auto& f) { return f.Code() == 63; });
    };
    // The session showed its first camera in the large window on its own;
    // from there to the other camera of the north host.
    ASSERT_TRUE(ui::test::ProcessUntil(
        [&] {
            const int shown = view->GetBigWindow()->GetCamera();
            return shown != -1 && shown == view->Services()->GetBigWindowCamera();
        },
        20000));
    const int start = view->GetBigWindow()->GetCamera() == 0 ? 1 : 0;
    const auto northFeatured = featured(north);
    view->Services()->SelectBigWindowCamera(start);
    ASSERT_TRUE(ui::test::ProcessUntil([&] { return featured(north) > northFeatured; }, 20000));
    // Settled: what the hosts received stays the same for a while.
    std::pair<size_t, size_t> seen{};
    int still = 0;
    ASSERT_TRUE(ui::test::ProcessUntil(
        [&] {
            const std::pair<size_t, size_t> now{switches(north).size(), switches(south).size()};
            still = now == seen ? still + 1 : 0;
            seen = now;
            return still >= 30;
        },
        20000));
    const std::vector<uint32_t> northBefore = switches(north);
    const std::vector<uint32_t> southBefore = switches(south);
    const auto southFeatured = featured(south);

    view->Services()->SelectBigWindowCamera(2);
    // Both hosts are told: the south host ends with its sound on, the north
    // host with its sound off (a late echo of the earlier selection on a
    // loaded machine may come between, the last word is what stands).
    const auto endsWith = [&](const testhost::TestHost& host, size_t before, uint32_t value) {
        const std::vector<uint32_t> now = switches(host);
        return now.size() > before && now.back() == value;
    };
    EXPECT_TRUE(ui::test::ProcessUntil(
        [&] { return endsWith(south, southBefore.size(), 1) && endsWith(north, northBefore.size(), 0); }, 20000))
        << ::testing::PrintToString(switches(south)) << " " << ::testing::PrintToString(switches(north));
    ui::test::ProcessUntil([] { return false; }, 300); // and it stays so
    EXPECT_TRUE(endsWith(south, southBefore.size(), 1) && endsWith(north, northBefore.size(), 0))
        << ::testing::PrintToString(switches(south)) << " " << ::testing::PrintToString(switches(north));
    EXPECT_TRUE(ui::test::ProcessUntil([&] { return featured(south) > southFeatured; }, 20000));
}

// Catches a second log page left in a hidden sheet beside the control
// bar's, and a log page that, when it goes, unregisters whichever page the
// status window holds: after a replaced primary window's bar went, later
// lines were lost.
TEST_F(KeypadFixture, OneLogPageAndAGoingPageLeavesOnlyItself) {
    Start();
    int pages = 0;
    for (QWidget* w : QApplication::allWidgets()) {
        pages += dynamic_cast<CTabLog*>(w) != nullptr ? 1 : 0;
    }
    EXPECT_EQ(pages, 1);
    CCallWin* status = view->GetStatusWindow();
    auto leaving = std::make_unique<CTabLog>(status, CTabLog::Options{});
    auto staying = std::make_unique<CTabLog>(status, CTabLog::Options{});
    leaving.reset();
    const int before = staying->List().GetItemCount();
    status->ShowStatusLine("after the old bar went", 0);
    ASSERT_TRUE(ui::test::ProcessUntil([&] { return staying->List().GetItemCount() > before; }, 2000));
    EXPECT_EQ(staying->List().GetItemText(staying->List().GetItemCount() - 1, 1), "after the old bar went");
}

// Catches a call to an address that does not resolve ("127.0.0.1abc")
// whose failure is never reported, and a failed call reported as
// "Disconnected. Duration 0 sec" as if a connection had existed.
TEST_F(KeypadFixture, FailedCallsSayWhyAndReportNoDuration) {
    Start();
    CTabLog* log = view->CameraControl()->ControlBar()->LogPage();
    const struct {
        const char* name;
        const char* address;
        uint16_t port;
        const char* said;
    } cases[] = {
        {"Letters", "127.0.0.1abc", 6107, "Could not resolve or find HOST"},
        {"Closed", "127.0.0.1", 1, "Failed to connect."},
    };
    for (const auto& c : cases) {
        AddHost(c.name, c.port).Phone = c.address;
        const int mark = log->List().GetItemCount();
        const auto linesSince = [&] {
            std::vector<std::string> lines;
            for (int row = mark; row < log->List().GetItemCount(); ++row) {
                lines.push_back(log->List().GetItemText(row, 1));
            }
            return lines;
        };
        list->Select(c.name, false);
        view->OnConnectDisconnect();
        EXPECT_TRUE(ui::test::ProcessUntil(
            [&] {
                const auto lines = linesSince();
                return std::find(lines.begin(), lines.end(), c.said) != lines.end();
            },
            20000))
            << c.name;
        ui::test::ProcessUntil([] { return false; }, 300);
        for (const std::string& line : linesSince()) {
            EXPECT_EQ(line.rfind("Disconnected. Duration", 0), std::string::npos) << c.name << ": " << line;
        }
        view->DisconnectAllSessions(); // the operator gives up: no more retries
        ui::test::ProcessUntil([&] { return !view->GetConnectionMngr()->HasSessions(); }, 5000);
    }
}

// Catches alarms that show no text, the wrong text or no blink, and an
// idle window's alarm that does something.
TEST_F(KeypadFixture, AlarmsShowTheirTextAndBlink) {
    Start();
    testhost::LiveHost host(testhost::LiveHost::Options{.cameras = 4, .framesPerSecond = 10, .systemId = 44});
    ASSERT_TRUE(Connect(host));
    CTabLog* log = view->CameraControl()->ControlBar()->LogPage();
    // The alarm lines added since a row: other notices (a missing joystick,
    // say) may come between them on a loaded machine.
    const auto alarmLinesSince = [&](int from) {
        std::vector<std::string> lines;
        for (int row = from; row < log->List().GetItemCount(); ++row) {
            const std::string text = log->List().GetItemText(row, 1);
            if (text.find("Detected on") != std::string::npos || text == "Alarm Error") {
                lines.push_back(text);
            }
        }
        return lines;
    };
    const std::string name = GetVWnd(0)->GetCameraName();
    int mark = log->List().GetItemCount();
    ASSERT_TRUE(host.RaiseAlarm(0, testhost::LiveHost::kMotion));
    EXPECT_TRUE(ui::test::ProcessUntil([&] { return !alarmLinesSince(mark).empty(); }, 20000));
    EXPECT_EQ(alarmLinesSince(mark), std::vector<std::string>{"Motion Detected on " + name});
    EXPECT_TRUE(view->IsBlinkRunning());
    EXPECT_EQ(GetVWnd(0)->GetState().bAlarmActive, 1);
    view->ResetAlarms();

    const int idle = 60;
    ASSERT_TRUE(GetVWnd(idle)->IsIdle());
    mark = log->List().GetItemCount();
    view->PostMessage(WTM_VIEWALARM, idle, 1);
    view->PostMessage(WTM_VIEWALARM, 1, 7);
    EXPECT_TRUE(ui::test::ProcessUntil([&] { return !alarmLinesSince(mark).empty(); }, 20000));
    EXPECT_EQ(alarmLinesSince(mark), std::vector<std::string>{"Alarm Error"}) << "the idle window's alarm adds nothing";
    EXPECT_EQ(GetVWnd(idle)->GetState().bAlarmActive, 0);
    EXPECT_EQ(GetVWnd(1)->GetState().bAlarmActive, 1);
}

// Catches picture moves that do not reach the host at once, a Cancel that
// does not put back (and send) the starting values, and a window without a
// session that sends anything.
TEST_F(KeypadFixture, PictureDialogSendsEveryMoveAndCancelRestores) {
    Start();
    testhost::LiveHost host(testhost::LiveHost::Options{.cameras = 4, .framesPerSecond = 10, .systemId = 45});
    ASSERT_TRUE(Connect(host));
    GetVWnd(0)->ModifyState([](VWndCameraState& s) {
        s.nPictureOffset = 10;
        s.nPictureGain = 20;
    });
    int closed = 0;
    CPictureDlg::Options options;
    options.sendSettings = [](int w) {
        const auto session = std::dynamic_pointer_cast<CKXCommRemote>(GetVWnd(w)->GetSession());
        if (session) {
            session->SendCameraSettings(w);
        }
        return session != nullptr;
    };
    options.close = [&] { ++closed; };
    CPictureDlg dialog(nullptr, 0, options);
    auto* gain = dialog.Control<ui::SliderCtrl>(CPictureDlg::kGainSlider);
    ASSERT_NE(gain, nullptr);
    EXPECT_EQ(gain->GetPos(), 20);
    gain->triggerAction(QAbstractSlider::SliderToMinimum);
    EXPECT_EQ(GetVWnd(0)->GetState().nPictureGain, -200);
    EXPECT_EQ(dialog.GetDlgItemText(CPictureDlg::kGainLabel), "-200");
    EXPECT_TRUE(ui::test::ProcessUntil([&] { return !GainsAtHost(host.Host()).empty(); }, 20000));
    EXPECT_EQ(GainsAtHost(host.Host()).back(), -200);
    dialog.reject();
    EXPECT_EQ(closed, 1);
    EXPECT_EQ(GetVWnd(0)->GetState().nPictureGain, 20);
    EXPECT_EQ(GetVWnd(0)->GetState().nPictureOffset, 10);

    // A window without a session: its values change, nothing is sent.
    CPictureDlg lonely(nullptr, 50, options);
    lonely.Control<ui::SliderCtrl>(CPictureDlg::kGainSlider)->triggerAction(QAbstractSlider::SliderToMaximum);
    EXPECT_EQ(GetVWnd(50)->GetState().nPictureGain, 200);
    ui::test::ProcessUntil([] { return false; }, 200);
    const std::vector<int32_t> gains = GainsAtHost(host.Host());
    EXPECT_EQ(std::count(gains.begin(), gains.end(), 200), 0);
}

// Catches a Cancel of the picture adjustment that puts the adjusted camera
// back only on the desk when the large window moved on meanwhile: the host
// must get the dialog's own camera's restored values, not the shown one's.
TEST_F(KeypadFixture, PictureCancelRestoresTheDialogsOwnCameraAtTheHost) {
    Start();
    testhost::LiveHost host(testhost::LiveHost::Options{.cameras = 4, .framesPerSecond = 10, .systemId = 64});
    ASSERT_TRUE(Connect(host));
    ASSERT_TRUE(ui::test::ProcessUntil([] { return g_nViewState.load() == 2; }, 20000));
    GetVWnd(0)->ModifyState([](VWndCameraState& s) { s.nPictureGain = 20; });
    GetVWnd(1)->ModifyState([](VWndCameraState& s) { s.nPictureGain = 77; });
    view->GetBigWindow()->SelectCamera(0);
    view->ShowPictureDialog();
    ASSERT_TRUE(view->IsPictureDialogOpen());
    CPictureDlg* dialog = nullptr;
    for (QWidget* w : QApplication::allWidgets()) {
        if (auto* d = dynamic_cast<CPictureDlg*>(w); d != nullptr && d->Window() == 0) {
            dialog = d;
        }
    }
    ASSERT_NE(dialog, nullptr);
    dialog->Control<ui::SliderCtrl>(CPictureDlg::kGainSlider)->triggerAction(QAbstractSlider::SliderToMinimum);
    ASSERT_TRUE(ui::test::ProcessUntil([&] { return !GainsAtHost(host.Host()).empty(); }, 20000));
    EXPECT_EQ(GainsAtHost(host.Host()).back(), -200);
    view->GetBigWindow()->SelectCamera(1);
    const size_t before = GainsAtHost(host.Host()).size();
    dialog->reject();
    ASSERT_TRUE(ui::test::ProcessUntil([&] { return !view->IsPictureDialogOpen(); }, 20000));
    EXPECT_EQ(GetVWnd(0)->GetState().nPictureGain, 20);
    // The restored values of window 0 reach the host, never those of the
    // window the large window shows now.
    EXPECT_TRUE(ui::test::ProcessUntil([&] { return GainsAtHost(host.Host()).back() == 20; }, 20000));
    ui::test::ProcessUntil([] { return false; }, 200);
    const std::vector<int32_t> gains = GainsAtHost(host.Host());
    EXPECT_EQ(gains.back(), 20);
    EXPECT_EQ(std::count(gains.begin() + static_cast<std::ptrdiff_t>(before), gains.end(), 77), 0);
}

// Catches a camera web page opened for a host's bad address, opened again
// for every repeat of the host's settings, or opened without a session.
TEST_F(KeypadFixture, CameraWebPageOpensOncePerSessionAndOnlyForAPlainAddress) {
    std::vector<std::string> opened;
    CDeskCameraControl::SetUrlOpener([&](const std::string& url) { opened.push_back(url); });
    Start();
    view->OnSessionEvent(0x583, 0, 0);
    testhost::LiveHost host(testhost::LiveHost::Options{.cameras = 4, .framesPerSecond = 10, .systemId = 46});
    ASSERT_TRUE(Connect(host));
    GetVWnd(0)->ModifyState([](VWndCameraState& s) {
        s.strWebAddress = "10.1.2.3";
        s.nWebPort = 8080;
        s.strWebUser = "admin";
        s.strWebPassword = "pw";
    });
    GetVWnd(1)->ModifyState([](VWndCameraState& s) { s.strWebAddress = "file:///etc/passwd"; });
    GetVWnd(2)->ModifyState([](VWndCameraState& s) { s.strWebAddress.clear(); });
    for (int i = 0; i < 3; ++i) {
        view->OnSessionEvent(0x583, 0, 0);
        view->OnSessionEvent(0x583, 1, 0);
        view->OnSessionEvent(0x583, 2, 0);
    }
    EXPECT_EQ(opened, (std::vector<std::string>{"http://10.1.2.3:8080/"}));
}

// Catches tile menu commands that do not act on the tile's own camera
// window: "Full Screen" maximizes and restores the tile, "Dewarping On/Off"
// flips that window's dewarping, and the last displayed camera stays on.
TEST_F(KeypadFixture, TileMenuCommandsActOnTheTilesWindow) {
    Start();
    testhost::LiveHost host(testhost::LiveHost::Options{.cameras = 4, .framesPerSecond = 10, .systemId = 47});
    ASSERT_TRUE(Connect(host));
    CFullScreen* window = view->GetFullScreenList()->GetWindow(1);
    ASSERT_GE(window->GetTileCount(), 2);
    CFullSmallWnd* tile = window->GetTile(1);
    const QRect cell = tile->geometry();
    ASSERT_NE(window->BuildTileMenu(1), nullptr);
    window->OnCommand(1000);
    EXPECT_TRUE(tile->IsMaximized());
    EXPECT_GT(tile->width(), cell.width());
    EXPECT_TRUE(window->GetTile(0)->isHidden());
    window->OnCommand(1000);
    EXPECT_FALSE(tile->IsMaximized());
    EXPECT_EQ(tile->geometry(), cell);
    EXPECT_FALSE(window->GetTile(0)->isHidden());

    const int camera = window->GetTileCamera(1);
    const uint8_t dewarping = GetVWnd(camera)->GetState().bDewarping;
    window->OnCommand(3088);
    EXPECT_TRUE(ui::test::ProcessUntil([&] { return GetVWnd(camera)->GetState().bDewarping != dewarping; }, 20000));

    // Every other camera off: "Display Camera" on the last one keeps it on
    // and tells the operator so in a message box.
    std::vector<std::string> boxes;
    ui::SetMessageBoxResponder([&](const ui::MessageBoxRequest& request) {
        boxes.push_back(request.text);
        return ui::IDOK;
    });
    for (int i = 0; i < 64; ++i) {
        GetVWnd(i)->ModifyState([&](VWndCameraState& s) { s.bDisplayed = i == camera ? 1 : 0; });
    }
    window->BuildTileMenu(1);
    window->OnCommand(3053);
    EXPECT_TRUE(ui::test::ProcessUntil([&] { return !boxes.empty(); }, 20000));
    EXPECT_EQ(boxes, (std::vector<std::string>{"At least one camera should be ON."}));
    EXPECT_EQ(GetVWnd(camera)->GetState().bDisplayed, 1);
}

// Catches a control bar whose pages are too short for the keypad below the
// tabs (its last row of buttons cut off), and pages that keep their first
// size when the bar grows (the log list not stretching with it).
TEST_F(KeypadFixture, ControlBarPagesFillTheBar) {
    constexpr int kKeypadHeight = 161; // the keypad's own height
    Start();
    CControlBarDlg* bar = view->CameraControl()->ControlBar();
    ASSERT_NE(bar, nullptr);
    bar->ShowPanel(true);
    for (const int width : {800, 1400}) {
        bar->resize(width, CControlBarDlg::kBarHeight);
        for (const int page : {1, 0}) {
            bar->Sheet().SetActivePage(page);
            QApplication::processEvents();
            const QWidget* shown = bar->Sheet().GetPage(page);
            EXPECT_GE(shown->height(), kKeypadHeight) << width << " page " << page;
            EXPECT_EQ(shown->width(), width) << "page " << page;
        }
        EXPECT_EQ(bar->LogPage()->List().size(), bar->LogPage()->size()) << width;
    }
}

// Catches a control bar whose size grip resizes the whole full-screen
// window instead of the sheet it sits in.
TEST_F(KeypadFixture, ControlBarGripResizesTheSheetNotTheWindow) {
    Start();
    CControlBarDlg* bar = view->CameraControl()->ControlBar();
    ASSERT_NE(bar, nullptr);
    bar->ShowPanel(true);
    QApplication::processEvents();
    CFullScreen* window = view->GetFullScreenList()->GetWindow(1);
    const QSize windowBefore = window->size();
    ui::ResizablePropertySheet& sheet = bar->Sheet();
    const QSize sheetBefore = sheet.size();
    QWidget* grip = sheet.SizeGrip();
    ASSERT_NE(grip, nullptr);
    SendMouse(*grip, QEvent::MouseButtonPress, {2, 2}, Qt::LeftButton, Qt::LeftButton);
    SendMouse(*grip, QEvent::MouseMove, {42, 22}, Qt::NoButton, Qt::LeftButton);
    SendMouse(*grip, QEvent::MouseButtonRelease, {42, 22}, Qt::LeftButton, Qt::NoButton);
    QApplication::processEvents();
    EXPECT_EQ(window->size(), windowBefore);
    EXPECT_EQ(sheet.size(), sheetBefore + QSize(40, 20));
    // Never below the size it first showed at.
    SendMouse(*grip, QEvent::MouseButtonPress, {2, 2}, Qt::LeftButton, Qt::LeftButton);
    SendMouse(*grip, QEvent::MouseMove, {-200, -150}, Qt::NoButton, Qt::LeftButton);
    SendMouse(*grip, QEvent::MouseButtonRelease, {-200, -150}, Qt::LeftButton, Qt::NoButton);
    EXPECT_EQ(sheet.size(), sheet.minimumSize());
    EXPECT_EQ(window->size(), windowBefore);
}

// Catches a control bar that hides itself while "AutoHideControlBar" is off
// or while the pointer is over it, stays up once the pointer left with the
// setting on, or covers the menu panel when that one stays.
TEST_F(KeypadFixture, ControlBarAutoHidesOnlyWhenSetAndThePointerLeft) {
    Start();
    CFullScreen* window = view->GetFullScreenList()->GetWindow(1);
    ASSERT_NE(window, nullptr);
    bool autoHide = false;
    bool menuHides = false;
    QPoint cursor;
    CControlBarDlg::Options options;
    options.autoHideControlBar = [&] { return autoHide; };
    options.autoHideManagerBar = [&] { return menuHides; };
    options.cursorPos = [&] { return cursor; };
    CPagePTZ::Options ptz;
    ptz.createControl = []() -> std::unique_ptr<CPTZRemote> { return nullptr; };
    CControlBarDlg bar(*window, new CTabLog(nullptr, {}), new CPagePTZ(std::move(ptz)), options);
    const int menuWidth = window->GetMenuPanel() != nullptr ? window->GetMenuPanel()->PanelWidth() : 0;
    EXPECT_EQ(bar.geometry(), QRect(0, window->height() - 200, window->width() - menuWidth, 200));
    menuHides = true;
    bar.Reposition();
    EXPECT_EQ(bar.geometry(), QRect(0, window->height() - 200, window->width(), 200));
    EXPECT_EQ(bar.Sheet().geometry(), QRect(0, 0, bar.width(), 200));

    bar.ShowPanel(true);
    cursor = bar.mapToGlobal(QPoint(-50, -50));
    bar.OnTimer(CControlBarDlg::kAutoHideTimer);
    EXPECT_TRUE(bar.IsPanelVisible()) << "setting off";
    autoHide = true;
    cursor = bar.mapToGlobal(QPoint(10, 10));
    bar.OnTimer(CControlBarDlg::kAutoHideTimer);
    EXPECT_TRUE(bar.IsPanelVisible()) << "pointer over the bar";
    cursor = bar.mapToGlobal(QPoint(10, -10));
    bar.OnTimer(CControlBarDlg::kAutoHideTimer);
    EXPECT_FALSE(bar.IsPanelVisible());
}

// Catches a large window whose menu opens outside the picture, does not set
// the chosen zoom (8x is 8) or check it next time, whose title band does not
// take the alarm colour, or whose accelerate button shows without a session.
TEST_F(KeypadFixture, LargeWindowMenuZoomAndCaptionColours) {
    Start();
    CVBigWnd* big = view->GetBigWindow();
    ASSERT_NE(big, nullptr);
    EXPECT_EQ(big->size(), QSize(320, 270));
    big->UpdateControls();
    EXPECT_TRUE(big->AccelerateButton()->isHidden()) << "no session";
    big->show();
    QImage idle = big->grab().toImage();
    EXPECT_EQ(idle.pixelColor(160, 100), QColor(0x41, 0x9B, 0x9B)) << "background without a session";

    testhost::LiveHost host(testhost::LiveHost::Options{.cameras = 4, .framesPerSecond = 10, .systemId = 48});
    ASSERT_TRUE(Connect(host));
    ASSERT_TRUE(ui::test::ProcessUntil([] { return g_nViewState.load() == 2; }, 20000));
    big->SelectCamera(0);
    big->UpdateControls();
    EXPECT_FALSE(big->AccelerateButton()->isHidden());

    int menus = 0;
    std::vector<int> checked;
    ui::SetPopupMenuResponder([&](const ui::PopupMenu& menu, QPoint) {
        ++menus;
        const ui::PopupMenu* zoom = menu.SubMenu(0);
        for (int id = 780; zoom != nullptr && id <= 787; ++id) {
            if (const ui::PopupMenu::Item* item = zoom->FindItem(id); item != nullptr && item->checked) {
                checked.push_back(id);
            }
        }
        return 786;
    });
    SendMouse(*big, QEvent::MouseButtonPress, {321, 100}, Qt::RightButton, Qt::RightButton);
    EXPECT_EQ(menus, 0) << "right of the picture";
    SendMouse(*big, QEvent::MouseButtonPress, {320, 240}, Qt::RightButton, Qt::RightButton);
    EXPECT_EQ(menus, 1);
    EXPECT_EQ(GetVWnd(0)->m_nLiveZoom.load(), 8);
    SendMouse(*big, QEvent::MouseButtonPress, {10, 10}, Qt::RightButton, Qt::RightButton);
    ui::SetPopupMenuResponder({});
    EXPECT_EQ(checked, (std::vector<int>{780, 786}));

    ASSERT_TRUE(ui::test::ProcessUntil([&] { return host.FramesSent() > 3; }, 20000));
    ui::test::ProcessUntil([] { return false; }, 300);
    QImage normal = big->grab().toImage();
    big->DrawCaption(false);
    QImage alarm = big->grab().toImage();
    EXPECT_EQ(normal.pixelColor(20, 262), QColor(0x41, 0x9B, 0x9B));
    EXPECT_EQ(alarm.pixelColor(20, 262), QColor(0xFF, 0, 0));
    if (const char* shots = std::getenv("KX_SHOTS_DIR")) {
        normal.save(QString::fromUtf8(shots) + "/large-window-normal.png");
        alarm.save(QString::fromUtf8(shots) + "/large-window-alarm.png");
    }
    big->DrawCaption(true);
}

// Catches a half-height picture (704 x 288, ratio 2.44) copied at its stored
// height instead of the shown 704 x 576, and a 704 x 480 one stretched.
TEST_F(KeypadFixture, SnapshotCopiesHalfHeightPicturesAtTheirShownHeight) {
    Start();
    const auto copySize = [&](int32_t width, int32_t height) {
        const auto window = GetVWnd(0);
        window->GrowLivePicture(static_cast<uint32_t>(width * height * 3));
        window->LockBmp("test");
        FillBitmapInfoHeader24(window->LiveHeader(), width, height);
        window->UnlockBmp();
        window->ModifyState([](VWndCameraState& s) { s.strCameraName = "Gate"; });
        std::string title;
        EXPECT_TRUE(view->GetSnapshots()->CopyPictureToClipboard(title, 0));
        return ui::ClipboardImage().size();
    };
    EXPECT_EQ(copySize(704, 288), QSize(704, 576));
    EXPECT_EQ(copySize(704, 480), QSize(704, 480));
    ui::SetClipboardImage(QImage());
}

// Catches a wheel over a PTZ tile that zooms twice (the tile's and its
// owner's handling), a wheel over the owner's margins that zooms without the
// middle button held on the selected tile, and keys X and Z that do not
// reach the selected tile while its left button is held.
TEST_F(KeypadFixture, WheelAndKeysZoomTheSelectedTilesCamera) {
    Start();
    testhost::LiveHost host(testhost::LiveHost::Options{.cameras = 4, .framesPerSecond = 10, .systemId = 49});
    ASSERT_TRUE(Connect(host));
    CFullScreen* window = view->GetFullScreenList()->GetWindow(1);
    CFullSmallWnd* tile = window->GetTile(0);
    const int camera = window->GetTileCamera(0);
    GetVWnd(camera)->ModifyState([](VWndCameraState& s) { s.nPTZDeviceType = 4; });
    SendMouse(*tile, QEvent::MouseButtonPress, {20, 20}, Qt::LeftButton, Qt::LeftButton);
    const auto wheel = [](QWidget& widget, int delta) {
        QWheelEvent event(QPointF(5, 5), widget.mapToGlobal(QPointF(5, 5)), QPoint(), QPoint(0, delta), Qt::NoButton,
                          Qt::NoModifier, Qt::NoScrollPhase, false);
        QCoreApplication::sendEvent(&widget, &event);
    };
    wheel(*tile, 120);
    wheel(*window, -120); // the margins, no middle button: nothing
    QKeyEvent x(QEvent::KeyPress, Qt::Key_X, Qt::NoModifier, "x");
    QCoreApplication::sendEvent(window, &x);
    QKeyEvent xUp(QEvent::KeyRelease, Qt::Key_X, Qt::NoModifier, "x");
    QCoreApplication::sendEvent(window, &xUp);
    SendMouse(*tile, QEvent::MouseButtonRelease, {20, 20}, Qt::LeftButton, Qt::NoButton);
    const std::string c = std::to_string(camera) + ":";
    const std::vector<std::string> expected{c + "75", c + "75", c + "106", c + "105", c + "106"};
    EXPECT_TRUE(ui::test::ProcessUntil([&] { return PtzAtHost(host.Host()).size() >= expected.size(); }, 20000));
    ui::test::ProcessUntil([] { return false; }, 200);
    EXPECT_EQ(PtzAtHost(host.Host()), expected);
}

// Catches a touch-screen tap that arms a drag instead of acting as a double
// click (maximize, then restore), and a double click on the only visible
// tile that changes anything.
TEST_F(KeypadFixture, TouchTapMaximizesAndRestoresWithoutSteering) {
    Start();
    testhost::LiveHost host(testhost::LiveHost::Options{.cameras = 4, .framesPerSecond = 10, .systemId = 50});
    ASSERT_TRUE(Connect(host));
    view->Settings()->Modify([](ViewSettingsValues& v) {
        v.TouchScreenMode = true;
        v.DoubleClickToFullScreen = true;
    });
    CFullScreen* window = view->GetFullScreenList()->GetWindow(1);
    CFullSmallWnd* tile = window->GetTile(1);
    GetVWnd(window->GetTileCamera(1))->ModifyState([](VWndCameraState& s) { s.nPTZDeviceType = 4; });
    SendMouse(*tile, QEvent::MouseButtonPress, {20, 20}, Qt::LeftButton, Qt::LeftButton);
    EXPECT_TRUE(tile->IsMaximized());
    EXPECT_FALSE(tile->Drag().IsArmed());
    SendMouse(*tile, QEvent::MouseButtonRelease, {20, 20}, Qt::LeftButton, Qt::NoButton);
    EXPECT_EQ(window->CountVisibleTiles(), 1);
    // Maximized, it is the only visible tile: a tap still restores it.
    SendMouse(*tile, QEvent::MouseButtonPress, {20, 20}, Qt::LeftButton, Qt::LeftButton);
    SendMouse(*tile, QEvent::MouseButtonRelease, {20, 20}, Qt::LeftButton, Qt::NoButton);
    EXPECT_FALSE(tile->IsMaximized());

    // One tile in the layout: a double click does nothing.
    view->Settings()->Modify([](ViewSettingsValues& v) { v.TouchScreenMode = false; });
    window->ApplyLayout(1, 0);
    ASSERT_EQ(window->CountVisibleTiles(), 1);
    CFullSmallWnd* only = window->GetTile(0);
    const QRect before = only->geometry();
    SendMouse(*only, QEvent::MouseButtonDblClick, {20, 20}, Qt::LeftButton, Qt::LeftButton);
    EXPECT_FALSE(only->IsMaximized());
    EXPECT_EQ(only->geometry(), before);
    EXPECT_TRUE(ui::test::ProcessUntil([&] { return PtzAtHost(host.Host()).empty(); }, 100));
}
