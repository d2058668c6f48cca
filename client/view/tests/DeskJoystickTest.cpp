/*
 * Checks that joystick movement ends as PTZ commands for the camera selected for the big window.
 * The first test calls the status window's move handler directly and reads the commands back from
 * the frames a live test host received. The second registers a test COM control as the joystick,
 * raises its event and looks at what a recording page was given. In both, the page, the device
 * type and the selected camera are set before the first move, and the page is taken away before
 * the desk goes down.
 */
#include "client/hostcomm/KXCommRemote.h"
#include "client/video/VWnd.h"
#include "client/video/VWndArray.h"
#include "client/view/HostedControls.h"
#include "client/view/ViewServices.h"
#include "client/view/tests/DeskFixture.h"
#include "client/view/tests/WidgetControl.h"
#include "platform/com/ClassTable.h"
#include "tools/testhost/LiveHost.h"
#include "ui/ControlId.h"

#include <cstring>
#include <string>
#include <vector>

namespace {

using desktest::DeskFixture;

// The PTZ page as far as the joystick uses it: its send goes through the
// window's host session (command 25).
class SessionPTZPage : public ICallWinPTZPage {
public:
    // Keeps only a reference, so the connection manager must outlive the use of this page.
    explicit SessionPTZPage(CConnectionMngr& sessions) : m_sessions(sessions) {}
    void ShowForCamera(int) override {}
    void Hide() override {}
    void QueueCommand(int32_t, int32_t, const std::string&) override {}
    void FlushCommands() override {}
    void SendCommand(int32_t code, int window, const std::string& text) override {
        // The steering names a window, but the host knows its own camera numbers, so the number is
        // looked up in the window. Session 0 is used whatever the window, which fits a test with a
        // single host. Without a window or session nothing is sent.
        const auto w = GetVWnd(window);
        const auto session = m_sessions.GetSessionAt(0);
        if (w && session) {
            session->SendPTZControl(static_cast<uint32_t>(code), static_cast<uint32_t>(w->GetHostCamera()),
                                    text);
        }
    }
    void SelectCamera(int) override {}
    void SetRealTimeControlMode(bool) override {}

private:
    CConnectionMngr& m_sessions;
};

// Reads four bytes, lowest first, so 81 0 0 0 gives 81. Each byte is widened before the shift to
// keep the top one out of the sign bit of an int. The caller makes sure that at + 3 is inside the
// body.
uint32_t U32(const std::vector<uint8_t>& b, size_t at) {
    return static_cast<uint32_t>(b[at]) | static_cast<uint32_t>(b[at + 1]) << 8 |
           static_cast<uint32_t>(b[at + 2]) << 16 | static_cast<uint32_t>(b[at + 3]) << 24;
}

// The PTZ commands (code 25) the host received: "camera:code text".
std::vector<std::string> PtzAtHost(testhost::TestHost& host) {
    std::vector<std::string> out;
    for (const testhost::HostFrame& f : host.ReceivedFrames()) {
        // The fixed part takes 13 bytes: the code at 1, the camera at 5 and the text length at 9,
        // four bytes each, with the text from 13 on. Shorter bodies are skipped, and a length
        // beyond the body is cut to what is there. Code 66 for camera 1 with text 63 becomes "1:66
        // 63".
        if (f.Code() != 25 || f.body.size() < 13) {
            continue;
        }
        const uint32_t length = U32(f.body, 9);
        std::string text(f.body.begin() + 13,
                         f.body.begin() + 13 + std::min<size_t>(length, f.body.size() - 13));
        out.push_back(std::to_string(U32(f.body, 5)) + ":" + std::to_string(U32(f.body, 1)) +
                      (text.empty() ? "" : " " + text));
    }
    return out;
}

} // namespace

