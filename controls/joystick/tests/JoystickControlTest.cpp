#include "client/view/HostedControls.h"
#include "controls/joystick/JoystickIds.h"
#include "platform/com/ClassTable.h"
#include "platform/com/ConnectionPoint.h"
#include "platform/com/Dispatch.h"
#include "platform/com/Stream.h"
#include "platform/joystick/JoystickDevice.h"
#include "platform/joystick/tests/PipeSource.h"
#include "ui/ControlHost.h"
#include "ui/tests/HostViewChecks.h"
#include "ui/tests/QtTestEnvironment.h"

#include <QApplication>
#include <QWidget>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace com = plat::com;
using com::ComPtr;
using com::Variant;
using joytest::PipeDevice;
using ui::test::ProcessUntil;

namespace {

// An event sink that writes down what it hears ("id:arg,arg"), and may fail.
class RecordingSink : public com::IDispatch {
public:
    void* FindInterface(const com::IID& iid) {
        return iid == com::IID_IUnknown || iid == com::IID_IDispatch ? static_cast<com::IDispatch*>(this)
                                                                     : nullptr;
    }
    HRESULT GetIDsOfNames(std::string_view, com::DISPID*) override { return com::DISP_E_UNKNOWNNAME; }
    HRESULT Invoke(com::DISPID id, uint16_t flags, std::span<const Variant> args, Variant*) override {
        std::string line = std::to_string(id) + ":";
        for (size_t i = 0; i < args.size(); ++i) {
            line += (i ? "," : "") + std::to_string(args[i].AsI4Bits());
        }
        heard.push_back(line);
        methodCalls = methodCalls && (flags == com::DISPATCH_METHOD);
        return failing ? com::E_FAIL : com::S_OK;
    }
    std::vector<std::string> heard;
    bool failing = false;
    bool methodCalls = true;
};

// The container's site: places the control where it asks and counts the asks.
class RecordingSite : public ui::IControlSite {
public:
    explicit RecordingSite(QWidget& owner) : owner_(&owner) {}
    QWidget* OwnerWindow() const override { return owner_; }
    void OnPosRectChange(const QRect& rect) override {
        asked.push_back(rect);
        if (placed) {
            placed->setGeometry(rect);
        }
    }
    void OnFocus(bool) override {}
    std::vector<QRect> asked;
    QWidget* placed = nullptr;

private:
    QWidget* owner_;
};

class JoystickContainer : public ::testing::Test {
protected:
    void SetUp() override {
        plat::joystick::SetDeviceFinder([this]() -> std::unique_ptr<plat::joystick::IDeviceSource> {
            return device ? device->TakeSource() : nullptr;
        });
    }
    void TearDown() override {
        Unsite();
        control = {};
        plat::joystick::SetDeviceFinder({});
    }

