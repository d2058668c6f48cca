#pragma once

#include "platform/com/Variant.h"

#include <mutex>
#include <vector>

namespace plat::com {

inline constexpr IID IID_IEnumVARIANT{0x6b1c0e2a9f3d4c11, 0x8a0e000000000008};

class IEnumVARIANT : public IUnknown {
public:
    static constexpr IID kIID = IID_IEnumVARIANT;
    // Copies up to count items; S_FALSE when fewer were left.
    virtual HRESULT Next(uint32_t count, Variant* items, uint32_t* fetched) = 0;
    virtual HRESULT Skip(uint32_t count) = 0;
    virtual HRESULT Reset() = 0;
    virtual HRESULT Clone(IEnumVARIANT** copy) = 0;
};

// An enumerator over its own copies of the items (a snapshot).
class VariantEnumerator : public IEnumVARIANT {
public:
    explicit VariantEnumerator(std::vector<Variant> items, size_t position = 0)
        : items_(std::move(items)), position_(position) {}

    HRESULT Next(uint32_t count, Variant* items, uint32_t* fetched) override;
    HRESULT Skip(uint32_t count) override;
    HRESULT Reset() override;
    HRESULT Clone(IEnumVARIANT** copy) override;

protected:
    void* FindInterface(const IID& iid);

private:
    std::mutex lock_;
    std::vector<Variant> items_;
    size_t position_ = 0;
};

ComPtr<IEnumVARIANT> CreateVariantEnumerator(std::vector<Variant> items);

} // namespace plat::com
