#pragma once

#include "orqcomm/OrqInterfaces.h"

#include <span>
#include <utility>

namespace orq {

// The three connection points every event source of this library offers:
// property notifications, its custom event interface and its dispatch event
// interface. Embedded in the owner; their references are the owner's.
// Every sink call is marked on the thread that runs it, so that the owner can
// tell that it is being released from inside one of its own events.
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

    template <class I, class F> void FireCustom(F&& call) {
        custom_.Fire<I>([&](I* sink) {
            InEvent scope(this);
            return call(sink);
        });
    }

    // Invokes method `id` with `args` on every dispatch sink.
    void FireDispatch(DISPID id, std::span<const Variant> args = {}) {
        dispatch_.Fire<IDispatch>([&](IDispatch* s) {
            InEvent scope(this);
            return s->Invoke(id, DISPATCH_METHOD, args, nullptr);
        });
    }

    // True on a thread that is inside a sink call of these sinks.
    bool InEventOnThisThread() const { return firing_ == this; }

private:
    // Marks the calling thread as inside an event of these sinks (nested
    // events restore the outer mark).
    class InEvent {
    public:
        explicit InEvent(const EventSinks* sinks) : outer_(firing_) { firing_ = sinks; }
        ~InEvent() { firing_ = outer_; }
        InEvent(const InEvent&) = delete;
        InEvent& operator=(const InEvent&) = delete;

    private:
        const EventSinks* outer_;
    };
    static inline thread_local const EventSinks* firing_ = nullptr;

    ConnectionPoint property_;
    ConnectionPoint custom_;
    ConnectionPoint dispatch_;
};

} // namespace orq
