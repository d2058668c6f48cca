#include "client/core/LogFile.h"
#include "client/view/HostedControls.h"

#include "client/view/tests/RecordingControl.h"
#include "client/view/tests/WidgetControl.h"
#include "platform/com/ClassTable.h"
#include "ui/ControlId.h"
#include "ui/tests/QtTestEnvironment.h"

#include <gtest/gtest.h>

#include <QRect>
#include <QWidget>

#include <bit>
#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

namespace {

// The real controls' libraries sit in the build's program folder: while one
// of these lives, controls are looked for in an empty one, as on a machine
// without them.
class NoControlLibraries {
public:
    NoControlLibraries() {
        const std::string folder = testing::TempDir() + "/no-controls";
        std::filesystem::create_directories(folder);
        ::setenv("KX_PROGRAM_DIR", folder.c_str(), 1);
    }
    ~NoControlLibraries() { ::unsetenv("KX_PROGRAM_DIR"); }
};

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
    // What this test adds to the exceptions log, line by line.
    const std::string logPath = g_ExceptionsLog.GetPath();
    std::error_code ec;
    const auto logSizeBefore = std::filesystem::exists(logPath, ec) ? std::filesystem::file_size(logPath, ec) : 0;
    EXPECT_EQ(CJoystick::Make({}) != nullptr, true);
    {
        const NoControlLibraries none;
        CKXSnapshot missing;
        plat::com::UnregisterClass(kSnapshotClass);
        EXPECT_FALSE(missing.Create());
        int32_t visible = 7;
        EXPECT_TRUE(plat::com::Failed(missing.IsManagerVisible(&visible)));
        EXPECT_EQ(visible, 7);
        plat::com::UnregisterClass(kJoystickClass);
        EXPECT_EQ(CJoystick::Make({}), nullptr) << "the status window goes on without a joystick";
    }

    failWith = plat::com::DISP_E_MEMBERNOTFOUND;
    CTaskoWiz wizard;
    ASSERT_TRUE(wizard.Create());
    EXPECT_EQ(wizard.ShowWizard(9), plat::com::DISP_E_MEMBERNOTFOUND);

