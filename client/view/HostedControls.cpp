/*
 * Wraps COM-style controls behind typed C++ calls. CHostedControl creates a control by its program
 * id, can place its window in an owner widget, and passes its events to a handler through Sink.
 * The classes below turn their methods into Get, Put or Call with a fixed dispatch id, and these
 * end in Invoke, which logs failures. Create has to succeed first: without it Invoke and
 * AdviseEvents answer E_POINTER. The ids and argument types are a contract with the control.
 */
#include "client/view/HostedControls.h"

#include "client/core/LogFile.h"
#include "platform/com/ClassTable.h"
#include "ui/ControlHost.h"

#include <QRect>
#include <QWidget>

#include <bit>
#include <vector>

using plat::com::ComPtr;
using plat::com::DISPID;
using plat::com::Variant;

// The event sink a control calls; it forwards to the wrapper's handler until
// the wrapper drops it. The lock keeps a dropping wrapper from returning while
// an event runs on another thread.
class CHostedControl::Sink : public plat::com::IDispatch {
public:
    explicit Sink(EventHandler handler) : m_handler(std::move(handler)) {}
    void* FindInterface(const plat::com::IID& iid) {
        if (iid == plat::com::IID_IUnknown || iid == plat::com::IID_IDispatch) {
            return static_cast<plat::com::IDispatch*>(this);
        }
        return nullptr;
    }
    HRESULT GetIDsOfNames(std::string_view, DISPID*) override { return plat::com::DISP_E_UNKNOWNNAME; }
    HRESULT Invoke(DISPID id, uint16_t, std::span<const Variant> args, Variant*) override {
        // Held while the handler runs, and std::mutex is not recursive: a handler must neither
        // destroy its own wrapper nor make the control fire another event into this sink on the
        // same thread before it returns.
        std::lock_guard lock(m_lock);
        if (m_handler) {
            m_handler(id, args);
        }
        return plat::com::S_OK;
    }
    // Once this returns no handler call is running and later events find an empty handler, even if
    // the control still holds a reference to the sink.
    void Drop() {
        std::lock_guard lock(m_lock);
        m_handler = nullptr;
    }

private:
    std::mutex m_lock;
    EventHandler m_handler;
};

CHostedControl::CHostedControl(const char* progId) : m_progId(progId) {}

CHostedControl::~CHostedControl() {
    // The window goes first, while m_dispatch still holds the control. Then the connection ends,
    // and Drop comes last to wait out an event still running on another thread.
    m_host.reset();
    if (m_point && m_cookie != 0) {
        m_point->Unadvise(m_cookie);
    }
    if (m_sink) {
        m_sink->Drop();
    }
}

bool CHostedControl::Create() {
    const HRESULT hr = plat::com::CreateInstance(m_progId, m_dispatch);
    if (plat::com::Failed(hr)) {
        g_ExceptionsLog.WriteEx(CLogFile::kPrefixAll, "Control %s could not be created (0x%08X)\n", m_progId,
                                static_cast<unsigned>(hr));
        m_dispatch = {};
        return false;
    }
    return true;
}

bool CHostedControl::Place(QWidget& owner, int controlId, const char* name, const QRect& rect) {
    // An earlier placement ends here, so when a step below fails the control is left unplaced and
    // PlacedWidget gives null.
    m_host.reset();
    ComPtr<ui::IHostedControl> hosted;
    const HRESULT hr = m_dispatch.As(hosted);
    if (plat::com::Failed(hr)) {
        g_ExceptionsLog.WriteEx(CLogFile::kPrefixAll, "Control %s has no window to place (0x%08X)\n", m_progId,
                                static_cast<unsigned>(hr));
        return false;
    }
    // Kept in a local until Attach succeeds; on failure the new host is destroyed on return.
    auto host = std::make_unique<ui::ControlHost>(owner);
    if (!host->Attach(*hosted.Get(), controlId, QString::fromUtf8(name), rect)) {
        g_ExceptionsLog.WriteEx(CLogFile::kPrefixAll, "Control %s has no window to place\n", m_progId);
        return false;
    }
    m_host = std::move(host);
    return true;
}

QWidget* CHostedControl::PlacedWidget() const {
    return m_host ? m_host->HostedWidget() : nullptr;
}

// Call it once for a wrapper: m_point, m_sink and m_cookie hold a single connection, the one the
// destructor ends. Events may arrive as soon as Advise has the sink, so what the handler uses must
// be ready before.
HRESULT CHostedControl::AdviseEvents(EventHandler handler) {
    if (!m_dispatch) {
        return plat::com::E_POINTER;
    }
    ComPtr<plat::com::IConnectionPointContainer> container;
    HRESULT hr = m_dispatch.As(container);
    if (plat::com::Succeeded(hr)) {
        hr = container->FindConnectionPoint(plat::com::IID_IDispatch, m_point.ReleaseAndGetAddressOf());
    }
    if (plat::com::Succeeded(hr)) {
        m_sink = plat::com::MakeObject<Sink>(std::move(handler));
        hr = m_point->Advise(m_sink.Get(), &m_cookie);
    }
    if (plat::com::Failed(hr)) {
        g_ExceptionsLog.WriteEx(CLogFile::kPrefixAll, "Control %s takes no events (0x%08X)\n", m_progId,
                                static_cast<unsigned>(hr));
    }
    return hr;
}

