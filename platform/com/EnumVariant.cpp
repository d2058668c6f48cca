/*
 * Walks a private list of variants with a cursor that stays between zero and the list's size. The
 * lock guards the cursor, so each call moves it as one step.
 */
#include "platform/com/EnumVariant.h"

namespace plat::com {

void* VariantEnumerator::FindInterface(const IID& iid) {
    if (iid == IID_IUnknown || iid == IID_IEnumVARIANT) {
        return static_cast<IEnumVARIANT*>(this);
    }
    return nullptr;
}

HRESULT VariantEnumerator::Next(uint32_t count, Variant* items, uint32_t* fetched) {
    if (!items && count) {
        return E_POINTER;
    }
    std::lock_guard guard(lock_);
    uint32_t n = 0;
    while (n < count && position_ < items_.size()) {
        items[n++] = items_[position_++];
    }
    if (fetched) {
        *fetched = n;
    }
    // Asking for zero items succeeds, even with a null array.
    return n == count ? S_OK : S_FALSE;
}

HRESULT VariantEnumerator::Skip(uint32_t count) {
    std::lock_guard guard(lock_);
    const size_t left = items_.size() - position_;
    // Compares with what is left: with 5 items at position 3, Skip(4) stops at 5 and returns
    // S_FALSE.
    if (count > left) {
        position_ = items_.size();
        return S_FALSE;
    }
    position_ += count;
    return S_OK;
}

HRESULT VariantEnumerator::Reset() {
    std::lock_guard guard(lock_);
    position_ = 0;
    return S_OK;
}

HRESULT VariantEnumerator::Clone(IEnumVARIANT** copy) {
    if (!copy) {
        return E_POINTER;
    }
    // The clone starts at the current position and then moves independently; the caller owns its
    // reference.
    std::lock_guard guard(lock_);
    *copy = MakeObject<VariantEnumerator>(items_, position_).Detach();
    return S_OK;
}

ComPtr<IEnumVARIANT> CreateVariantEnumerator(std::vector<Variant> items) {
    return MakeObject<VariantEnumerator>(std::move(items));
}

} // namespace plat::com
