#pragma once

#include "platform/com/Variant.h"
#include "platform/text/AsciiCase.h"

#include <span>
#include <string_view>

namespace plat::com {

using DISPID = int32_t;
inline constexpr DISPID DISPID_VALUE = 0;
inline constexpr DISPID DISPID_NEWENUM = -4;

inline constexpr uint16_t DISPATCH_METHOD = 0x1;
inline constexpr uint16_t DISPATCH_PROPERTYGET = 0x2;
inline constexpr uint16_t DISPATCH_PROPERTYPUT = 0x4;

inline constexpr IID IID_IDispatch{0x6b1c0e2a9f3d4c11, 0x8a0e000000000002};

// Late-bound calls by member id and by name. Unlike the original, the
// arguments are passed in their natural order (first argument first).
class IDispatch : public IUnknown {
public:
    static constexpr IID kIID = IID_IDispatch;
    // Names are matched without regard to case; DISP_E_UNKNOWNNAME otherwise.
    virtual HRESULT GetIDsOfNames(std::string_view name, DISPID* id) = 0;
    virtual HRESULT Invoke(DISPID id, uint16_t flags, std::span<const Variant> args, Variant* result) = 0;
};

// One member of a dispatch table for class T. A property has get and/or put; a
// method has call. Lambdas without captures fit the slots.
template <class T> struct DispMember {
    DISPID id;
    std::string_view name;
    HRESULT (*get)(T& self, Variant* result) = nullptr;
    HRESULT (*put)(T& self, const Variant& value) = nullptr;
    HRESULT (*call)(T& self, std::span<const Variant> args, Variant* result) = nullptr;
};

// Member names match without ASCII case, as callers spell them freely.
inline bool NamesEqualNoCase(std::string_view a, std::string_view b) {
    return EqualsNoCase(a, b);
}

template <class T>
HRESULT DispatchGetId(std::span<const DispMember<T>> table, std::string_view name, DISPID* id) {
    if (!id) {
        return E_POINTER;
    }
    for (const auto& m : table) {
        if (NamesEqualNoCase(m.name, name)) {
            *id = m.id;
            return S_OK;
        }
    }
    return DISP_E_UNKNOWNNAME;
}

template <class T>
HRESULT DispatchInvoke(std::span<const DispMember<T>> table, T& self, DISPID id, uint16_t flags,
                       std::span<const Variant> args, Variant* result) {
    for (const auto& m : table) {
        if (m.id != id) {
            continue;
        }
        Variant scratch;
        Variant* out = result ? result : &scratch;
        if ((flags & DISPATCH_PROPERTYPUT) && m.put) {
            if (args.size() != 1) {
                return DISP_E_BADPARAMCOUNT;
            }
            return m.put(self, args[0]);
        }
        if ((flags & DISPATCH_PROPERTYGET) && m.get && args.empty()) {
            return m.get(self, out);
        }
        if ((flags & (DISPATCH_METHOD | DISPATCH_PROPERTYGET)) && m.call) {
            return m.call(self, args, out);
        }
        if ((flags & DISPATCH_METHOD) && m.get && args.empty()) {
            return m.get(self, out);
        }
        return DISP_E_MEMBERNOTFOUND;
    }
    return DISP_E_MEMBERNOTFOUND;
}

} // namespace plat::com
