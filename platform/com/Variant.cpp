/*
 * Builds and copies variants, sizes their arrays, converts values to 32-bit integers and
 * translates text between UTF-8 and UTF-16. A variant's type tag tells which of its fields counts:
 * numbers sit as raw bits in one 64-bit field, while text, objects and arrays have their own. The
 * integer conversion reads those bits back according to the tag and reports a misfit by its result
 * code, leaving the output untouched.
 */
#include "platform/com/Variant.h"

#include "platform/com/Dispatch.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <new>

namespace plat::com {

// The array is cloned, so changing an element in one copy does not show in the other.
Variant::Variant(const Variant& o)
    : vt(o.vt), bits(o.bits), str(o.str), object(o.object),
      array(o.array ? std::make_unique<SafeArray>(*o.array) : nullptr) {}

Variant& Variant::operator=(const Variant& o) {
    if (this != &o) {
        // Copying first leaves this variant unchanged if the copy throws, and lets it be assigned
        // an element of its own array.
        Variant copy(o);
        *this = std::move(copy);
    }
    return *this;
}

Variant::~Variant() = default;

Variant Variant::R8(double v) {
    uint64_t b = 0;
    // Stores the double's bit pattern, not its rounded value; ChangeTypeToI4 copies it back the
    // same way.
    std::memcpy(&b, &v, sizeof b);
    return Fixed(VT_R8, b);
}

Variant Variant::Text(std::string_view text) {
    Variant v;
    v.vt = VT_BSTR;
    v.str = std::string(text);
    return v;
}

Variant Variant::Dispatch(IDispatch* p) {
    Variant v;
    v.vt = VT_DISPATCH;
    v.object = p;
    return v;
}

Variant Variant::Unknown(IUnknown* p) {
    Variant v;
    v.vt = VT_UNKNOWN;
    v.object = p;
    return v;
}

Variant Variant::Array(std::unique_ptr<SafeArray> a, VARTYPE baseType) {
    Variant v;
    // The array flag is part of the tag, so ChangeTypeToI4 matches no scalar case and returns
    // DISP_E_TYPEMISMATCH.
    v.vt = static_cast<VARTYPE>(VT_ARRAY | baseType);
    v.array = std::move(a);
    return v;
}

uint32_t SafeArray::Count() const {
    // Starts the product at one; dimensions of 3 and 4 give 12, and an array without dimensions
    // has no elements.
    uint64_t n = bounds.empty() ? 0 : 1;
    for (const auto& b : bounds) {
        n *= b.count;
    }
    return static_cast<uint32_t>(n);
}

// An empty result means the elements are not plain bytes, or that the type is not supported;
// Create tells these apart.
std::optional<uint32_t> FixedElementSize(VARTYPE baseType) {
    switch (baseType) {
    case VT_I1:
    case VT_UI1:
        return 1;
    case VT_I2:
    case VT_UI2:
    case VT_BOOL:
        return 2;
    case VT_I4:
    case VT_UI4:
    case VT_R4:
    case VT_INT:
    case VT_UINT:
    case VT_ERROR:
        return 4;
    case VT_R8:
    case VT_CY:
    case VT_DATE:
    case VT_I8:
    case VT_UI8:
        return 8;
    default:
        return std::nullopt;
    }
}

// Sizes just the one store that fits the type: three VT_I4 elements become 12 zero bytes in data,
// three VT_BSTR elements become three empty strings. An unsupported type or a failed allocation
// gives nullptr.
std::unique_ptr<SafeArray> SafeArray::Create(VARTYPE vt, int32_t lowerBound, uint32_t count) {
    try {
        auto a = std::make_unique<SafeArray>();
        a->vt = vt;
        a->bounds.push_back({count, lowerBound});
        if (auto size = FixedElementSize(vt)) {
            a->data.assign(static_cast<size_t>(count) * *size, 0);
        } else if (vt == VT_BSTR) {
            a->strings.resize(count);
        } else if (vt == VT_VARIANT) {
            a->variants.resize(count);
        } else if (vt == VT_DISPATCH || vt == VT_UNKNOWN) {
            a->objects.resize(count);
        } else {
            return nullptr;
        }
        return a;
    } catch (const std::bad_alloc&) {
        return nullptr;
    } catch (const std::length_error&) {
        return nullptr;
    }
}

namespace {

HRESULT FromInt64(int64_t v, int32_t& out) {
    if (v < std::numeric_limits<int32_t>::min() || v > std::numeric_limits<int32_t>::max()) {
        return DISP_E_OVERFLOW;
    }
    out = static_cast<int32_t>(v);
    return S_OK;
}

HRESULT FromDouble(double d, int32_t& out) {
    // NaN fails both range comparisons below and would reach the cast, which is undefined for it.
    if (std::isnan(d)) {
        return DISP_E_OVERFLOW;
    }
    // Rounding comes before the range check: 2.5 gives 2, 3.5 gives 4, and 2147483647.5 rounds up
    // to 2147483648 and overflows.
    const double r = std::nearbyint(d); // the default rounding mode rounds half to even
    if (r < -2147483648.0 || r > 2147483647.0) {
        return DISP_E_OVERFLOW;
    }
    out = static_cast<int32_t>(r);
    return S_OK;
}

} // namespace

HRESULT ChangeTypeToI4(const Variant& in, int32_t& out) {
    const uint64_t b = in.bits;
    switch (in.vt) {
    case VT_EMPTY:
        out = 0;
        return S_OK;
    case VT_I1:
        out = static_cast<int8_t>(b);
        return S_OK;
    case VT_UI1:
        out = static_cast<uint8_t>(b);
        return S_OK;
    case VT_I2:
    case VT_BOOL:
        // Sign-extends the low 16 bits, so a VT_BOOL stored as 0xFFFF becomes -1.
        out = static_cast<int16_t>(static_cast<uint16_t>(b));
        return S_OK;
    case VT_UI2:
        out = static_cast<uint16_t>(b);
        return S_OK;
    case VT_I4:
    case VT_INT:
        out = static_cast<int32_t>(static_cast<uint32_t>(b));
        return S_OK;
    case VT_UI4:
    case VT_UINT:
        // Widened as unsigned, so 0xFFFFFFFF is 4294967295 and overflows instead of turning into
        // -1.
        return FromInt64(static_cast<uint32_t>(b), out);
    case VT_I8:
        return FromInt64(static_cast<int64_t>(b), out);
    case VT_UI8:
        // Compared unsigned, because a cast to int64_t would make the largest values negative and
        // let them pass.
        if (b > static_cast<uint64_t>(std::numeric_limits<int32_t>::max())) {
            return DISP_E_OVERFLOW;
        }
        out = static_cast<int32_t>(b);
        return S_OK;
    case VT_R4: {
        float f = 0;
        const auto u = static_cast<uint32_t>(b);
        std::memcpy(&f, &u, sizeof f);
        return FromDouble(f, out);
    }
    case VT_R8:
    case VT_DATE: {
        double d = 0;
        std::memcpy(&d, &b, sizeof d);
        return FromDouble(d, out);
    }
    case VT_CY:
        // Currency is an integer scaled by 10000: 25000 is 2.5 and rounds to 2.
        return FromDouble(static_cast<double>(static_cast<int64_t>(b)) / 10000.0, out);
    case VT_BSTR: {
        // Leading and trailing blanks are allowed, nothing else around the number.
        std::string_view s = in.str;
        while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) {
            s.remove_prefix(1);
        }
        while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) {
            s.remove_suffix(1);
        }
        if (s.empty()) {
            return DISP_E_TYPEMISMATCH;
        }
        // strtod needs a terminating zero, which a view does not promise.
        const std::string text(s);
        char* end = nullptr;
        // strtod does not clear errno, so an old ERANGE would be mistaken for its own.
        errno = 0;
        const double d = std::strtod(text.c_str(), &end);
        // The letters rule out hex numbers, "inf" and "nan", which strtod would accept. " 12.5 "
        // gives 12, "0x10" is a type mismatch, and "1e999" becomes infinite with ERANGE and
        // reports overflow.
        if (end != text.c_str() + text.size() || std::isinf(d) ||
            text.find_first_of("xXpPnN") != std::string::npos) {
            return errno == ERANGE ? DISP_E_OVERFLOW : DISP_E_TYPEMISMATCH;
        }
        return FromDouble(d, out);
    }
    default:
        return DISP_E_TYPEMISMATCH;
    }
}

