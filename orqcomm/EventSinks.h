#pragma once

#include "orqcomm/OrqInterfaces.h"

#include <span>
#include <utility>

namespace orq {

// The three connection points every event source of this library offers:
// property notifications, its custom event interface and its dispatch event
// interface. Embedded in the owner; their references are the owner's.
class EventSinks {
public:
    EventSinks(IUnknown& owner, const IID& customIid, const IID& dispatchIid)
        : property_(owner, IID_IPropertyNotifySink), custom_(owner, customIid),
          dispatch_(owner, dispatchIid) {}

    // Releases every sink (the owner's destruction).
    void Clear() {
        property_.Clear();
        custom_.Clear();
        dispatch_.Clear();
    }

    // The owner's IConnectionPointContainer::FindConnectionPoint.
    HRESULT Find(const IID& iid, IConnectionPoint** point) {
        if (!point) {
            return E_POINTER;
        }
        *point = nullptr;
        for (ConnectionPoint* cp : {&property_, &custom_, &dispatch_}) {
            if (cp->Iid() == iid) {
                cp->AddRef();
                *point = cp;
                return S_OK;
            }
        }
        return CONNECT_E_NOCONNECTION;
    }

    template <class I, class F> void FireCustom(F&& call) { custom_.Fire<I>(std::forward<F>(call)); }

    // Invokes method `id` with `args` on every dispatch sink.
    void FireDispatch(DISPID id, std::span<const Variant> args = {}) {
        dispatch_.Fire<IDispatch>(
            [&](IDispatch* s) { return s->Invoke(id, DISPATCH_METHOD, args, nullptr); });
    }

private:
    ConnectionPoint property_;
    ConnectionPoint custom_;
    ConnectionPoint dispatch_;
};

} // namespace orq