    // Each failure is a line of its own with its time: lines never run together.
    std::ifstream in(logPath, std::ios::binary);
    in.seekg(static_cast<std::streamoff>(logSizeBefore));
    const std::string added{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    ASSERT_FALSE(added.empty());
    EXPECT_EQ(added.back(), '\n');
    int controlLines = 0;
    std::istringstream lines(added);
    for (std::string line; std::getline(lines, line);) {
        if (line.find("Control ") == std::string::npos) {
            continue;
        }
        ++controlLines;
        EXPECT_TRUE(!line.empty() && std::isdigit(static_cast<unsigned char>(line[0]))) << "no time: " << line;
        EXPECT_EQ(line.find("Control ", line.find("Control ") + 1), std::string::npos) << "two in one: " << line;
    }
    EXPECT_GE(controlLines, 2);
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

namespace {

// The wrappers' controls registered with or without a widget of their own.
class PlacedControlsTest : public ::testing::Test {
protected:
    void SetUp() override { ui::test::App(); }
    void TearDown() override {
        for (const auto& clsid : {kTaskoClass, kSnapshotClass}) {
            plat::com::UnregisterClass(clsid);
        }
    }
    void Register(const plat::com::CLSID& clsid, const char* progId, bool withWidget) {
        plat::com::RegisterClass(clsid, progId, std::string(progId) + ".1",
                                 [this, withWidget](const plat::com::IID& iid, void** ppv) {
                                     if (withWidget) {
                                         auto control = plat::com::MakeObject<testctl::WidgetControl>();
                                         control->calls = &calls;
                                         made = control;
                                         return static_cast<plat::com::IDispatch*>(control.Get())
                                             ->QueryInterface(iid, ppv);
                                     }
                                     auto control = plat::com::MakeObject<RecordingControl>();
                                     control->calls = &calls;
                                     return static_cast<plat::com::IDispatch*>(control.Get())->QueryInterface(iid, ppv);
                                 });
    }
    static constexpr plat::com::CLSID kTaskoClass{0x7a13, 1};
    static constexpr plat::com::CLSID kSnapshotClass{0x7a13, 2};
    std::vector<std::string> calls;
    plat::com::ComPtr<testctl::WidgetControl> made;
};

} // namespace

// Catches a control's widget put somewhere other than the owner window under
// its id and name, a control without a widget (or without its library) that
// stops the caller, or calls that no longer reach a control without a widget.
TEST_F(PlacedControlsTest, WidgetsGoIntoTheOwnerAndAMissingOneLeavesTheCallerGoing) {
    enum class Kind { WithWidget, NoWidget, Missing };
    struct Case {
        Kind kind;
        bool snapshot;
    };
    const Case cases[] = {{Kind::WithWidget, false}, {Kind::WithWidget, true}, {Kind::NoWidget, false},
                          {Kind::NoWidget, true},    {Kind::Missing, false},   {Kind::Missing, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.kind) * 2 + (c.snapshot ? 1 : 0));
        calls.clear();
        made = {};
        if (c.kind != Kind::Missing) {
            Register(c.snapshot ? kSnapshotClass : kTaskoClass, c.snapshot ? CKXSnapshot::kProgId : CTaskoWiz::kProgId,
                     c.kind == Kind::WithWidget);
        }
        std::optional<NoControlLibraries> none;
        if (c.kind == Kind::Missing) {
            none.emplace();
        }
        QWidget owner;
        std::unique_ptr<CHostedControl> control;
        if (c.snapshot) {
            control = std::make_unique<CKXSnapshot>();
        } else {
            control = std::make_unique<CTaskoWiz>();
        }
        const int id = c.snapshot ? 5676 : 5011;
        const char* name = c.snapshot ? "SnapshotManagerOCXInstance" : "Tasko_wizards";
        EXPECT_EQ(control->Create(), c.kind != Kind::Missing);
        const bool placed = control->Place(owner, id, name, QRect(0, 0, 10, 10));
        EXPECT_EQ(placed, c.kind == Kind::WithWidget);
        QWidget* found = ui::FindControl(&owner, id);
        if (c.kind == Kind::WithWidget) {
            ASSERT_TRUE(made);
            EXPECT_EQ(found, made->widget.data());
            EXPECT_EQ(control->PlacedWidget(), found);
            EXPECT_EQ(found->objectName(), name);
            EXPECT_EQ(found->geometry(), QRect(0, 0, 10, 10));
        } else {
            EXPECT_EQ(found, nullptr);
            EXPECT_EQ(control->PlacedWidget(), nullptr);
        }
        // The caller goes on with the control's calls either way.
        if (c.snapshot) {
            static_cast<CKXSnapshot&>(*control).SetParentPath("/data");
        } else {
            static_cast<CTaskoWiz&>(*control).ShowWizard(3);
        }
        EXPECT_EQ(calls.size(), c.kind == Kind::Missing ? 0u : 1u);
        control.reset();
        TearDown();
    }
}

// Catches a control left calling a freed site, or a widget freed under the
// control, when the wrapper or the owner window goes first; or a control's
// request to move that does not move its widget.
TEST_F(PlacedControlsTest, ThePlacedControlMovesOnRequestAndEitherSideMayGoFirst) {
    Register(kTaskoClass, CTaskoWiz::kProgId, true);
    for (const bool ownerFirst : {false, true}) {
        SCOPED_TRACE(ownerFirst);
        auto owner = std::make_unique<QWidget>();
        auto wizard = std::make_unique<CTaskoWiz>();
        ASSERT_TRUE(wizard->Create());
        ASSERT_TRUE(wizard->Place(*owner, CTaskoWiz::kControlId, CTaskoWiz::kWindowName, QRect(0, 0, 10, 10)));
        const plat::com::ComPtr<testctl::WidgetControl> control = made;
        made = {};
        ASSERT_NE(control->site, nullptr);
        EXPECT_EQ(control->site->OwnerWindow(), owner.get());
        control->site->OnPosRectChange(QRect(5, 6, 300, 200));
        EXPECT_EQ(control->widget->geometry(), QRect(5, 6, 300, 200));
        if (ownerFirst) {
            owner.reset();
            EXPECT_EQ(control->widget, nullptr);
            EXPECT_EQ(wizard->PlacedWidget(), nullptr);
            wizard.reset();
        } else {
            wizard.reset();
            ASSERT_NE(control->widget, nullptr);
            EXPECT_EQ(control->widget->parentWidget(), nullptr) << "the widget stays in the owner window";
            owner.reset();
            EXPECT_NE(control->widget, nullptr) << "the owner window freed the control's widget";
        }
        EXPECT_EQ(control->site, nullptr) << "the control keeps a site that is gone";
        control->AddRef();
        EXPECT_EQ(control->Release(), 1u) << "the control is still held after its wrapper went";
    }
}
