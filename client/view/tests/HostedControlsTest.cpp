#include "client/view/HostedControls.h"

#include "client/view/tests/RecordingControl.h"
#include "platform/com/ClassTable.h"

#include <gtest/gtest.h>

#include <bit>
#include <string>
#include <vector>

namespace {

using plat::com::DISPID;
using plat::com::Variant;
using testctl::RecordingControl;

class HostedControlsTest : public ::testing::Test {
protected:
    void SetUp() override {
        for (const auto& [clsid, progId] : {std::pair{kTaskoClass, CTaskoWiz::kProgId},
                                            std::pair{kSnapshotClass, CKXSnapshot::kProgId},
                                            std::pair{kJoystickClass, CJoystick::kProgId}}) {
            plat::com::RegisterClass(clsid, progId, std::string(progId) + ".1",
                                     [this](const plat::com::IID& iid, void** ppv) {
                                         auto control = plat::com::MakeObject<RecordingControl>();
                                         control->calls = &calls;
                                         control->answer = answer;
                                         control->failWith = failWith;
                                         made = control;
                                         return static_cast<plat::com::IDispatch*>(control.Get())->QueryInterface(iid, ppv);
                                     });
        }
    }
    void TearDown() override {
        for (const auto& clsid : {kTaskoClass, kSnapshotClass, kJoystickClass}) {
            plat::com::UnregisterClass(clsid);
        }
    }
    static constexpr plat::com::CLSID kTaskoClass{0x7a11, 1};
    static constexpr plat::com::CLSID kSnapshotClass{0x7a11, 2};
    static constexpr plat::com::CLSID kJoystickClass{0x7a11, 3};
    std::vector<std::string> calls;
    Variant answer;
    HRESULT failWith = plat::com::S_OK;
    plat::com::ComPtr<RecordingControl> made;
};

} // namespace

// Catches a call that reaches the control under another dispatch id, as a
// property where a method is meant, or with arguments of the wrong type
// (a 32-bit camera index, a date passed as a plain number).
TEST_F(HostedControlsTest, TypedCallsReachTheirDispatchIds) {
    CTaskoWiz wizard;
    ASSERT_TRUE(wizard.Create());
    wizard.SetNumCameras(16);
    wizard.SetRegistryKey("Software\\Key");
    wizard.ShowWizard(3);
    wizard.AddRecording(45000.5);
    wizard.RemoveRecordings();
    wizard.SetCameraInfo(63, "Camera64", 1);
    wizard.UpdateProgress(100);
    wizard.AddRecordingInfo("/rec/a.kxr", 45000.25, 45000.75);
    CKXSnapshot snapshot;
    ASSERT_TRUE(snapshot.Create());
    snapshot.AddShapshot("Lobby_12:00:00");
    snapshot.SetParentPath("/data");
    EXPECT_EQ(calls, (std::vector<std::string>{
                         "4:2(2=16,)",
                         "4:3(8=Software\\Key,)",
                         "1:5(3=3,)",
                         "1:6(7=45000.500000,)",
                         "1:7()",
                         "1:9(2=63,8=Camera64,3=1,)",
                         "1:10(2=100,)",
                         "1:14(8=/rec/a.kxr,7=45000.250000,7=45000.750000,)",
                         "1:2(8=Lobby_12:00:00,)",
                         "1:3(8=/data,)",
                     }));
}

// Catches a missing control that stops its caller (an exception, a crash on
// the first call) instead of failing quietly, or a failed call reported as
// success.
TEST_F(HostedControlsTest, AMissingOrFailingControlFailsItsCallsQuietly) {
    CKXSnapshot missing;
    plat::com::UnregisterClass(kSnapshotClass);
    EXPECT_FALSE(missing.Create());
    int32_t visible = 7;
    EXPECT_TRUE(plat::com::Failed(missing.IsManagerVisible(&visible)));
    EXPECT_EQ(visible, 7);
    EXPECT_EQ(CJoystick::Make({}) != nullptr, true);
    plat::com::UnregisterClass(kJoystickClass);
    EXPECT_EQ(CJoystick::Make({}), nullptr) << "the status window goes on without a joystick";

    failWith = plat::com::DISP_E_MEMBERNOTFOUND;
    CTaskoWiz wizard;
    ASSERT_TRUE(wizard.Create());
    EXPECT_EQ(wizard.ShowWizard(9), plat::com::DISP_E_MEMBERNOTFOUND);
}

// Catches a joystick that is not switched on, axis events that do not reach
// the steering, or an event after the wrapper is gone that calls into it.
TEST_F(HostedControlsTest, JoystickIsSwitchedOnAndPassesItsAxes) {
    std::vector<std::string> axes;
    auto joystick = CJoystick::Make([&](int32_t x, int32_t y, int32_t z) {
        axes.push_back(std::to_string(x) + "," + std::to_string(y) + "," + std::to_string(z));
    });
    ASSERT_NE(joystick, nullptr);
    IJoystickControl& control = *joystick;
    control.SetEnabled(true);
    control.SetAcquired(true);
    EXPECT_EQ(calls, (std::vector<std::string>{"4:-514(11=-1,)", "4:5(11=-1,)"}));
    made->Raise(1, {Variant::I4(-1000), Variant::I4(0), Variant::I4(250)});
    made->Raise(2, {Variant::I4(3)}); // a button: not taken
    EXPECT_EQ(axes, (std::vector<std::string>{"-1000,0,250"}));
    const auto control2 = made;
    joystick.reset();
    control2->Raise(1, {Variant::I4(1), Variant::I4(1), Variant::I4(1)});
    EXPECT_EQ(axes.size(), 1u);
}
