/*
 * Stands in for a COM control in tests, so a test can check what the program asked of it and send
 * events back. Calls arrive through Invoke, which logs them to a vector the test owns and replies
 * with preset values. Event sinks are reached the other way: the container interface leads to the
 * connection point, and Raise calls the sinks connected there.
 */
#pragma once

#include "platform/com/ConnectionPoint.h"
#include "platform/com/Dispatch.h"

#include <bit>
#include <string>
#include <vector>

namespace testctl {

using plat::com::DISPID;
using plat::com::Variant;

// A control as its library would register it: records every call as
// "flags:dispid(arg types and values)" and answers with `answer`.
class RecordingControl : public plat::com::IDispatch {
    // The control's connection points, counted with the control.
    struct Points : plat::com::IConnectionPointContainer {
        // Identity and reference count are forwarded to the owner, so a reference held on this
        // interface keeps the whole control alive.
        explicit Points(RecordingControl& owner) : owner(owner) {}
        HRESULT QueryInterface(const plat::com::IID& iid, void** ppv) override { return owner.QueryInterface(iid, ppv); }
        uint32_t AddRef() override { return owner.AddRef(); }
        uint32_t Release() override { return owner.Release(); }
        HRESULT FindConnectionPoint(const plat::com::IID& iid, plat::com::IConnectionPoint** point) override {
            if (iid != plat::com::IID_IDispatch) {
                return plat::com::E_NOINTERFACE;
            }
            // The reference is taken for the caller, who must release it.
            owner.events.AddRef();
            *point = &owner.events;
            return plat::com::S_OK;
        }
        RecordingControl& owner;
    };

public:
    void* FindInterface(const plat::com::IID& iid) {
        if (iid == plat::com::IID_IUnknown || iid == plat::com::IID_IDispatch) {
            return static_cast<plat::com::IDispatch*>(this);
        }
        // This interface lives on the member object, so its pointer differs from the control's
        // own.
        if (iid == plat::com::IID_IConnectionPointContainer) {
            return static_cast<plat::com::IConnectionPointContainer*>(&points);
        }
        return nullptr;
    }
    void FinalRelease() { events.Clear(); }
    HRESULT GetIDsOfNames(std::string_view, DISPID*) override { return plat::com::DISP_E_UNKNOWNNAME; }
    // Each argument is written as type, equals sign, value and a comma, the last one included:
    // flags 1, id 2 and the string "a" (type 8) give "1:2(8=a,)", and no arguments give "1:2()".
    HRESULT Invoke(DISPID id, uint16_t flags, std::span<const Variant> args, Variant* result) override {
        std::string call = std::to_string(flags) + ":" + std::to_string(id) + "(";
        for (const Variant& a : args) {
            call += std::to_string(a.vt) + "=";
            if (a.vt == plat::com::VT_BSTR) {
                call += a.str;
            } else if (a.vt == plat::com::VT_I2 || a.vt == plat::com::VT_BOOL) {
                call += std::to_string(a.AsI2Bits());
            } else if (a.vt == plat::com::VT_DATE) {
                // The bits hold a double, printed with six decimals: 1.5 becomes "1.500000".
                call += std::to_string(std::bit_cast<double>(a.bits));
            } else {
                call += std::to_string(a.AsI4Bits());
            }
            call += ",";
        }
        calls->push_back(call + ")");
        if (result != nullptr) {
            *result = answer;
        }
        // A call set to fail is still logged and still fills the result.
        return failWith;
    }
    void Raise(DISPID id, std::vector<Variant> args) {
        events.Fire<plat::com::IDispatch>(
            [&](plat::com::IDispatch* sink) { return sink->Invoke(id, plat::com::DISPATCH_METHOD, args, nullptr); });
    }

    // Not owned; must be set before the first Invoke, which writes through it unchecked.
    std::vector<std::string>* calls = nullptr;
    Variant answer;
    HRESULT failWith = plat::com::S_OK;
    plat::com::ConnectionPoint events{*this, plat::com::IID_IDispatch};
    Points points{*this};
};

} // namespace testctl