    ComPtr<com::IDispatch> Create(const char* progId = tamblex::kProgId) {
        ComPtr<com::IDispatch> made;
        EXPECT_EQ(com::CreateInstance(progId, made), com::S_OK) << progId;
        return made;
    }
    // Creates the control and sites it in the owner window at rect.
    void CreateSited(const QRect& rect = QRect(1, 1, 34, 34)) {
        control = Create();
        ASSERT_TRUE(control);
        ASSERT_EQ(control.As(hosted), com::S_OK);
        QWidget* widget = hosted->Widget();
        ASSERT_NE(widget, nullptr);
        owner.resize(400, 300);
        owner.show();
        widget->setParent(&owner);
        widget->setGeometry(rect);
        widget->show();
        site.placed = widget;
        hosted->SetSite(&site);
    }
    void Unsite() {
        if (hosted) {
            hosted->SetSite(nullptr);
            hosted = {};
        }
    }
    ComPtr<RecordingSink> Advise(bool failing = false) {
        auto sink = com::MakeObject<RecordingSink>();
        sink->failing = failing;
        EXPECT_EQ(ui::test::AdviseOnDispatchPoint(*control.Get(), *sink.Get()), com::S_OK);
        return sink;
    }
    HRESULT Put(com::DISPID id, Variant value) {
        return control->Invoke(id, com::DISPATCH_PROPERTYPUT, std::span<const Variant>(&value, 1), nullptr);
    }
    HRESULT Get(com::DISPID id, Variant* out, std::vector<Variant> args = {}) {
        return control->Invoke(id, com::DISPATCH_PROPERTYGET, args, out);
    }
    int32_t GetI4(com::DISPID id, std::vector<Variant> args = {}) {
        Variant v;
        EXPECT_EQ(Get(id, &v, std::move(args)), com::S_OK) << id;
        return v.AsI4Bits();
    }
    int16_t GetBool(com::DISPID id) {
        Variant v;
        EXPECT_EQ(Get(id, &v), com::S_OK) << id;
        EXPECT_EQ(v.vt, com::VT_BOOL);
        return v.AsI2Bits();
    }
    // Opens and acquires the pipe stick.
    void Start(int buttons = 8) {
        device = std::make_unique<PipeDevice>(PipeDevice::Stick(buttons));
        CreateSited();
        ASSERT_EQ(Put(tamblex::DISPID_ENABLED, Variant::Bool(true)), com::S_OK);
        ASSERT_EQ(Put(tamblex::DISPID_ACQUIRED, Variant::Bool(true)), com::S_OK);
    }

    QWidget owner;
    RecordingSite site{owner};
    std::unique_ptr<PipeDevice> device;
    ComPtr<com::IDispatch> control;
    ComPtr<ui::IHostedControl> hosted;
};

} // namespace

// Catches a library that is not loaded by its ProgID from the program folder,
// a versioned ProgID that names another class, or interval edits that are not
// clamped or that report a change when there is none.
TEST_F(JoystickContainer, CreatedByProgIdAndClampsTheInterval) {
    com::CLSID plain{}, versioned{};
    ASSERT_EQ(com::CLSIDFromProgID(tamblex::kProgId, &plain), com::S_OK);
    ASSERT_EQ(com::CLSIDFromProgID(tamblex::kVersionedProgId, &versioned), com::S_OK);
    EXPECT_EQ(plain, tamblex::CLSID_Joystick);
    EXPECT_EQ(versioned, tamblex::CLSID_Joystick);
    control = Create(tamblex::kVersionedProgId);
    ASSERT_TRUE(control);
    EXPECT_EQ(GetI4(tamblex::DISPID_UPDATEINTERVAL), 30);
    struct Case {
        int32_t put;
        HRESULT result;
        int32_t reads;
    };
    const Case cases[] = {{-5, com::S_OK, 0},      {0, com::S_FALSE, 0},      {5000, com::S_OK, 1000},
                          {1000, com::S_FALSE, 1000}, {45, com::S_OK, 45},     {45, com::S_FALSE, 45}};
    for (const Case& c : cases) {
        EXPECT_EQ(Put(tamblex::DISPID_UPDATEINTERVAL, Variant::I4(c.put)), c.result) << c.put;
        EXPECT_EQ(GetI4(tamblex::DISPID_UPDATEINTERVAL), c.reads) << c.put;
    }
    com::DISPID id = 0;
    EXPECT_EQ(control->GetIDsOfNames("objectcount", &id), com::S_OK);
    EXPECT_EQ(id, tamblex::DISPID_OBJECTCOUNT);
}

