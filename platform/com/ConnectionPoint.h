#pragma once

#include "platform/com/Apartment.h"
#include "platform/com/Unknown.h"

#include <memory>
#include <mutex>
#include <vector>

namespace plat::com {

inline constexpr IID IID_IConnectionPoint{0x6b1c0e2a9f3d4c11, 0x8a0e000000000005};
inline constexpr IID IID_IConnectionPointContainer{0x6b1c0e2a9f3d4c11, 0x8a0e000000000006};
inline constexpr IID IID_IPropertyNotifySink{0x6b1c0e2a9f3d4c11, 0x8a0e000000000007};

class IConnectionPoint : public IUnknown {
public:
    static constexpr IID kIID = IID_IConnectionPoint;
    virtual HRESULT GetConnectionInterface(IID* iid) = 0;
    // Queries sink for the point's interface (CONNECT_E_CANNOTCONNECT).
    virtual HRESULT Advise(IUnknown* sink, uint32_t* cookie) = 0;
    // CONNECT_E_NOCONNECTION for a cookie that is not advised.
    virtual HRESULT Unadvise(uint32_t cookie) = 0;
};

class IConnectionPointContainer : public IUnknown {
public:
    static constexpr IID kIID = IID_IConnectionPointContainer;
    virtual HRESULT FindConnectionPoint(const IID& iid, IConnectionPoint** point) = 0;
};

// One connection point, embedded in the object that fires it (its references
// are the owner's). Sinks are kept in advise order; freed slots are reused.
// A sink advised from a thread with an apartment is called on that thread (the
// firing thread waits), others directly.
class ConnectionPoint final : public IConnectionPoint {
public:
    ConnectionPoint(IUnknown& owner, const IID& iid) : owner_(owner), iid_(iid) {}
    ConnectionPoint(const ConnectionPoint&) = delete;
    ConnectionPoint& operator=(const ConnectionPoint&) = delete;

    HRESULT QueryInterface(const IID& iid, void** ppv) override;
    uint32_t AddRef() override { return owner_.AddRef(); }
    uint32_t Release() override { return owner_.Release(); }
    HRESULT GetConnectionInterface(IID* iid) override;
    HRESULT Advise(IUnknown* sink, uint32_t* cookie) override;
    HRESULT Unadvise(uint32_t cookie) override;

    const IID& Iid() const { return iid_; }
    size_t SinkCount() const;
    // Releases every sink (the owner's destruction).
    void Clear();

    // Calls call(sink) for each sink in order; stops at the first failure.
    template <class I, class F> void Fire(F&& call) {
        for (const auto& entry : Snapshot()) {
            HRESULT hr = E_FAIL;
            I* sink = static_cast<I*>(entry.sink.Get());
            if (entry.apartment && !entry.apartment->IsCurrentThread()) {
                if (!entry.apartment->SendAndWait([&] { hr = call(sink); })) {
                    hr = E_UNEXPECTED;
                }
            } else {
                hr = call(sink);
            }
            if (Failed(hr)) {
                break;
            }
        }
    }

private:
    struct Entry {
        ComPtr<IUnknown> sink; // already the point's interface
        std::shared_ptr<Apartment> apartment;
    };
    std::vector<Entry> Snapshot() const;

    IUnknown& owner_;
    IID iid_;
    mutable std::mutex lock_;
    std::vector<Entry> sinks_;
};

} // namespace plat::com