// Catches joystick events that do not reach the host as the steering's PTZ
// commands in order (code 25), that steer a camera other than the big
// window's, or that send anything for repeats and dead-zone speeds.
TEST_F(DeskFixture, JoystickStepsSteerTheBigWindowsCameraAtTheHost) {
    Start();
    testhost::LiveHost host(testhost::LiveHost::Options{.cameras = 4, .framesPerSecond = 10, .systemId = 41});
    AddHost("Mast", host.Port());
    list->Select("Mast", false);
    view->OnConnectDisconnect();
    ASSERT_TRUE(
        ui::test::ProcessUntil([&] { return view->IsAnyConnected() && host.FramesSent() > 4; }, 10000));
    auto page = std::make_shared<SessionPTZPage>(*view->GetConnectionMngr());
    view->GetStatusWindow()->SetPTZPage(page);

    struct Camera {
        int window;
        int protocol;
    };
    // Camera 1 speaks protocol 1, camera 2 protocol 9.
    for (const Camera c : {Camera{1, 1}, Camera{2, 9}}) {
        // Set by hand once the desk is connected, so that the two windows differ in protocol
        // whatever the host reported.
        GetVWnd(c.window)->ModifyState([&](VWndCameraState& s) { s.nPTZDeviceType = c.protocol; });
    }
    const int hostCamera1 = GetVWnd(1)->GetHostCamera();
    const int hostCamera2 = GetVWnd(2)->GetHostCamera();
    CCallWin& status = *view->GetStatusWindow();

    view->Services()->SelectBigWindowCamera(1);
    // Five moves are made but only seven commands are expected, six for camera 1 and one for
    // camera 2. The repeated moves are there to show that holding the stick still adds nothing.
    status.OnJoystickMove(500, 0, 0);
    status.OnJoystickMove(500, 0, 0);
    status.OnJoystickMove(-100, 0, 0);
    status.OnJoystickMove(-100, 0, 0);
    view->Services()->SelectBigWindowCamera(2);
    status.OnJoystickMove(150, 0, 0);
    const std::string c1 = std::to_string(hostCamera1) + ":";
    const std::string c2 = std::to_string(hostCamera2) + ":";
    const std::vector<std::string> expected = {c1 + "81 0", c1 + "66 63", c1 + "71",  c1 + "101",
                                               c1 + "102",  c1 + "81 0",  c2 + "81 0"};
    // The commands arrive over a socket, so the test first waits for the expected number.
    // Comparing the whole list afterwards also catches a wrong order or a surplus command that has
    // already arrived.
    ASSERT_TRUE(
        ui::test::ProcessUntil([&] { return PtzAtHost(host.Host()).size() >= expected.size(); }, 5000))
        << PtzAtHost(host.Host()).size();
    EXPECT_EQ(PtzAtHost(host.Host()), expected);
    view->GetStatusWindow()->SetPTZPage(nullptr);
}

// Catches a joystick control that does not stand in the status window under
// its id, or whose axis events do not reach the steering (nothing sent).
TEST_F(DeskFixture, TheJoystickStandsInTheStatusWindowAndSteers) {
    static constexpr plat::com::CLSID kJoystickClass{0x7a12, 3};
    plat::com::ComPtr<testctl::WidgetControl> made;
    std::vector<std::string> calls;
    // Registered before Start, because the control is created while the desk starts, as the check
    // of `made` right after it shows. The second reference kept in `made` lets the test reach the
    // control that the desk holds.
    plat::com::RegisterClass(
        kJoystickClass, CJoystick::kProgId, std::string(CJoystick::kProgId) + ".1",
        [&](const plat::com::IID& iid, void** ppv) {
            auto control = plat::com::MakeObject<testctl::WidgetControl>();
            control->calls = &calls;
            made = control;
            return static_cast<plat::com::IDispatch*>(control.Get())->QueryInterface(iid, ppv);
        });
    createJoystick = []() -> std::unique_ptr<IJoystickControl> { return CJoystick::Make({}); };
    Start();
    ASSERT_TRUE(made);
    QWidget* placed = ui::FindControl(view->StatusWindowWidget(), 5011);
    EXPECT_EQ(placed, made->widget.data()) << "the control's window stands in the status window";

    class Page : public ICallWinPTZPage {
    public:
        void ShowForCamera(int) override {}
        void Hide() override {}
        void QueueCommand(int32_t, int32_t, const std::string&) override {}
        void FlushCommands() override {}
        void SendCommand(int32_t code, int window, const std::string& text) override {
            // Records the window number as given, with no translation to a host camera, since no
            // host is connected in this test.
            sent.push_back(std::to_string(window) + ":" + std::to_string(code) +
                           (text.empty() ? "" : " " + text));
        }
        void SelectCamera(int) override {}
        void SetRealTimeControlMode(bool) override {}
        std::vector<std::string> sent;
    };
    auto page = std::make_shared<Page>();
    view->GetStatusWindow()->SetPTZPage(page);
    GetVWnd(0)->ModifyState([](VWndCameraState& s) { s.nPTZDeviceType = 3; });
    view->Services()->SelectBigWindowCamera(0);
    // One event with the values 1000, 0 and 0 must give three commands for window 0: 81 with text
    // 0, 66 with text 3, then 71. The list is checked without processing events, so they have to
    // be sent before Raise returns.
    made->Raise(1, {plat::com::Variant::I4(1000), plat::com::Variant::I4(0), plat::com::Variant::I4(0)});
    EXPECT_EQ(page->sent, (std::vector<std::string>{"0:81 0", "0:66 3", "0:71"}));
    view->GetStatusWindow()->SetPTZPage(nullptr);
    // The frame is destroyed here and not left to TearDown, which runs after this test's locals
    // are gone, while the control writes to `calls`. The class is unregistered for the same
    // reason: its factory refers to those locals.
    frame.reset();
    plat::com::UnregisterClass(kJoystickClass);
}
