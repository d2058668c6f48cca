/*
 * Exposes the first joystick found as an automation control: callers reach its properties through
 * a dispatch table, and changes in the stick's state go out as events. Enabling opens the device
 * and disabling closes it, but events need a second step: setting Acquired starts a timer whose
 * ticks read the device, compare with the previous reading and fire one event per difference.
 * Opening needs a site with an owner window, so the site has to be set before Enabled is put or a
 * saved true is loaded. The update interval and Enabled persist in a fixed 8-byte block.
 */
#include "controls/joystick/JoystickControl.h"

#include "controls/joystick/JoystickWidget.h"

#include <QTimer>

#include <algorithm>
#include <array>
#include <vector>

namespace tamblex {

using plat::com::ComPtr;
using plat::com::DISPID;
using plat::com::DispMember;
using plat::com::Variant;
namespace com = plat::com;

namespace {

constexpr uint16_t kStreamVersion = 1;
constexpr uint32_t kStreamBytes = 8; // version word, interval (32 bits), enabled (16 bits)

// Converts through a 32-bit integer, so VARIANT_TRUE (-1) and a plain 1 both give true. On failure
// *out keeps the caller's value.
HRESULT BoolOf(const Variant& value, bool* out) {
    int32_t v = 0;
    const HRESULT hr = com::ChangeTypeToI4(value, v);
    if (com::Succeeded(hr)) {
        *out = v != 0;
    }
    return hr;
}

// Passes hr through and fills the result only on success, so a failed name query leaves the
// caller's variant as it was.
HRESULT TextResult(HRESULT hr, const std::string& text, Variant* result) {
    if (com::Succeeded(hr)) {
        *result = Variant::Text(text);
    }
    return hr;
}

using Member = DispMember<JoystickControl>;

// Each row holds the id, the name, a getter, an optional setter and, for ObjectCount, a call
// taking arguments. The lambdas only convert variants; range checks and state changes belong to
// the control's methods.
const Member kMembers[] = {
    {DISPID_UPDATEINTERVAL, "UpdateInterval",
     [](JoystickControl& c, Variant* r) {
         *r = Variant::I4(c.UpdateInterval());
         return com::S_OK;
     },
     [](JoystickControl& c, const Variant& v) {
         int32_t ms = 0;
         const HRESULT hr = com::ChangeTypeToI4(v, ms);
         return com::Failed(hr) ? hr : c.PutUpdateInterval(ms);
     }},
    {DISPID_ENABLED, "Enabled",
     [](JoystickControl& c, Variant* r) {
         *r = Variant::Bool(c.Enabled());
         return com::S_OK;
     },
     [](JoystickControl& c, const Variant& v) {
         bool on = false;
         const HRESULT hr = BoolOf(v, &on);
         return com::Failed(hr) ? hr : c.PutEnabled(on);
     }},
    {DISPID_DEVICETYPE, "DeviceType",
     [](JoystickControl& c, Variant* r) {
         int32_t type = 0;
         const HRESULT hr = c.DeviceType(&type);
         if (com::Succeeded(hr)) {
             *r = Variant::I4(type);
         }
         return hr;
     }},
    {DISPID_INSTANCENAME, "InstanceName",
     [](JoystickControl& c, Variant* r) {
         std::string name;
         return TextResult(c.InstanceName(&name), name, r);
     }},
    {DISPID_PRODUCTNAME, "ProductName",
     [](JoystickControl& c, Variant* r) {
         std::string name;
         return TextResult(c.ProductName(&name), name, r);
     }},
    {DISPID_ACQUIRED, "Acquired",
     [](JoystickControl& c, Variant* r) {
         // The flag as stored: 1 while polling, not VARIANT_TRUE.
         *r = Variant::Fixed(com::VT_BOOL, static_cast<uint16_t>(c.Acquired()));
         return com::S_OK;
     },
     [](JoystickControl& c, const Variant& v) {
         bool on = false;
         const HRESULT hr = BoolOf(v, &on);
         return com::Failed(hr) ? hr : c.PutAcquired(on);
     }},
    {DISPID_OBJECTCOUNT, "ObjectCount", nullptr, nullptr,
     [](JoystickControl& c, std::span<const Variant> args, Variant* r) {
         if (args.size() != 1) {
             return com::DISP_E_BADPARAMCOUNT;
         }
         int32_t type = 0;
         HRESULT hr = com::ChangeTypeToI4(args[0], type);
         if (com::Failed(hr)) {
             return hr;
         }
         int32_t count = 0;
         // A negative type wraps to a large unsigned value (-1 becomes 4294967295), so the upper
         // bound check in ObjectCount rejects it too.
         hr = c.ObjectCount(static_cast<uint32_t>(type), &count);
         if (com::Succeeded(hr)) {
             *r = Variant::I4(count);
         }
         return hr;
     }},
};

} // namespace

JoystickControl::JoystickControl()
    : DispatchControl(
          {.dispatch = IID_IJoystick, .events = DIID_IJoystickEvents, .sinks = com::IID_IDispatch},
          kMembers) {}

// The disconnect has to come first: deleting the widget emits destroyed, which would otherwise
// call CloseDevice on a control that is already being torn down.
JoystickControl::~JoystickControl() {
    QObject::disconnect(widgetGone_);
    timer_.reset();
    device_.reset();
    delete widget_.data();
}

// The cast matters because the result is a void pointer: it must address the IPersistStreamInit
// base inside the object, not the start of the object.
void* JoystickControl::FindInterface(const com::IID& iid) {
    if (iid == com::IID_IPersistStreamInit) {
        return static_cast<com::IPersistStreamInit*>(this);
    }
    return DispatchControl::FindInterface(iid);
}

void JoystickControl::FinalRelease() {
    CloseDevice();
    DispatchControl::FinalRelease();
}

// --- Members ---

HRESULT JoystickControl::PutUpdateInterval(int32_t milliseconds) {
    // The clamped value is the one compared and stored, so -5 becomes 0, and putting -5 when the
    // interval is already 0 returns S_FALSE without marking the control dirty.
    const int32_t value = std::clamp(milliseconds, 0, kMaxUpdateInterval);
    if (value == interval_) {
        return com::S_FALSE;
    }
    interval_ = value;
    dirty_ = true;
    // Restarting applies the new interval at once. With 0 the ticks stop, yet polling_ stays true
    // and the device stays acquired, so a later positive interval resumes them.
    if (polling_) {
        StartTimer();
    }
    if (widget_) {
        widget_->update();
    }
    return com::S_OK;
}

HRESULT JoystickControl::PutEnabled(bool on) {
    // An explicit put replaces a saved Enabled still waiting for its stick, even when the put
    // changes nothing or fails.
    savedEnabledPending_ = false;
    if (on == enabled_) {
        return com::S_FALSE;
    }
    // enabled_ changes only after the device has opened, so a failed open leaves the property
    // false and the control not newly dirty. Opening does not start polling; that takes
    // PutAcquired.
    if (on) {
        const HRESULT hr = OpenDevice();
        if (com::Failed(hr)) {
            return hr;
        }
    } else {
        CloseDevice();
    }
    enabled_ = on;
    dirty_ = true;
    if (widget_) {
        widget_->update();
    }
    return com::S_OK;
}

HRESULT JoystickControl::DeviceType(int32_t* type) const {
    if (!device_) {
        return E_JOYSTICK_NOTOPEN;
    }
    *type = static_cast<int32_t>(device_->Info().deviceType);
    return com::S_OK;
}

HRESULT JoystickControl::InstanceName(std::string* name) const {
    if (!device_) {
        return E_JOYSTICK_NOTOPEN;
    }
    *name = device_->Info().instanceName;
    return com::S_OK;
}

HRESULT JoystickControl::ProductName(std::string* name) const {
    if (!device_) {
        return E_JOYSTICK_NOTOPEN;
    }
    *name = device_->Info().productName;
    return com::S_OK;
}

// Folds S_FALSE into S_OK: putting false with no device open succeeds, while putting true then
// returns E_JOYSTICK_NOTOPEN.
HRESULT JoystickControl::PutAcquired(bool on) {
    const HRESULT hr = on ? StartPolling() : StopPolling();
    return com::Failed(hr) ? hr : com::S_OK;
}

HRESULT JoystickControl::ObjectCount(uint32_t type, int32_t* count) const {
    // The type indexes counts_, so it is checked first. The counts are the copy taken in
    // OpenDevice; the device itself is not asked.
    if (type >= plat::joystick::kObjectKindCount) {
        return com::E_INVALIDARG;
    }
    *count = counts_[type];
    return com::S_OK;
}

// --- Device ---

HRESULT JoystickControl::OpenDevice() {
    if (!site_ || !site_->OwnerWindow()) {
        return E_JOYSTICK_NOCONTAINERWINDOW;
    }
    std::unique_ptr<plat::joystick::IDeviceSource> source = plat::joystick::FindFirstJoystick();
    if (!source) {
        return E_JOYSTICK_NODEVICE;
    }
    device_ = std::make_unique<plat::joystick::Joystick>(std::move(source));
    counts_ = device_->Counts();
    polling_ = false;
    return com::S_OK;
}

// StopPolling runs before the reset because it needs the device to unacquire it. Repeated calls
// are harmless, which matters as disabling, losing the widget and the final release all end here.
void JoystickControl::CloseDevice() {
    StopPolling();
    if (timer_) {
        timer_->stop();
    }
    polling_ = false;
    device_.reset();
}

HRESULT JoystickControl::StartPolling() {
    if (!device_) {
        return E_JOYSTICK_NOTOPEN;
    }
    if (polling_) {
        return com::S_OK;
    }
    if (!device_->Acquire()) {
        return com::E_FAIL;
    }
    // This reading is the baseline for the first tick, so that tick reports only differences from
    // it.
    previous_ = device_->State();
    polling_ = true;
    StartTimer();
    return com::S_OK;
}

HRESULT JoystickControl::StopPolling() {
    if (!device_) {
        return com::S_FALSE;
    }
    if (polling_) {
        if (timer_) {
            timer_->stop();
        }
        device_->Unacquire();
        polling_ = false;
    }
    return com::S_OK;
}

void JoystickControl::StartTimer() {
    if (!timer_) {
        timer_ = std::make_unique<QTimer>();
        // The timer is the control's own: it never outlives it.
        QObject::connect(timer_.get(), &QTimer::timeout, [this] { PollDevice(); });
    }
    timer_->stop();
    // An interval of 0 runs no timer.
    if (interval_ > 0) {
        timer_->start(interval_);
    }
}

HRESULT JoystickControl::PollDevice() {
    if (!device_) {
        return com::E_UNEXPECTED;
    }
    if (!device_->Poll()) {
        // A failed read is silent: nothing fires, the last reading stays.
        return com::E_FAIL;
    }
    const plat::joystick::JoystickState current = device_->State();
    const std::vector<plat::joystick::Change> changes = plat::joystick::Compare(previous_, current);
    // Stored before any event fires. A sink that turns Acquired off and on again makes
    // StartPolling take a new baseline, which a later assignment here would overwrite with the
    // older reading.
    previous_ = current;
    // A sink may release the control or close the device from its event.
    const ComPtr<com::IDispatch> keep(static_cast<com::IDispatch*>(this));
    // The loop uses only local copies, so a sink that closes the device on the first of three
    // changes does not disturb the other two, which still fire.
    for (const plat::joystick::Change& change : changes) {
        std::array<Variant, 3> args;
        for (size_t i = 0; i < change.argCount; ++i) {
            args[i] = Variant::I4(change.args[i]);
        }
        // The change kind doubles as the event's DISPID, so the values of the two must stay equal.
        // Only the first argCount arguments are passed.
        Fire(static_cast<DISPID>(change.kind), std::span<const Variant>(args.data(), change.argCount));
    }
    return com::S_OK;
}

void JoystickControl::Fire(DISPID id, std::span<const Variant> args) {
    // Every sink hears the event, whatever the ones before it answered.
    const HRESULT hr = FireToEverySink(id, args);
    // Keeps the latest failure; a later success does not clear it.
    if (com::Failed(hr)) {
        lastFireResult_ = hr;
    }
}

// --- Persistence ---

HRESULT JoystickControl::GetClassID(com::CLSID* clsid) {
    if (!clsid) {
        return com::E_POINTER;
    }
    *clsid = CLSID_Joystick;
    return com::S_OK;
}

HRESULT JoystickControl::IsDirty() {
    return dirty_ ? com::S_OK : com::S_FALSE;
}

HRESULT JoystickControl::Load(com::IStream* stream) {
    if (!stream) {
        return com::E_POINTER;
    }
    // Zero-filled so that decoding the version after a short read works on defined bytes; the
    // length check then rejects the block.
    std::array<uint8_t, kStreamBytes> b{};
    uint32_t got = 0;
    const HRESULT hr = stream->Read(b.data(), kStreamBytes, &got);
    if (com::Failed(hr)) {
        return hr;
    }
    const uint16_t version = static_cast<uint16_t>(b[0] | b[1] << 8);
    if (got != kStreamBytes || version != kStreamVersion) {
        // Nothing of a short or foreign block is taken.
        return com::E_FAIL;
    }
    const int32_t interval =
        static_cast<int32_t>(static_cast<uint32_t>(b[2]) | static_cast<uint32_t>(b[3]) << 8 |
                             static_cast<uint32_t>(b[4]) << 16 | static_cast<uint32_t>(b[5]) << 24);
    // Either byte being nonzero counts as true, so both 0xFFFF and 1 are accepted.
    const bool enabled = (b[6] | b[7]) != 0;
    // Goes through the setter so that a stored value outside the range is clamped like any other.
    PutUpdateInterval(interval);
    // A saved Enabled of true opens the device; its failure is the load's.
    const HRESULT opened = PutEnabled(enabled);
    // A stick that is missing now keeps its stored Enabled for the next save.
    savedEnabledPending_ = enabled && com::Failed(opened);
    // The setters above mark the control dirty, so the flag is cleared after them. It is cleared
    // even if the device failed to open.
    dirty_ = false;
    return com::Failed(opened) ? opened : com::S_OK;
}

HRESULT JoystickControl::Save(com::IStream* stream, bool clearDirty) {
    if (!stream) {
        return com::E_POINTER;
    }
    const uint32_t interval = static_cast<uint32_t>(interval_);
    const uint16_t enabled = (enabled_ || savedEnabledPending_) ? 0xFFFF : 0;
    // Written low byte first whatever the host's byte order, matching Load. An interval of 300
    // with Enabled true gives 01 00 2C 01 00 00 FF FF.
    const std::array<uint8_t, kStreamBytes> b{
        static_cast<uint8_t>(kStreamVersion & 0xFF), static_cast<uint8_t>(kStreamVersion >> 8),
        static_cast<uint8_t>(interval),              static_cast<uint8_t>(interval >> 8),
        static_cast<uint8_t>(interval >> 16),        static_cast<uint8_t>(interval >> 24),
        static_cast<uint8_t>(enabled & 0xFF),        static_cast<uint8_t>(enabled >> 8)};
    uint32_t written = 0;
    const HRESULT hr = stream->Write(b.data(), kStreamBytes, &written);
    if (com::Failed(hr)) {
        return hr;
    }
    if (written != kStreamBytes) {
        return com::E_FAIL;
    }
    // Reached only after a complete write, so a failed save leaves the changes marked as unsaved.
    if (clearDirty) {
        dirty_ = false;
    }
    return com::S_OK;
}

HRESULT JoystickControl::GetSizeMax(uint64_t* size) {
    if (!size) {
        return com::E_POINTER;
    }
    *size = kStreamBytes;
    return com::S_OK;
}

HRESULT JoystickControl::InitNew() {
    return com::S_OK;
}

// --- Hosting ---

QWidget* JoystickControl::Widget() {
    if (!widget_) {
        auto* widget = new JoystickWidget;
        // Sized before onResized is set, so this first resize does not call KeepSize.
        widget->resize(kControlSize, kControlSize);
        widget->onResized = [this] { KeepSize(); };
        // Losing the window closes the device.
        widgetGone_ = QObject::connect(widget, &QObject::destroyed, [this] { CloseDevice(); });
        widget_ = widget;
    }
    return widget_.data();
}

void JoystickControl::SetSite(ui::IControlSite* site) {
    site_ = site;
    KeepSize();
}

void JoystickControl::KeepSize() {
    if (!widget_ || !site_) {
        return;
    }
    const QRect now = widget_->geometry();
    // Ends the exchange with the site: if the site answers the request by resizing the widget, the
    // callback that follows finds the right size and asks for nothing more.
    if (now.width() == kControlSize && now.height() == kControlSize) {
        return;
    }
    site_->OnPosRectChange(QRect(now.topLeft(), QSize(kControlSize, kControlSize)));
}

} // namespace tamblex