// Malformed input does not fail: the offending byte becomes U+FFFD and decoding resumes at the
// next byte, so E2 41 yields U+FFFD and "A".
std::u16string Utf8ToUtf16(std::string_view text) {
    std::u16string out;
    out.reserve(text.size());
    size_t i = 0;
    const auto n = text.size();
    auto byte = [&](size_t k) { return static_cast<uint8_t>(text[k]); };
    while (i < n) {
        const uint8_t c = byte(i);
        uint32_t cp = 0xFFFD;
        size_t len = 1;
        if (c < 0x80) {
            cp = c;
        } else if ((c & 0xE0) == 0xC0 && c >= 0xC2) {
            len = 2;
        } else if ((c & 0xF0) == 0xE0) {
            len = 3;
        } else if ((c & 0xF8) == 0xF0 && c <= 0xF4) {
            len = 4;
        }
        if (len > 1) {
            bool ok = i + len <= n;
            // Keeps the lead byte's payload bits. For E2 82 AC that is 2, and the two trailing
            // bytes extend it to 0x82 and then 0x20AC.
            uint32_t v = c & (0xFF >> (len + 1));
            for (size_t k = 1; ok && k < len; ++k) {
                const uint8_t cc = byte(i + k);
                ok = (cc & 0xC0) == 0x80;
                v = (v << 6) | (cc & 0x3F);
            }
            // Smallest code point for each length; anything below it is an overlong form and is
            // rejected, as are surrogates.
            const uint32_t minimum[] = {0, 0, 0x80, 0x800, 0x10000};
            if (ok && v >= minimum[len] && v <= 0x10FFFF && !(v >= 0xD800 && v <= 0xDFFF)) {
                cp = v;
            } else {
                len = 1;
            }
        }
        if (cp >= 0x10000) {
            // Splits the 20 bits left after the subtraction into a pair: U+1F600 leaves 0xF600,
            // giving D83D and DE00.
            cp -= 0x10000;
            out.push_back(static_cast<char16_t>(0xD800 + (cp >> 10)));
            out.push_back(static_cast<char16_t>(0xDC00 + (cp & 0x3FF)));
        } else {
            out.push_back(static_cast<char16_t>(cp));
        }
        i += len;
    }
    return out;
}

std::string Utf16ToUtf8(std::u16string_view text) {
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        uint32_t cp = text[i];
        if (cp >= 0xD800 && cp <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 &&
            text[i + 1] <= 0xDFFF) {
            // Reverses that split: D83D DE00 gives 0x1F600. The extra step of i consumes the low
            // half.
            cp = 0x10000 + ((cp - 0xD800) << 10) + (text[i + 1] - 0xDC00);
            ++i;
        } else if (cp >= 0xD800 && cp <= 0xDFFF) {
            // A surrogate without its partner has no UTF-8 form, so it is replaced.
            cp = 0xFFFD;
        }
        if (cp < 0x80) {
            out.push_back(static_cast<char>(cp));
        } else if (cp < 0x800) {
            // Six bits go into each trailing byte and the rest into the lead byte: U+00E9 becomes
            // C3 A9.
            out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
            out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
        } else if (cp < 0x10000) {
            out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
            out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
        } else {
            out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
            out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
        }
    }
    return out;
}

} // namespace plat::com