HRESULT CHostedControl::Invoke(DISPID id, uint16_t flags, std::span<const Variant> args, Variant* result) {
    if (!m_dispatch) {
        return plat::com::E_POINTER;
    }
    const HRESULT hr = m_dispatch->Invoke(id, flags, args, result);
    if (plat::com::Failed(hr)) {
        g_ExceptionsLog.WriteEx(CLogFile::kPrefixAll, "Control %s failed call %d (0x%08X)\n", m_progId,
                                static_cast<int>(id), static_cast<unsigned>(hr));
    }
    return hr;
}

HRESULT CHostedControl::Call(DISPID id, std::initializer_list<Variant> args, Variant* result) {
    // The span needs storage that lives through the call. The arguments keep the order written,
    // without the reversal of classic DISPPARAMS.
    const std::vector<Variant> list(args);
    return Invoke(id, plat::com::DISPATCH_METHOD, list, result);
}

HRESULT CHostedControl::Put(DISPID id, Variant value) {
    return Invoke(id, plat::com::DISPATCH_PROPERTYPUT, std::span<const Variant>(&value, 1), nullptr);
}

HRESULT CHostedControl::Get(DISPID id, Variant* result) {
    return Invoke(id, plat::com::DISPATCH_PROPERTYGET, {}, result);
}

Variant CHostedControl::Date(double oleDate) {
    // Carries the double's bits unchanged, since an integer conversion would lose the time of day.
    // An OLE date counts days from 30 December 1899, so 1.5 is noon on the 31st and travels as
    // 0x3FF8000000000000.
    return Variant::Fixed(plat::com::VT_DATE, std::bit_cast<uint64_t>(oleDate));
}

namespace {

// value comes by reference, so in TextOf(Get(1, &v), v, name) it is read after Get has filled it,
// whatever order the arguments are evaluated in. On failure out keeps its content; a value that is
// not text gives an empty string.
HRESULT TextOf(HRESULT hr, const Variant& value, std::string* out) {
    if (plat::com::Succeeded(hr) && out != nullptr) {
        *out = value.vt == plat::com::VT_BSTR ? value.str : std::string();
    }
    return hr;
}

HRESULT LongOf(HRESULT hr, const Variant& value, int32_t* out) {
    if (plat::com::Succeeded(hr) && out != nullptr) {
        *out = value.AsI4Bits();
    }
    return hr;
}

} // namespace

// --- Task wizard ---

HRESULT CTaskoWiz::GetUserName(std::string* name) {
    // Ids 1 to 4 are properties, read with Get and written with Put under the same number; from 5
    // on they are methods.
    Variant v;
    return TextOf(Get(1, &v), v, name);
}
HRESULT CTaskoWiz::SetUserName(const std::string& name) {
    return Put(1, Variant::Text(name));
}
HRESULT CTaskoWiz::GetNumCameras(int16_t* count) {
    Variant v;
    const HRESULT hr = Get(2, &v);
    if (plat::com::Succeeded(hr) && count != nullptr) {
        *count = v.AsI2Bits();
    }
    return hr;
}
HRESULT CTaskoWiz::SetNumCameras(int16_t count) {
    return Put(2, Variant::I2(count));
}
HRESULT CTaskoWiz::GetRegistryKey(std::string* key) {
    Variant v;
    return TextOf(Get(3, &v), v, key);
}
HRESULT CTaskoWiz::SetRegistryKey(const std::string& key) {
    return Put(3, Variant::Text(key));
}
HRESULT CTaskoWiz::GetAppPath(std::string* path) {
    Variant v;
    return TextOf(Get(4, &v), v, path);
}
HRESULT CTaskoWiz::SetAppPath(const std::string& path) {
    return Put(4, Variant::Text(path));
}
HRESULT CTaskoWiz::ShowWizard(int32_t wizardType) {
    return Call(5, {Variant::I4(wizardType)});
}
HRESULT CTaskoWiz::AddRecording(double oleDate) {
    return Call(6, {Date(oleDate)});
}
HRESULT CTaskoWiz::RemoveRecordings() {
    return Call(7, {});
}
// The result is handed over as the raw Variant, so the caller has to check vt before using it.
HRESULT CTaskoWiz::GetParam(int32_t which, Variant* value) {
    return Call(8, {Variant::I4(which)}, value);
}
HRESULT CTaskoWiz::SetCameraInfo(int16_t camera, const std::string& name, int32_t access) {
    return Call(9, {Variant::I2(camera), Variant::Text(name), Variant::I4(access)});
}
HRESULT CTaskoWiz::UpdateProgress(int16_t percent) {
    return Call(10, {Variant::I2(percent)});
}
HRESULT CTaskoWiz::UpdateTimeLeft(const std::string& text) {
    return Call(11, {Variant::Text(text)});
}
HRESULT CTaskoWiz::SetParentApp(int32_t value) {
    return Call(12, {Variant::I4(value)});
}
HRESULT CTaskoWiz::AddArchive(double oleDate) {
    return Call(13, {Date(oleDate)});
}
HRESULT CTaskoWiz::AddRecordingInfo(const std::string& fileName, double startOleDate, double endOleDate) {
    return Call(14, {Variant::Text(fileName), Date(startOleDate), Date(endOleDate)});
}