// Catches failures reported as success without a joystick or a container
// window, device properties answered without a device, or an object kind
// beyond the table read out of bounds.
TEST_F(JoystickContainer, WithoutAJoystickOrWindowTheCallsFailWithTheirCodes) {
    control = Create();
    ASSERT_TRUE(control);
    EXPECT_EQ(Put(tamblex::DISPID_ENABLED, Variant::Bool(true)), tamblex::E_JOYSTICK_NOCONTAINERWINDOW)
        << "no site, no window";
    Unsite();
    control = {};
    CreateSited();
    EXPECT_EQ(Put(tamblex::DISPID_ENABLED, Variant::Bool(true)), tamblex::E_JOYSTICK_NODEVICE);
    EXPECT_EQ(GetBool(tamblex::DISPID_ENABLED), 0);
    Variant v;
    for (com::DISPID id : {tamblex::DISPID_DEVICETYPE, tamblex::DISPID_INSTANCENAME, tamblex::DISPID_PRODUCTNAME}) {
        EXPECT_EQ(Get(id, &v), tamblex::E_JOYSTICK_NOTOPEN) << id;
    }
    EXPECT_EQ(Put(tamblex::DISPID_ACQUIRED, Variant::Bool(true)), tamblex::E_JOYSTICK_NOTOPEN);
    EXPECT_EQ(Put(tamblex::DISPID_ACQUIRED, Variant::Bool(false)), com::S_OK);
    EXPECT_EQ(GetBool(tamblex::DISPID_ACQUIRED), 0);
    EXPECT_EQ(Get(tamblex::DISPID_OBJECTCOUNT, &v, {Variant::I4(11)}), com::E_INVALIDARG);
    EXPECT_EQ(Get(tamblex::DISPID_OBJECTCOUNT, &v, {Variant::I4(-1)}), com::E_INVALIDARG);
    EXPECT_EQ(GetI4(tamblex::DISPID_OBJECTCOUNT, {Variant::I4(7)}), 0) << "no device yet: 0";
}

// Catches an opened stick whose properties, read-backs or counts are wrong, or
// that opens twice.
TEST_F(JoystickContainer, AnOpenStickAnswersItsProperties) {
    Start(4);
    EXPECT_EQ(GetBool(tamblex::DISPID_ENABLED), -1);
    EXPECT_EQ(GetBool(tamblex::DISPID_ACQUIRED), 1) << "the polling flag as stored";
    EXPECT_TRUE(device->state->grabbed);
    EXPECT_EQ(Put(tamblex::DISPID_ENABLED, Variant::Bool(true)), com::S_FALSE);
    EXPECT_EQ(GetI4(tamblex::DISPID_DEVICETYPE), 0x204);
    Variant name;
    ASSERT_EQ(Get(tamblex::DISPID_PRODUCTNAME, &name), com::S_OK);
    EXPECT_EQ(name.vt, com::VT_BSTR);
    const int32_t expected[] = {1, 1, 1, 1, 0, 0, 1, 4, 0, 1, 0};
    for (int32_t kind = 0; kind < 11; ++kind) {
        EXPECT_EQ(GetI4(tamblex::DISPID_OBJECTCOUNT, {Variant::I4(kind)}), expected[kind]) << kind;
    }
    EXPECT_EQ(Put(tamblex::DISPID_ACQUIRED, Variant::Bool(false)), com::S_OK);
    EXPECT_EQ(GetBool(tamblex::DISPID_ACQUIRED), 0);
    EXPECT_FALSE(device->state->grabbed);
    EXPECT_EQ(Put(tamblex::DISPID_ENABLED, Variant::Bool(false)), com::S_OK);
    EXPECT_EQ(GetBool(tamblex::DISPID_ENABLED), 0);
    Variant v;
    EXPECT_EQ(Get(tamblex::DISPID_DEVICETYPE, &v), tamblex::E_JOYSTICK_NOTOPEN);
}

