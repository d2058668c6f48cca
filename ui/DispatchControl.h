#pragma once

#include "platform/com/ConnectionPoint.h"
#include "platform/com/Dispatch.h"
#include "ui/ControlHost.h"

#include <span>
#include <string_view>

namespace ui {

// The object side every hosted control of the suite shares: called late-bound
// through IDispatch (by a member table of its own), heard through one
// connection point and hosted through IHostedControl. Derived is the control
// class; plat::com::Object<Derived> supplies the counting.
//
//   class MyControl : public ui::DispatchControl<MyControl> { ... };
//   MyControl::MyControl()
//       : DispatchControl({.dispatch = IID_IMy, .events = DIID_IMyEvents, .sinks = com::IID_IDispatch},
//                         kMembers) {}
//
// A control with members of another kind overrides GetIDsOfNames and Invoke
// (and passes no table); one with more interfaces answers them in its own
// FindInterface and asks this one for the rest.
// Threads: the user-interface thread only, as the controls; no lock.
template <class Derived>
class DispatchControl : public plat::com::IDispatch,
                        public plat::com::IConnectionPointContainer,
                        public IHostedControl {
public:
    struct Ids {
        // The control's own dispatch interface, answered with IDispatch.
        plat::com::IID dispatch;
        // The event interface: FindConnectionPoint answers it and IDispatch.
        plat::com::IID events;
        // What the connection point asks an advised sink for.
        plat::com::IID sinks;
    };
    using Member = plat::com::DispMember<Derived>;

    // One counting for every interface (plat::com::Object supplies it).
    HRESULT QueryInterface(const plat::com::IID& iid, void** ppv) override = 0;
    uint32_t AddRef() override = 0;
    uint32_t Release() override = 0;

    void* FindInterface(const plat::com::IID& iid) {
        if (iid == plat::com::IID_IUnknown || iid == plat::com::IID_IDispatch || iid == ids_.dispatch) {
            return static_cast<plat::com::IDispatch*>(this);
        }
        if (iid == plat::com::IID_IConnectionPointContainer) {
            return static_cast<plat::com::IConnectionPointContainer*>(this);
        }
        if (iid == IID_IHostedControl) {
            return static_cast<IHostedControl*>(this);
        }
        return nullptr;
    }
    // The last release lets every sink go while the control is still whole.
    void FinalRelease() { events_.Clear(); }

    // --- IDispatch, over the member table ---
    HRESULT GetIDsOfNames(std::string_view name, plat::com::DISPID* id) override {
        return plat::com::DispatchGetId<Derived>(members_, name, id);
    }
    HRESULT Invoke(plat::com::DISPID id, uint16_t flags, std::span<const plat::com::Variant> args,
                   plat::com::Variant* result) override {
        return plat::com::DispatchInvoke<Derived>(members_, static_cast<Derived&>(*this), id, flags, args,
                                                  result);
    }

    // --- IConnectionPointContainer ---
    HRESULT FindConnectionPoint(const plat::com::IID& iid, plat::com::IConnectionPoint** point) override {
        if (!point) {
            return plat::com::E_POINTER;
        }
        *point = nullptr;
        if (iid != plat::com::IID_IDispatch && iid != ids_.events) {
            return plat::com::CONNECT_E_NOCONNECTION;
        }
        events_.AddRef();
        *point = &events_;
        return plat::com::S_OK;
    }

protected:
    explicit DispatchControl(const Ids& ids, std::span<const Member> members = {})
        : ids_(ids), members_(members), events_(static_cast<plat::com::IDispatch&>(*this), ids.sinks) {}
    ~DispatchControl() override = default;
    DispatchControl(const DispatchControl&) = delete;
    DispatchControl& operator=(const DispatchControl&) = delete;

    // Calls the method id on every sink in advise order; each sink hears it,
    // whatever the ones before it answered. Returns the last failure a sink
    // answered, S_OK when none failed.
    HRESULT FireToEverySink(plat::com::DISPID id, std::span<const plat::com::Variant> args) {
        HRESULT failure = plat::com::S_OK;
        events_.Fire<plat::com::IDispatch>([&](plat::com::IDispatch* sink) {
            const HRESULT hr = sink->Invoke(id, plat::com::DISPATCH_METHOD, args, nullptr);
            if (plat::com::Failed(hr)) {
                failure = hr;
            }
            return plat::com::S_OK;
        });
        return failure;
    }

private:
    Ids ids_;
    std::span<const Member> members_;
    plat::com::ConnectionPoint events_;
};

} // namespace ui
