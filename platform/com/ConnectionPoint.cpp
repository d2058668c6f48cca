/*
 * Keeps the list of sinks that an object notifies, and hands out cookies for them. A cookie is the
 * sink's slot index plus one, so slots are emptied and reused but not erased, which would shift
 * the other cookies. The lock covers only the list; sinks are queried and released outside it,
 * because their code may call back into this point.
 */
#include "platform/com/ConnectionPoint.h"

namespace plat::com {

HRESULT ConnectionPoint::QueryInterface(const IID& iid, void** ppv) {
    if (!ppv) {
        return E_POINTER;
    }
    if (iid == IID_IUnknown || iid == IID_IConnectionPoint) {
        *ppv = static_cast<IConnectionPoint*>(this);
        // Counts on the owner, which the caller's reference therefore keeps alive.
        AddRef();
        return S_OK;
    }
    *ppv = nullptr;
    return E_NOINTERFACE;
}

HRESULT ConnectionPoint::GetConnectionInterface(IID* iid) {
    if (!iid) {
        return E_POINTER;
    }
    *iid = iid_;
    return S_OK;
}

HRESULT ConnectionPoint::Advise(IUnknown* sink, uint32_t* cookie) {
    if (!sink || !cookie) {
        return E_POINTER;
    }
    *cookie = 0;
    void* p = nullptr;
    if (Failed(sink->QueryInterface(iid_, &p)) || !p) {
        return CONNECT_E_CANNOTCONNECT;
    }
    // QueryInterface already added the reference, so it is adopted without another. Being declared
    // before the guard, an entry refused at the limit is released after unlocking.
    Entry entry{ComPtr<IUnknown>::Attach(static_cast<IUnknown*>(p)), CurrentApartment()};
    std::lock_guard guard(lock_);
    for (size_t i = 0; i < sinks_.size(); ++i) {
        if (!sinks_[i].sink) {
            sinks_[i] = std::move(entry);
            *cookie = static_cast<uint32_t>(i + 1);
            return S_OK;
        }
    }
    if (sinks_.size() >= 0xFFFFFFFEu) {
        return CONNECT_E_ADVISELIMIT;
    }
    sinks_.push_back(std::move(entry));
    *cookie = static_cast<uint32_t>(sinks_.size());
    return S_OK;
}

HRESULT ConnectionPoint::Unadvise(uint32_t cookie) {
    Entry gone;
    {
        std::lock_guard guard(lock_);
        if (cookie == 0 || cookie > sinks_.size() || !sinks_[cookie - 1].sink) {
            return CONNECT_E_NOCONNECTION;
        }
        gone = std::move(sinks_[cookie - 1]);
        sinks_[cookie - 1] = Entry{};
    }
    return S_OK; // the sink is released outside the lock
}

size_t ConnectionPoint::SinkCount() const {
    std::lock_guard guard(lock_);
    size_t n = 0;
    for (const auto& e : sinks_) {
        n += e.sink ? 1 : 0;
    }
    return n;
}

void ConnectionPoint::Clear() {
    std::vector<Entry> gone;
    {
        std::lock_guard guard(lock_);
        gone.swap(sinks_);
    }
}

// The copies hold their own references, so Fire can call sinks without the lock and a sink may
// unadvise itself meanwhile.
std::vector<ConnectionPoint::Entry> ConnectionPoint::Snapshot() const {
    std::vector<Entry> out;
    std::lock_guard guard(lock_);
    for (const auto& e : sinks_) {
        if (e.sink) {
            out.push_back(e);
        }
    }
    return out;
}

} // namespace plat::com