// Catches changes fired in the wrong order or more than once per period,
// presses and releases out of button order, a centred hat not reported as
// 0xFFFFFFFF, or a mid-range 0..255 axis far from 0.
TEST_F(JoystickContainer, ChangesInOnePeriodFireInOrder) {
    Start();
    auto sink = Advise();
    struct Step {
        std::function<void(PipeDevice&)> move;
        std::vector<std::string> fired;
    };
    const Step steps[] = {
        {[](PipeDevice& d) { d.Abs(ABS_X, 32767); d.Report(); }, {"1:1000,0,0"}},
        {[](PipeDevice& d) {
             d.Abs(ABS_X, -32768); d.Report();
             d.Abs(ABS_THROTTLE, 255); d.Report();
         },
         {"1:-1000,0,0", "5:0,1000"}},
        {[](PipeDevice& d) { d.Abs(ABS_THROTTLE, 128); d.Report(); }, {"5:0,4"}},
        {[](PipeDevice& d) {
             d.Key(BTN_TRIGGER + 5, 1); d.Key(BTN_TRIGGER, 1); d.Report();
         },
         {"2:0", "2:5"}},
        {[](PipeDevice& d) {
             d.Key(BTN_TRIGGER + 5, 0); d.Report();
             d.Key(BTN_TRIGGER, 0); d.Report();
         },
         {"3:0", "3:5"}},
        {[](PipeDevice& d) { d.Abs(ABS_HAT0X, 1); d.Report(); }, {"6:0,9000"}},
        {[](PipeDevice& d) { d.Abs(ABS_HAT0X, 0); d.Report(); }, {"6:0,-1"}},
        {[](PipeDevice& d) {
             // Moved and back within one period: nothing changed.
             d.Abs(ABS_Y, 500); d.Report(); d.Abs(ABS_Y, 0); d.Report();
             d.Abs(ABS_Z, 32767); d.Key(BTN_TRIGGER + 1, 1); d.Abs(ABS_HAT0Y, -1); d.Report();
         },
         {"1:-1000,0,1000", "6:0,0", "2:1"}},
    };
    for (size_t i = 0; i < std::size(steps); ++i) {
        sink->heard.clear();
        steps[i].move(*device);
        ASSERT_FALSE(device->failedWrite);
        EXPECT_TRUE(ProcessUntil([&] { return sink->heard.size() >= steps[i].fired.size(); })) << "step " << i;
        // One more period passes without further events.
        const size_t before = sink->heard.size();
        device->Abs(ABS_RX, static_cast<int32_t>(i) * 1000 + 1000);
        device->Report();
        ProcessUntil([&] { return sink->heard.size() > before; });
        ASSERT_GE(sink->heard.size(), before + 1);
        EXPECT_EQ(sink->heard.back().rfind("4:", 0), 0u) << "only the rotation moved";
        sink->heard.pop_back();
        EXPECT_EQ(sink->heard, steps[i].fired) << "step " << i;
    }
    EXPECT_TRUE(sink->methodCalls);
}

// Catches an event that stops at a failing sink instead of reaching the next.
TEST_F(JoystickContainer, AFailingSinkDoesNotStopTheNext) {
    Start();
    auto failing = Advise(true);
    auto second = Advise();
    device->Abs(ABS_X, 32767);
    device->Key(BTN_TRIGGER, 1);
    device->Report();
    ASSERT_TRUE(ProcessUntil([&] { return second->heard.size() >= 2; }));
    EXPECT_EQ(failing->heard, (std::vector<std::string>{"1:1000,0,0", "2:0"}));
    EXPECT_EQ(second->heard, failing->heard);
}

// Catches a control that takes any rectangle it is given, or that asks its
// container more than once (or not at all) to keep its size.
TEST_F(JoystickContainer, ARectangleIsCutToThirtyFourSquareAndReportedOnce) {
    CreateSited(QRect(10, 20, 100, 80));
    ASSERT_EQ(site.asked.size(), 1u);
    EXPECT_EQ(site.asked[0], QRect(10, 20, 34, 34));
    EXPECT_EQ(site.placed->geometry(), QRect(10, 20, 34, 34));
    site.placed->setGeometry(QRect(10, 20, 34, 34));
    EXPECT_EQ(site.asked.size(), 1u) << "the right size is not reported again";
    site.placed->setGeometry(QRect(0, 0, 50, 50));
    EXPECT_EQ(site.asked.size(), 2u);
    EXPECT_EQ(site.placed->size(), QSize(34, 34));
}

