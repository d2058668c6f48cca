#pragma once

#include "platform/com/ComResult.h"

#include <atomic>
#include <compare>
#include <cstdint>
#include <utility>

namespace plat::com {

// Interface and class identifiers. The values are our own; they only have to be
// distinct within the process.
struct Guid {
    uint64_t high = 0;
    uint64_t low = 0;
    friend constexpr bool operator==(const Guid&, const Guid&) = default;
};
using IID = Guid;
using CLSID = Guid;

inline constexpr IID IID_NULL{};
inline constexpr IID IID_IUnknown{0x6b1c0e2a9f3d4c11, 0x8a0e000000000001};

// The root of every interface: reference counting and query by interface id.
class IUnknown {
public:
    // On success *ppv holds a counted pointer to the asked interface.
    virtual HRESULT QueryInterface(const IID& iid, void** ppv) = 0;
    virtual uint32_t AddRef() = 0;
    virtual uint32_t Release() = 0;

protected:
    virtual ~IUnknown() = default;
};

// Counted pointer to an interface.
template <class T> class ComPtr {
public:
    ComPtr() noexcept = default;
    ComPtr(std::nullptr_t) noexcept {}
    // Takes an added reference of its own.
    ComPtr(T* p) noexcept : p_(p) {
        if (p_) {
            p_->AddRef();
        }
    }
    ComPtr(const ComPtr& o) noexcept : ComPtr(o.p_) {}
    ComPtr(ComPtr&& o) noexcept : p_(std::exchange(o.p_, nullptr)) {}
    template <class U> ComPtr(const ComPtr<U>& o) noexcept : ComPtr(static_cast<T*>(o.Get())) {}
    ~ComPtr() { Reset(); }
    ComPtr& operator=(ComPtr o) noexcept {
        std::swap(p_, o.p_);
        return *this;
    }

    // Adopts a reference that the caller already owns.
    static ComPtr Attach(T* p) noexcept {
        ComPtr r;
        r.p_ = p;
        return r;
    }
    // Hands the reference to the caller.
    T* Detach() noexcept { return std::exchange(p_, nullptr); }
    void Reset() noexcept {
        if (T* p = std::exchange(p_, nullptr)) {
            p->Release();
        }
    }
    T* Get() const noexcept { return p_; }
    T* operator->() const noexcept { return p_; }
    explicit operator bool() const noexcept { return p_ != nullptr; }
    // Out-parameter slot; releases what was held.
    T** ReleaseAndGetAddressOf() noexcept {
        Reset();
        return &p_;
    }
    void** AsOut() noexcept { return reinterpret_cast<void**>(ReleaseAndGetAddressOf()); }

    // Queries the held object for another interface.
    template <class U> HRESULT As(ComPtr<U>& out) const {
        if (!p_) {
            return E_POINTER;
        }
        return p_->QueryInterface(U::kIID, out.AsOut());
    }

private:
    T* p_ = nullptr;
};

// Implements IUnknown's counting for a class T that provides
// `void* FindInterface(const IID&)` (nullptr when not offered) and may provide
// `void FinalRelease()` (runs on the final Release before destruction, with the
// object still whole).
template <class T> class Object final : public T {
public:
    template <class... A> explicit Object(A&&... args) : T(std::forward<A>(args)...) {}

    HRESULT QueryInterface(const IID& iid, void** ppv) override {
        if (!ppv) {
            return E_POINTER;
        }
        *ppv = T::FindInterface(iid);
        if (!*ppv) {
            return E_NOINTERFACE;
        }
        AddRef();
        return S_OK;
    }
    uint32_t AddRef() override { return ++refs_; }
    uint32_t Release() override {
        const uint32_t left = --refs_;
        if (left == 0) {
            // Keep the object alive while its final release runs.
            refs_ = 1;
            if constexpr (requires(T & t) { t.FinalRelease(); }) {
                T::FinalRelease();
            }
            delete this;
        }
        return left;
    }

private:
    std::atomic<uint32_t> refs_{0};
};

// Creates an object with one reference held by the result.
template <class T, class... A> ComPtr<T> MakeObject(A&&... args) {
    return ComPtr<T>(new Object<T>(std::forward<A>(args)...));
}

} // namespace plat::com
