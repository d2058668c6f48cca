#pragma once

#include "platform/com/Unknown.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace plat::com {

using VARTYPE = uint16_t;
using VARIANT_BOOL = int16_t;
inline constexpr VARIANT_BOOL VARIANT_TRUE = -1;
inline constexpr VARIANT_BOOL VARIANT_FALSE = 0;

inline constexpr VARTYPE VT_EMPTY = 0;
inline constexpr VARTYPE VT_NULL = 1;
inline constexpr VARTYPE VT_I2 = 2;
inline constexpr VARTYPE VT_I4 = 3;
inline constexpr VARTYPE VT_R4 = 4;
inline constexpr VARTYPE VT_R8 = 5;
inline constexpr VARTYPE VT_CY = 6;
inline constexpr VARTYPE VT_DATE = 7;
inline constexpr VARTYPE VT_BSTR = 8;
inline constexpr VARTYPE VT_DISPATCH = 9;
inline constexpr VARTYPE VT_ERROR = 10;
inline constexpr VARTYPE VT_BOOL = 11;
inline constexpr VARTYPE VT_VARIANT = 12;
inline constexpr VARTYPE VT_UNKNOWN = 13;
inline constexpr VARTYPE VT_DECIMAL = 14;
inline constexpr VARTYPE VT_I1 = 16;
inline constexpr VARTYPE VT_UI1 = 17;
inline constexpr VARTYPE VT_UI2 = 18;
inline constexpr VARTYPE VT_UI4 = 19;
inline constexpr VARTYPE VT_I8 = 20;
inline constexpr VARTYPE VT_UI8 = 21;
inline constexpr VARTYPE VT_INT = 22;
inline constexpr VARTYPE VT_UINT = 23;
inline constexpr VARTYPE VT_VECTOR = 0x1000;
inline constexpr VARTYPE VT_ARRAY = 0x2000;
inline constexpr VARTYPE VT_BYREF = 0x4000;
inline constexpr VARTYPE VT_TYPEMASK = 0x0FFF;

class IDispatch;
struct SafeArray;

// A BSTR here is UTF-8 text; the empty text stands for the null string.
using Bstr = std::string;

// A VARIANT: a type word and one value. Fixed-size values keep their bytes in
// `bits` as they lie in the data field (little-endian, low bytes first).
// Copies are deep (arrays are copied, interfaces get a reference).
struct Variant {
    VARTYPE vt = VT_EMPTY;
    uint64_t bits = 0;
    Bstr str;
    ComPtr<IUnknown> object;
    std::unique_ptr<SafeArray> array;

    Variant() = default;
    Variant(const Variant& o);
    Variant(Variant&& o) noexcept = default;
    Variant& operator=(const Variant& o);
    Variant& operator=(Variant&& o) noexcept = default;
    ~Variant();

    static Variant I2(int16_t v) { return Fixed(VT_I2, static_cast<uint16_t>(v)); }
    static Variant I4(int32_t v) { return Fixed(VT_I4, static_cast<uint32_t>(v)); }
    static Variant UI1(uint8_t v) { return Fixed(VT_UI1, v); }
    static Variant R8(double v);
    static Variant Bool(bool v) {
        return Fixed(VT_BOOL, static_cast<uint16_t>(v ? VARIANT_TRUE : VARIANT_FALSE));
    }
    static Variant Error(HRESULT code) { return Fixed(VT_ERROR, static_cast<uint32_t>(code)); }
    static Variant Text(std::string_view text);
    static Variant Dispatch(IDispatch* p);
    static Variant Unknown(IUnknown* p);
    static Variant Array(std::unique_ptr<SafeArray> a, VARTYPE baseType);
    static Variant Fixed(VARTYPE vt, uint64_t bits) {
        Variant v;
        v.vt = vt;
        v.bits = bits;
        return v;
    }

    int32_t AsI4Bits() const { return static_cast<int32_t>(static_cast<uint32_t>(bits)); }
    int16_t AsI2Bits() const { return static_cast<int16_t>(static_cast<uint16_t>(bits)); }
    void Clear() { *this = Variant(); }
};

struct SafeArrayBound {
    uint32_t count = 0;
    int32_t lowerBound = 0;
};

// A safe array. Elements of fixed-size types lie in `data` (count * size bytes,
// little-endian); strings, variants and interfaces keep one entry per element.
struct SafeArray {
    VARTYPE vt = VT_EMPTY; // base type of the elements
    std::vector<SafeArrayBound> bounds;
    std::vector<uint8_t> data;
    std::vector<Bstr> strings;
    std::vector<Variant> variants;
    std::vector<ComPtr<IUnknown>> objects;

    uint32_t Count() const;
    // A one-dimensional array; nullptr when the type has no array form or the
    // memory cannot be had.
    static std::unique_ptr<SafeArray> Create(VARTYPE vt, int32_t lowerBound, uint32_t count);
};

// Bytes of one element of a fixed-size type in an array (nullopt for strings,
// variants, interfaces and types without an array form).
std::optional<uint32_t> FixedElementSize(VARTYPE baseType);

// VariantChangeType to VT_I4: integers and booleans by value, reals rounded to
// even, text parsed as a decimal number. DISP_E_TYPEMISMATCH or DISP_E_OVERFLOW.
HRESULT ChangeTypeToI4(const Variant& in, int32_t& out);

// UTF-8 <-> UTF-16; ill-formed input becomes U+FFFD.
std::u16string Utf8ToUtf16(std::string_view text);
std::string Utf16ToUtf8(std::u16string_view text);

} // namespace plat::com