// Catches persisted settings in another layout, a load that takes a short
// block, or a saved Enabled that does not open the device again.
TEST_F(JoystickContainer, SavedSettingsLoadBackAndOpenTheDevice) {
    Start();
    ASSERT_EQ(Put(tamblex::DISPID_UPDATEINTERVAL, Variant::I4(250)), com::S_OK);
    ComPtr<com::IPersistStreamInit> persist;
    ASSERT_EQ(control.As(persist), com::S_OK);
    EXPECT_EQ(persist->IsDirty(), com::S_OK);
    auto stream = com::CreateMemoryStream();
    ASSERT_EQ(persist->Save(stream.Get(), true), com::S_OK);
    const std::vector<uint8_t> saved(stream->Data().begin(), stream->Data().end());
    EXPECT_EQ(saved, (std::vector<uint8_t>{1, 0, 250, 0, 0, 0, 0xFF, 0xFF}));
    EXPECT_EQ(persist->IsDirty(), com::S_FALSE);

    Unsite();
    control = {};
    device = std::make_unique<PipeDevice>();
    CreateSited();
    ASSERT_EQ(control.As(persist), com::S_OK);
    auto shortBlock = com::CreateMemoryStream(std::vector<uint8_t>(saved.begin(), saved.end() - 1));
    EXPECT_TRUE(com::Failed(persist->Load(shortBlock.Get())));
    EXPECT_EQ(GetI4(tamblex::DISPID_UPDATEINTERVAL), 30) << "nothing of a short block is taken";
    EXPECT_EQ(GetBool(tamblex::DISPID_ENABLED), 0);

    auto full = com::CreateMemoryStream(saved);
    ASSERT_EQ(persist->Load(full.Get()), com::S_OK);
    EXPECT_EQ(GetI4(tamblex::DISPID_UPDATEINTERVAL), 250);
    EXPECT_EQ(GetBool(tamblex::DISPID_ENABLED), -1);
    EXPECT_EQ(GetI4(tamblex::DISPID_DEVICETYPE), 0x204);
}

// Catches axis events of the control that do not reach the desk's wrapper,
// the one the status window's steering listens to, or a wrapper that cannot
// place, enable or acquire the control from the program folder.
TEST_F(JoystickContainer, TheDesksWrapperHearsTheAxes) {
    device = std::make_unique<PipeDevice>();
    std::vector<std::array<int32_t, 3>> axes;
    auto joystick = CJoystick::Make([&](int32_t x, int32_t y, int32_t z) { axes.push_back({x, y, z}); });
    ASSERT_TRUE(joystick);
    owner.show();
    ASSERT_TRUE(joystick->Place(owner, 5011, "Joystick", QRect(0, 0, 10, 10)));
    ASSERT_NE(joystick->PlacedWidget(), nullptr);
    EXPECT_EQ(joystick->PlacedWidget()->geometry(), QRect(0, 0, 34, 34));
    joystick->SetEnabled(true);
    joystick->SetAcquired(true);
    EXPECT_TRUE(device->state->grabbed);
    device->Key(BTN_TRIGGER, 1);
    device->Abs(ABS_Y, -32768);
    device->Report();
    ASSERT_TRUE(ProcessUntil([&] { return !axes.empty(); }));
    EXPECT_EQ(axes, (std::vector<std::array<int32_t, 3>>{{0, -1000, 0}}));
    joystick.reset();
    EXPECT_FALSE(device->state->grabbed) << "the wrapper's end closes the device";
}

// Catches a stick left grabbed (and read) after the control's window went
// with its owner.
TEST_F(JoystickContainer, LosingTheWindowClosesTheDevice) {
    Start();
    ASSERT_TRUE(device->state->grabbed);
    delete hosted->Widget();
    EXPECT_FALSE(device->state->grabbed);
    EXPECT_EQ(GetBool(tamblex::DISPID_ACQUIRED), 0);
    Variant v;
    EXPECT_EQ(Get(tamblex::DISPID_DEVICETYPE, &v), tamblex::E_JOYSTICK_NOTOPEN);
}

// Catches a joystick control that drops its persistence or answers another point or member name.
TEST(JoystickHostView, ContainerSeesTheJoysticksInterfacesPointAndMembers) {
    ui::test::ExpectHostView(tamblex::kProgId,
                             {tamblex::IID_IJoystick, tamblex::DIID_IJoystickEvents, com::IID_IDispatch,
                              "updateinterval", tamblex::DISPID_UPDATEINTERVAL, true});
}