// --- Snapshot manager ---

HRESULT CKXSnapshot::GetReadyState(int32_t* state) {
    // -525 is the standard dispatch id of the ready state; the control's methods below count from
    // 1.
    Variant v;
    return LongOf(Get(-525, &v), v, state);
}
HRESULT CKXSnapshot::ShowSnapshotManager(int32_t show, int32_t* result) {
    Variant v;
    // The return value tells whether the call went through, result what the control answered;
    // result is left as it was when the call fails.
    return LongOf(Call(1, {Variant::I4(show)}, &v), v, result);
}
HRESULT CKXSnapshot::AddShapshot(const std::string& title) {
    return Call(2, {Variant::Text(title)});
}
HRESULT CKXSnapshot::SetParentPath(const std::string& folder) {
    return Call(3, {Variant::Text(folder)});
}
HRESULT CKXSnapshot::IsManagerVisible(int32_t* visible) {
    Variant v;
    return LongOf(Call(4, {}, &v), v, visible);
}
HRESULT CKXSnapshot::ConvertFileTo(const std::string& from, const std::string& to, int32_t a, int32_t b, int32_t c,
                                   int32_t d, int32_t* result) {
    Variant v;
    return LongOf(Call(5, {Variant::Text(from), Variant::Text(to), Variant::I4(a), Variant::I4(b), Variant::I4(c),
                           Variant::I4(d)},
                       &v),
                  v, result);
}
HRESULT CKXSnapshot::ShowImageEditor(const std::string& file) {
    return Call(6, {Variant::Text(file)});
}

// --- Joystick ---

std::unique_ptr<CJoystick> CJoystick::Make(AxisHandler onAxis) {
    auto joystick = std::make_unique<CJoystick>();
    if (!joystick->Create()) {
        return nullptr;
    }
    // Set before the events are connected, so the first one already finds a handler. If connecting
    // fails, the joystick is still returned, without axis events.
    joystick->SetAxisHandler(std::move(onAxis));
    // Holds the axes state and not the joystick, so SetAxisHandler can change the handler later
    // without a new connection.
    joystick->AdviseEvents([axes = joystick->m_axes](DISPID id, std::span<const Variant> args) {
        // The count check keeps args[0] to args[2] within the span.
        if (id != kAxisChanged || args.size() != 3) {
            return;
        }
        AxisHandler handler;
        {
            std::lock_guard lock(axes->lock);
            // Copied out so that the axes lock is free during the call: the handler may itself
            // call SetAxisHandler, and a change made meanwhile counts from the next event.
            handler = axes->handler;
        }
        if (handler) {
            handler(args[0].AsI4Bits(), args[1].AsI4Bits(), args[2].AsI4Bits());
        }
    });
    return joystick;
}

void CJoystick::SetAxisHandler(AxisHandler handler) {
    std::lock_guard lock(m_axes->lock);
    m_axes->handler = std::move(handler);
}

void CJoystick::SetEnabled(bool on) {
    // The result is dropped; a failure shows only in the log.
    Put(kEnabled, Variant::Bool(on));
}

void CJoystick::SetAcquired(bool on) {
    Put(kAcquired, Variant::Bool(on));
}

// --- PTZ keypad ---

HRESULT CPTZRemote::SetRealTimeControlMode(bool on) {
    // Sent as a long of 1 or 0, unlike the joystick's switches, which go as Variant bools.
    return Call(kSetRealTimeControlMode, {Variant::I4(on ? 1 : 0)});
}

HRESULT CPTZRemote::ShowControl(int32_t cameraId, int32_t deviceType) {
    return Call(kShowControl, {Variant::I4(cameraId), Variant::I4(deviceType)});
}

HRESULT CPTZRemote::NewCommand(int32_t command, int32_t id, const std::string& data) {
    return Call(kNewCommand, {Variant::I4(command), Variant::I4(id), Variant::Text(data)});
}

HRESULT CPTZRemote::AdviseCommands(CommandHandler handler) {
    return AdviseEvents([handler = std::move(handler)](DISPID id, std::span<const Variant> args) {
        // An empty handler is allowed: its commands are ignored here, as are other events and
        // argument counts.
        if (id != kSendCommandEvent || args.size() != 3 || !handler) {
            return;
        }
        // A third argument that is not text reaches the handler as an empty string.
        handler(args[0].AsI4Bits(), args[1].AsI4Bits(),
                args[2].vt == plat::com::VT_BSTR ? std::string(args[2].str) : std::string());
    });
}
