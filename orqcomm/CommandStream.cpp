/*
 * Converts a command, that is a code and a map of typed parameters, to and from a little-endian
 * byte form. SaveCommand writes a 7-byte header and then, for each parameter, its 32-bit code, a
 * type word and the data; LoadCommand reads the same layout, so a change to one side needs the
 * same change in the other and in CommandSizeMax. InfoOf is the table that all three share. While
 * reading, the lengths of strings and arrays are checked against the bytes left and a memory
 * budget before space is taken for them. The first failure ends the work and may leave partial
 * output.
 */
#include "orqcomm/CommandStream.h"

#include "orqcomm/OrqErrors.h"
#include "platform/bytes/LittleEndian.h"

#include <array>
#include <limits>
#include <optional>

namespace orq {

namespace {

constexpr uint8_t kTag = 1;
constexpr uint32_t kMaxStringUnits = 0xFFFF;

enum class Kind { Fixed, String, Variant, Refused };

// size is the number of bytes one value takes on the wire. It has a meaning only for Fixed;
// strings and variants carry their own length or type in the data.
struct TypeInfo {
    Kind kind;
    uint32_t size;
};

// VT_EMPTY and VT_NULL are Fixed with size 0, so the type word is the whole value. VT_VARIANT has
// an entry, but the reader and the writer accept it only as the element type of an array.
TypeInfo InfoOf(VARTYPE base) {
    switch (base) {
    case VT_EMPTY:
    case VT_NULL:
        return {Kind::Fixed, 0};
    case VT_I1:
    case VT_UI1:
        return {Kind::Fixed, 1};
    case VT_I2:
    case VT_UI2:
    case VT_BOOL:
        return {Kind::Fixed, 2};
    case VT_I4:
    case VT_R4:
    case VT_UI4:
    case VT_INT:
    case VT_UINT:
        return {Kind::Fixed, 4};
    case VT_R8:
    case VT_CY:
    case VT_DATE:
    case VT_I8:
    case VT_UI8:
        return {Kind::Fixed, 8};
    case VT_BSTR:
        return {Kind::String, 0};
    case VT_VARIANT:
        return {Kind::Variant, 0};
    default:
        return {Kind::Refused, 0};
    }
}

// Only a plain type or VT_ARRAY alone are valid forms.
bool ValidFlags(VARTYPE vt) {
    const VARTYPE flags = vt & ~VT_TYPEMASK;
    return flags == 0 || flags == VT_ARRAY;
}

// ---- writing -------------------------------------------------------------

class Writer {
public:
    explicit Writer(IStream* s) : s_(s) {}
    HRESULT Bytes(const void* data, size_t n) {
        if (n > std::numeric_limits<uint32_t>::max()) {
            return E_FAIL;
        }
        uint32_t written = 0;
        const HRESULT hr = s_->Write(data, static_cast<uint32_t>(n), &written);
        if (Failed(hr)) {
            return hr;
        }
        return written == n ? S_OK : E_FAIL;
    }
    template <size_t N> HRESULT Le(uint64_t v) { return Le(v, N); }
    // The low `n` bytes of v, little-endian (n up to 8).
    HRESULT Le(uint64_t v, size_t n) {
        // The low byte is stored first, so the first n bytes are the low ones: 0x0102 with n 2
        // goes out as 02 01. With n 0, as for VT_EMPTY, no value bytes follow.
        std::array<uint8_t, 8> b{};
        plat::StoreU64(b.data(), v);
        return Bytes(b.data(), n);
    }

private:
    IStream* s_;
};

std::u16string StringUnits(const Bstr& text) {
    // Units after an embedded NUL do not travel.
    return Utf8ToUtf16(std::string_view(text).substr(0, text.find('\0')));
}

HRESULT WriteString(Writer& w, const Bstr& text) {
    const std::u16string units = StringUnits(text);
    if (units.size() > kMaxStringUnits) {
        return E_INVALIDARG; // no representation in the format
    }
    // Two bytes for the count, then two for each unit: "ab" becomes 02 00 61 00 62 00, and an
    // empty string is just 00 00.
    std::vector<uint8_t> bytes(2 + units.size() * 2);
    plat::StoreU16(bytes.data(), static_cast<uint16_t>(units.size()));
    for (size_t i = 0; i < units.size(); ++i) {
        plat::StoreU16(bytes.data() + 2 + 2 * i, static_cast<uint16_t>(units[i]));
    }
    return w.Bytes(bytes.data(), bytes.size());
}

// Writes the type word, then the data. An array puts a 32-bit element count and a 32-bit lower
// bound before its elements. Elements of a VT_VARIANT array pass through this function again and
// carry a type word each; other elements rely on the array's.
HRESULT WriteValue(Writer& w, const Variant& v) {
    if (!ValidFlags(v.vt)) {
        return ORQ_E_UNSUPPORTEDTYPE;
    }
    const VARTYPE base = v.vt & VT_TYPEMASK;
    const TypeInfo info = InfoOf(base);
    if (!(v.vt & VT_ARRAY)) {
        if (info.kind == Kind::Fixed) {
            if (HRESULT hr = w.Le<2>(v.vt); Failed(hr)) {
                return hr;
            }
            return w.Le(v.bits, info.size);
        }
        if (info.kind == Kind::String) {
            if (HRESULT hr = w.Le<2>(v.vt); Failed(hr)) {
                return hr;
            }
            return WriteString(w, v.str);
        }
        return ORQ_E_UNSUPPORTEDTYPE;
    }
    const SafeArray* a = v.array.get();
    if (!a || a->bounds.size() != 1) {
        return ORQ_E_UNSUPPORTEDTYPE;
    }
    HRESULT hr = w.Le<2>(v.vt);
    if (Succeeded(hr)) {
        hr = w.Le<4>(a->bounds[0].count);
    }
    if (Succeeded(hr)) {
        hr = w.Le<4>(static_cast<uint32_t>(a->bounds[0].lowerBound));
    }
    if (Failed(hr)) {
        return hr;
    }
    const uint32_t count = a->bounds[0].count;
    switch (info.kind) {
    case Kind::Fixed:
        // The reader works out the length of the data from count alone, so a buffer of another
        // size would shift everything after it: 3 VT_I4 elements need exactly 12 bytes.
        if (a->data.size() != static_cast<uint64_t>(count) * info.size) {
            return ORQ_E_UNSUPPORTEDTYPE;
        }
        return w.Bytes(a->data.data(), a->data.size());
    case Kind::String:
        if (a->strings.size() != count) {
            return ORQ_E_UNSUPPORTEDTYPE;
        }
        for (const auto& s : a->strings) {
            if (HRESULT e = WriteString(w, s); Failed(e)) {
                return e;
            }
        }
        return S_OK;
    case Kind::Variant:
        if (a->variants.size() != count) {
            return ORQ_E_UNSUPPORTEDTYPE;
        }
        for (const auto& item : a->variants) {
            if (HRESULT e = WriteValue(w, item); Failed(e)) {
                return e;
            }
        }
        return S_OK;
    case Kind::Refused:
        break;
    }
    return ORQ_E_UNSUPPORTEDTYPE;
}

// ---- reading -------------------------------------------------------------

// What a command may cost in memory while it is decoded: a few times its
// stream size, never more than kMaxDecodedBytes. Small elements on the wire
// (a two-byte empty variant) are far larger in memory, so the stream size
// alone does not bound what a peer can make us allocate.
constexpr uint64_t kDecodeFactor = 4;
// The floor for short commands, for which four times their size would be too little: a stream of
// 100 bytes gets 1 MiB and one of 2 MiB gets 8 MiB, while from 16 MiB up the cap applies.
constexpr uint64_t kMinDecodeBudget = 1u << 20;
constexpr uint64_t kMaxDecodedBytes = 64u << 20;

// Keeps two separate limits: left_, the bytes the stream still holds, and budget_, the memory the
// decode may still take. Nothing is paid back into budget_, not even for temporary buffers, so it
// bounds the sum of what is charged and not the peak.
class Reader {
public:
    Reader(IStream* s, uint64_t left)
        : s_(s), left_(left),
          budget_(std::min(kMaxDecodedBytes, std::max(kMinDecodeBudget, left * kDecodeFactor))) {}
    // Counts bytes of memory the decode is about to take; false past the budget.
    bool Charge(uint64_t bytes) {
        if (bytes > budget_) {
            budget_ = 0;
            return false;
        }
        budget_ -= bytes;
        return true;
    }
    uint64_t Left() const { return left_; }
    HRESULT Bytes(void* data, uint32_t n) {
        uint32_t got = 0;
        const HRESULT hr = s_->Read(data, n, &got);
        if (Failed(hr)) {
            return hr;
        }
        // Clamped because left_ starts at 0 when BytesLeft could not measure the stream; a plain
        // subtraction would then wrap to a huge value.
        left_ -= std::min<uint64_t>(left_, got);
        return got == n ? S_OK : ORQ_E_CORRUPTSTREAM;
    }
    template <size_t N> HRESULT Le(uint64_t& v) { return Le(v, N); }
    // `n` little-endian bytes (n up to 8) into v.
    HRESULT Le(uint64_t& v, uint32_t n) {
        // Zeroed first, so the bytes beyond n read as 0: a VT_I2 of -1 yields 0xFFFF and is not
        // sign-extended.
        std::array<uint8_t, 8> b{};
        if (HRESULT hr = Bytes(b.data(), n); Failed(hr)) {
            return hr;
        }
        v = plat::LoadU64(b.data());
        return S_OK;
    }
    // An allocation of this many bytes fits into what the stream still holds.
    bool Fits(uint64_t bytes) const { return bytes <= left_; }

private:
    IStream* s_;
    uint64_t left_;
    uint64_t budget_;
};

HRESULT ReadString(Reader& r, Bstr& out) {
    uint64_t units = 0;
    if (HRESULT hr = r.Le<2>(units); Failed(hr)) {
        return hr;
    }
    out.clear();
    if (units == 0) {
        return S_OK;
    }
    // Ten units need 20 bytes in the stream here, and the charge below takes 70 from the budget: 2
    // + 2 + 3 for each unit.
    if (!r.Fits(units * 2)) {
        return ORQ_E_CORRUPTSTREAM;
    }
    // The wire bytes, the UTF-16 copy and the UTF-8 text (up to 3 bytes a unit).
    if (!r.Charge(units * 7)) {
        return E_OUTOFMEMORY;
    }
    std::vector<uint8_t> bytes(units * 2);
    if (HRESULT hr = r.Bytes(bytes.data(), static_cast<uint32_t>(bytes.size())); Failed(hr)) {
        return hr;
    }
    std::u16string text(units, u'\0');
    for (size_t i = 0; i < units; ++i) {
        text[i] = static_cast<char16_t>(plat::LoadU16(bytes.data() + 2 * i));
    }
    out = Utf16ToUtf8(text);
    return S_OK;
}

HRESULT ReadValue(Reader& r, Variant& out, int depth) {
    // Nested variant arrays recurse, so this limit bounds the stack a stream can use up. A
    // parameter's own value is at depth 0.
    if (depth > kMaxVariantNesting) {
        return ORQ_E_CORRUPTSTREAM;
    }
    uint64_t vtWord = 0;
    if (HRESULT hr = r.Le<2>(vtWord); Failed(hr)) {
        return hr;
    }
    const auto vt = static_cast<VARTYPE>(vtWord);
    if (!ValidFlags(vt)) {
        return ORQ_E_UNSUPPORTEDTYPE;
    }
    const VARTYPE base = vt & VT_TYPEMASK;
    const TypeInfo info = InfoOf(base);
    out = Variant();
    if (!(vt & VT_ARRAY)) {
        if (info.kind == Kind::String) {
            out.vt = VT_BSTR;
            return ReadString(r, out.str);
        }
        if (info.kind != Kind::Fixed) {
            return ORQ_E_UNSUPPORTEDTYPE;
        }
        uint64_t bits = 0;
        if (HRESULT hr = r.Le(bits, info.size); Failed(hr)) {
            return hr;
        }
        out.vt = vt;
        out.bits = bits;
        return S_OK;
    }
    uint64_t count = 0;
    uint64_t lower = 0;
    HRESULT hr = r.Le<4>(count);
    if (Succeeded(hr)) {
        hr = r.Le<4>(lower);
    }
    if (Failed(hr)) {
        return hr;
    }
    if (info.kind == Kind::Refused) {
        return ORQ_E_UNSUPPORTEDTYPE;
    }
    // Every element takes at least this many bytes of the stream.
    const uint64_t minimumElement = info.kind == Kind::Fixed ? info.size : 2;
    // count is below 2^32 and an element takes at most 8 bytes, so the 64-bit product cannot wrap.
    // A string or variant takes at least the 2 bytes of its length or type word: 1000 strings need
    // 2000 bytes left.
    const uint64_t bytes = count * minimumElement;
    if (bytes > std::numeric_limits<uint32_t>::max() || !r.Fits(bytes)) {
        return ORQ_E_CORRUPTSTREAM;
    }
    // One element's place in memory, before what it holds itself.
    const uint64_t elementBytes = info.kind == Kind::Fixed    ? info.size
                                  : info.kind == Kind::String ? sizeof(Bstr)
                                                              : sizeof(Variant);
    if (!r.Charge(sizeof(SafeArray) + count * elementBytes)) {
        return E_OUTOFMEMORY;
    }
    // The double cast keeps the bits of the lower bound, so 0xFFFFFFFF comes back as -1.
    auto a = SafeArray::Create(base, static_cast<int32_t>(static_cast<uint32_t>(lower)),
                               static_cast<uint32_t>(count));
    if (!a) {
        return E_OUTOFMEMORY;
    }
    if (info.kind == Kind::Fixed) {
        if (HRESULT e = r.Bytes(a->data.data(), static_cast<uint32_t>(a->data.size())); Failed(e)) {
            return e;
        }
    } else if (info.kind == Kind::String) {
        for (auto& s : a->strings) {
            if (HRESULT e = ReadString(r, s); Failed(e)) {
                return e;
            }
        }
    } else {
        for (auto& item : a->variants) {
            if (HRESULT e = ReadValue(r, item, depth + 1); Failed(e)) {
                return e;
            }
        }
    }
    out = Variant::Array(std::move(a), base);
    return S_OK;
}

// Measures by seeking to the end and back, which leaves the position as it was. If a seek fails
// the answer is 0, and Fits then refuses strings and arrays whose data takes any bytes.
uint64_t BytesLeft(IStream* s) {
    uint64_t here = 0;
    uint64_t end = 0;
    if (Failed(s->Seek(0, SeekOrigin::Current, &here)) || Failed(s->Seek(0, SeekOrigin::End, &end)) ||
        Failed(s->Seek(static_cast<int64_t>(here), SeekOrigin::Begin, nullptr)) || end < here) {
        return 0;
    }
    return end - here;
}

// The size of what follows the type word. An array's 8 bytes are its count and lower bound, so 5
// VT_I4 elements give 8 + 20 = 28. Arrays of strings or variants have no size here, although
// WriteValue can write them.
std::optional<uint64_t> ValueSize(const Variant& v) {
    if (!ValidFlags(v.vt)) {
        return std::nullopt;
    }
    const TypeInfo info = InfoOf(v.vt & VT_TYPEMASK);
    if (!(v.vt & VT_ARRAY)) {
        if (info.kind == Kind::Fixed) {
            return info.size;
        }
        if (info.kind == Kind::String) {
            return 2 + 2 * StringUnits(v.str).size();
        }
        return std::nullopt;
    }
    if (info.kind != Kind::Fixed || !v.array || v.array->bounds.size() != 1) {
        return std::nullopt;
    }
    return 8 + static_cast<uint64_t>(v.array->bounds[0].count) * info.size;
}

} // namespace

HRESULT SaveCommand(IStream* stream, int32_t code, const ParamMap& params) {
    if (!stream) {
        return E_INVALIDARG;
    }
    if (params.size() > 0xFFFF) {
        return E_FAIL;
    }
    Writer w(stream);
    // The tag at offset 0, the code at 1 and the parameter count at 5. The count has 16 bits,
    // hence the limit above.
    std::array<uint8_t, 7> header{kTag};
    plat::StoreU32(header.data() + 1, static_cast<uint32_t>(code));
    plat::StoreU16(header.data() + 5, static_cast<uint16_t>(params.size()));
    if (HRESULT hr = w.Bytes(header.data(), header.size()); Failed(hr)) {
        return hr;
    }
    for (const auto& [paramCode, value] : params) {
        if (HRESULT hr = w.Le<4>(static_cast<uint32_t>(paramCode)); Failed(hr)) {
            return hr;
        }
        if (HRESULT hr = WriteValue(w, value); Failed(hr)) {
            return hr;
        }
    }
    return S_OK;
}

// params is not cleared: entries are added to what it holds, and for a repeated code the last
// value stays. After a failure code and params may already be changed, so their content counts
// only on success. Bytes behind the last parameter are left unread.
HRESULT LoadCommand(IStream* stream, int32_t& code, ParamMap& params) {
    if (!stream) {
        return E_INVALIDARG;
    }
    Reader r(stream, BytesLeft(stream));
    uint64_t tag = 0;
    uint64_t rawCode = 0;
    uint64_t count = 0;
    HRESULT hr = r.Le<1>(tag);
    if (Succeeded(hr) && tag != kTag) {
        hr = ORQ_E_CORRUPTSTREAM;
    }
    if (Succeeded(hr)) {
        hr = r.Le<4>(rawCode);
    }
    if (Failed(hr)) {
        return hr;
    }
    code = static_cast<int32_t>(static_cast<uint32_t>(rawCode));
    if (Failed(hr = r.Le<2>(count))) {
        return hr;
    }
    for (uint64_t i = 0; i < count; ++i) {
        uint64_t paramCode = 0;
        if (Failed(hr = r.Le<4>(paramCode))) {
            return hr;
        }
        // The parameter's own entry in the map.
        if (!r.Charge(sizeof(Variant) + 4 * sizeof(void*))) {
            return E_OUTOFMEMORY;
        }
        Variant value;
        if (Failed(hr = ReadValue(r, value, 0))) {
            return hr;
        }
        try {
            params[static_cast<int32_t>(static_cast<uint32_t>(paramCode))] = std::move(value);
        } catch (const std::bad_alloc&) {
            return E_OUTOFMEMORY;
        }
    }
    return S_OK;
}

HRESULT CommandSizeMax(const ParamMap& params, uint64_t* size) {
    if (!size) {
        return E_POINTER;
    }
    // The header's 7 bytes; each parameter then adds 4 for its code, 2 for its type word and its
    // data. A single VT_I4 gives 7 + 4 + 2 + 4 = 17.
    uint64_t total = 7;
    for (const auto& [paramCode, value] : params) {
        (void)paramCode;
        const auto body = ValueSize(value);
        if (!body) {
            return ORQ_E_SIZEUNKNOWN;
        }
        total += 4 + 2 + *body;
    }
    *size = total;
    return S_OK;
}

} // namespace orq
