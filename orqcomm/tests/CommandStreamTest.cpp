/*
 * Pins down the byte form of a network command in both directions. The saving tests fill a
 * command, write it to a memory stream and compare the bytes or the refusal. The loading tests
 * build byte vectors by hand, sound or damaged, and check the result code and, in some, what the
 * command then holds. Both go through IPersistStreamInit by way of SaveBytes and LoadBytes, and
 * each table entry gets a new command so that nothing carries over between cases.
 */
#include "orqcomm/NetworkCommand.h"
#include "orqcomm/OrqErrors.h"

#include <gtest/gtest.h>

#include <functional>

using namespace orq;

namespace {

// Checks the result of Save against expected itself, so a test of a refusal can ignore the
// returned bytes.
std::vector<uint8_t> SaveBytes(IOrqNetworkCommand* command, HRESULT expected = S_OK) {
    ComPtr<IPersistStreamInit> persist;
    EXPECT_EQ(S_OK, command->QueryInterface(IID_IPersistStreamInit, persist.AsOut()));
    auto stream = CreateMemoryStream();
    EXPECT_EQ(expected, persist->Save(stream.Get(), true));
    return stream->TakeData();
}

// Hands back the result of Load unchecked, since many callers expect a failure. The bytes come by
// value and are moved into the stream, which leaves a caller's table untouched.
HRESULT LoadBytes(IOrqNetworkCommand* command, std::vector<uint8_t> bytes) {
    ComPtr<IPersistStreamInit> persist;
    command->QueryInterface(IID_IPersistStreamInit, persist.AsOut());
    auto stream = CreateMemoryStream(std::move(bytes));
    return persist->Load(stream.Get());
}

Variant I2Array(int32_t lowerBound, std::vector<int16_t> values) {
    auto a = SafeArray::Create(VT_I2, lowerBound, static_cast<uint32_t>(values.size()));
    for (size_t i = 0; i < values.size(); ++i) {
        // Elements lie in data as two bytes each, low byte first: 5 becomes 05 00 and -2 becomes
        // FE FF. The cast to unsigned keeps the shift below from working on a negative number.
        a->data[2 * i] = static_cast<uint8_t>(values[i]);
        a->data[2 * i + 1] = static_cast<uint8_t>(static_cast<uint16_t>(values[i]) >> 8);
    }
    return Variant::Array(std::move(a), VT_I2);
}

} // namespace

// Catches any drift from the byte form that peers rely on, value by value.
TEST(CommandStream, SavesTheDocumentedBytes) {
    struct Case {
        const char* what;
        std::function<void(IOrqNetworkCommand*)> fill;
        std::vector<uint8_t> bytes;
    };
    // The 11 bytes before the value, the same for each case that sets code 25 and the single
    // parameter 504. Such a case then lists only the bytes of its value.
    const std::vector<uint8_t> header25 = {0x01, 0x19, 0, 0, 0, 0x01, 0x00, 0xF8, 0x01, 0, 0};
    auto with = [&](std::vector<uint8_t> tail) {
        // Works on a copy, so the shared header stays as it is for the next case.
        auto b = header25;
        b.insert(b.end(), tail.begin(), tail.end());
        return b;
    };
    const std::vector<Case> cases = {
        {"new command", [](IOrqNetworkCommand*) {}, {0x01, 0, 0, 0, 0, 0, 0}},
        {"I4 7",
         [](IOrqNetworkCommand* c) {
             c->put_Code(25);
             c->put_Param(504, Variant::I4(7));
         },
         with({0x03, 0x00, 0x07, 0, 0, 0})},
        {"abc",
         [](IOrqNetworkCommand* c) {
             c->put_Code(25);
             c->put_Param(504, Variant::Text("abc"));
         },
         with({0x08, 0x00, 0x03, 0x00, 0x61, 0x00, 0x62, 0x00, 0x63, 0x00})},
        {"empty string travels as length 0",
         [](IOrqNetworkCommand* c) {
             c->put_Code(25);
             c->put_Param(504, Variant::Text(""));
         },
         with({0x08, 0x00, 0x00, 0x00})},
        {"units after an embedded NUL stay home",
         [](IOrqNetworkCommand* c) {
             c->put_Code(25);
             // The explicit length 3 keeps the NUL and the b in the string; without it the
             // constructor would stop at the NUL and the case would test a plain "a".
             c->put_Param(504, Variant::Text(std::string("a\0b", 3)));
         },
         with({0x08, 0x00, 0x01, 0x00, 0x61, 0x00})},
        {"I2 array lower bound 1",
         [](IOrqNetworkCommand* c) {
             c->put_Code(25);
             c->put_Param(504, I2Array(1, {5, 6}));
         },
         with({0x02, 0x20, 0x02, 0, 0, 0, 0x01, 0, 0, 0, 0x05, 0x00, 0x06, 0x00})},
        {"negative code and EMPTY",
         [](IOrqNetworkCommand* c) { c->put_Code(-2); },
         {0x01, 0xFE, 0xFF, 0xFF, 0xFF, 0, 0}},
    };
    for (const auto& c : cases) {
        // Names the case in a failure message, as the cases share the same expectations.
        SCOPED_TRACE(c.what);
        auto command = CreateNetworkCommand();
        c.fill(command.Get());
        EXPECT_EQ(c.bytes, SaveBytes(command.Get()));
        ComPtr<IPersistStreamInit> persist;
        command->QueryInterface(IID_IPersistStreamInit, persist.AsOut());
        uint64_t size = 0;
        // A size may be refused, but one that is given must match exactly and not just be an upper
        // limit: 7 for the new command, 17 for the I4 case (11 bytes of header and 6 of value).
        if (Succeeded(persist->GetSizeMax(&size))) {
            EXPECT_EQ(c.bytes.size(), size);
        }
    }
}

// Catches values the format cannot carry being written instead of refused.
TEST(CommandStream, RefusesUnsupportedValues) {
    auto twoDims = SafeArray::Create(VT_I4, 0, 2);
    // Create takes a single bound; a second entry makes the array two-dimensional.
    twoDims->bounds.push_back({1, 0});
    struct Case {
        const char* what;
        Variant value;
    };
    std::vector<Case> cases;
    cases.push_back({"2-D array", Variant::Array(std::move(twoDims), VT_I4)});
    cases.push_back({"dispatch", Variant::Dispatch(CreateNetworkCommand().Get())});
    cases.push_back({"decimal", Variant::Fixed(VT_DECIMAL, 0)});
    cases.push_back({"byref", Variant::Fixed(VT_I4 | VT_BYREF, 0)});
    cases.push_back({"error", Variant::Error(E_FAIL)});
    cases.push_back({"single variant", Variant::Fixed(VT_VARIANT, 0)});
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto command = CreateNetworkCommand();
        // The refusal is expected from Save, so the result of put_Param is not looked at.
        command->put_Param(1, c.value);
        SaveBytes(command.Get(), ORQ_E_UNSUPPORTEDTYPE);
    }
}

// Catches variant arrays that lose elements, or a size promised for them.
TEST(CommandStream, VariantArrayRoundTripsAndHasNoSizeInAdvance) {
    // The negative lower bound must survive the trip as a signed number. Elements of a variant
    // array go into variants, not into the raw data bytes that I2Array fills.
    auto a = SafeArray::Create(VT_VARIANT, -3, 2);
    // Text beyond ASCII has to come back as the same bytes, although strings travel as 16-bit
    // units.
    a->variants[0] = Variant::Text("x\xC3\xA9");
    a->variants[1] = Variant::I4(-5);
    auto command = CreateNetworkCommand();
    command->put_Code(7);
    command->put_Param(9, Variant::Array(std::move(a), VT_VARIANT));
    ComPtr<IPersistStreamInit> persist;
    command->QueryInterface(IID_IPersistStreamInit, persist.AsOut());
    uint64_t size = 0;
    // Only the size is refused: the same command is saved successfully below.
    EXPECT_EQ(ORQ_E_SIZEUNKNOWN, persist->GetSizeMax(&size));

    auto copy = CreateNetworkCommand();
    ASSERT_EQ(S_OK, LoadBytes(copy.Get(), SaveBytes(command.Get())));
    Variant v;
    copy->get_Param(9, &v);
    // Fatal on a mismatch, because the lines below reach through v.array.
    ASSERT_EQ(VT_ARRAY | VT_VARIANT, v.vt);
    EXPECT_EQ(-3, v.array->bounds[0].lowerBound);
    EXPECT_EQ("x\xC3\xA9", v.array->variants[0].str);
    EXPECT_EQ(-5, v.array->variants[1].AsI4Bits());
}

// Catches a reader that trusts what it is handed: bad tags, short streams,
// impossible counts and runaway nesting must fail without reading past the end.
TEST(CommandStream, LoadRefusesBadStreams) {
    std::vector<uint8_t> deep;
    for (int i = 0; i < 100; ++i) {
        // An array of one variant, whose element is the next level: 100 rounds give 100 nested
        // arrays in 1000 bytes.
        const std::vector<uint8_t> level = {0x0C, 0x20, 1, 0, 0, 0, 0, 0, 0, 0};
        deep.insert(deep.end(), level.begin(), level.end());
    }
    // Puts a sound header with one parameter in front, so that the value alone decides the result.
    auto withParam = [](std::vector<uint8_t> value) {
        std::vector<uint8_t> b = {0x01, 0x05, 0, 0, 0, 0x01, 0x00, 0x02, 0, 0, 0};
        b.insert(b.end(), value.begin(), value.end());
        return b;
    };
    struct Case {
        const char* what;
        std::vector<uint8_t> bytes;
        HRESULT expected;
    };
    // Two kinds of failure are kept apart: a stream that breaks the form is corrupt, while a type
    // the format does not carry is unsupported. In the overlong string the length 0xFFFF promises
    // 65535 units, or 131070 bytes, and only two bytes follow.
    const std::vector<Case> cases = {
        {"bad tag", {0x02, 0x05, 0, 0, 0, 0, 0}, ORQ_E_CORRUPTSTREAM},
        {"empty", {}, ORQ_E_CORRUPTSTREAM},
        {"short header", {0x01, 0x05, 0}, ORQ_E_CORRUPTSTREAM},
        {"missing parameter", {0x01, 0x05, 0, 0, 0, 0x01, 0x00}, ORQ_E_CORRUPTSTREAM},
        {"short I4", withParam({0x03, 0x00, 0x01}), ORQ_E_CORRUPTSTREAM},
        {"string longer than the stream", withParam({0x08, 0x00, 0xFF, 0xFF, 0x41, 0x00}),
         ORQ_E_CORRUPTSTREAM},
        {"count times size overflows", withParam({0x05, 0x20, 0xFF, 0xFF, 0xFF, 0xFF, 0, 0, 0, 0}),
         ORQ_E_CORRUPTSTREAM},
        {"huge string array", withParam({0x08, 0x20, 0xFF, 0xFF, 0xFF, 0x7F, 0, 0, 0, 0}),
         ORQ_E_CORRUPTSTREAM},
        {"refused single type", withParam({0x09, 0x00}), ORQ_E_UNSUPPORTEDTYPE},
        {"refused array type", withParam({0x0D, 0x20, 0, 0, 0, 0, 0, 0, 0, 0}), ORQ_E_UNSUPPORTEDTYPE},
        {"byref flag", withParam({0x03, 0x40, 1, 0, 0, 0}), ORQ_E_UNSUPPORTEDTYPE},
        {"nesting too deep", withParam(deep), ORQ_E_CORRUPTSTREAM},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto command = CreateNetworkCommand();
        EXPECT_EQ(c.expected, LoadBytes(command.Get(), c.bytes));
    }
    // A failed load must also leave the command as if new: neither the code 3 set here nor
    // anything from the stream may remain.
    auto command = CreateNetworkCommand();
    command->put_Code(3);
    ASSERT_EQ(ORQ_E_CORRUPTSTREAM, LoadBytes(command.Get(), {0x02, 0x05, 0, 0, 0, 0, 0}));
    // Starting at -1 shows that the getters really wrote the 0 expected below.
    int32_t code = -1;
    int32_t count = -1;
    command->get_Code(&code);
    command->get_ParamCount(&count);
    EXPECT_EQ(0, code);
    EXPECT_EQ(0, count);
}

// Catches a repeated parameter code keeping the first value.
TEST(CommandStream, RepeatedCodeKeepsTheSecondValue) {
    auto command = CreateNetworkCommand();
    // Two parameters share code 4, with the value 1 and then 2. The repeat is no error, and the
    // later value wins.
    ASSERT_EQ(S_OK,
              LoadBytes(command.Get(), {0x01, 0, 0, 0,    0, 0x02, 0x00, 0x04, 0,    0, 0, 0x03, 0x00, 1,
                                        0,    0, 0, 0x04, 0, 0,    0,    0x03, 0x00, 2, 0, 0,    0}));
    Variant v;
    command->get_Param(4, &v);
    EXPECT_EQ(2, v.AsI4Bits());
}

namespace {

// A command with one parameter: an array of `count` elements of `elementVt`,
// each element encoded as `element` (for VT_VARIANT a complete encoded value).
std::vector<uint8_t> ArrayCommand(VARTYPE elementVt, uint32_t count, const std::vector<uint8_t>& element) {
    // The same 11 bytes as header25 in the saving test: code 25 and one parameter 504.
    std::vector<uint8_t> bytes = {1, 25, 0, 0, 0, 1, 0, 0xF8, 0x01, 0, 0};
    // For VT_I2 this is 0x2002, pushed low byte first as 02 20.
    const uint16_t vt = static_cast<uint16_t>(VT_ARRAY | elementVt);
    bytes.push_back(static_cast<uint8_t>(vt));
    bytes.push_back(static_cast<uint8_t>(vt >> 8));
    for (int i = 0; i < 4; ++i) {
        // Little-endian as well: a count of 1000 (0x3E8) becomes E8 03 00 00.
        bytes.push_back(static_cast<uint8_t>(count >> (8 * i)));
    }
    bytes.insert(bytes.end(), {0, 0, 0, 0}); // lower bound
    // The stream is 21 bytes plus count times the element's size, so a million two-byte elements
    // make about 2 MB.
    for (uint32_t i = 0; i < count; ++i) {
        bytes.insert(bytes.end(), element.begin(), element.end());
    }
    return bytes;
}

} // namespace

// Catches a decode whose memory grows far beyond its stream: two-byte empty
// variants or empty strings become elements many times their size, so a frame
// under the size cap could take gigabytes; commands of ordinary shape still load.
TEST(CommandStream, DecodingStaysWithinAFewTimesTheStream) {
    // The I2 case has the same count and stream length as the two refused ones and must still
    // load. What decides is therefore the memory the decoded elements need, not how many there are
    // or how long the stream is.
    const struct {
        const char* what;
        VARTYPE vt;
        uint32_t count;
        std::vector<uint8_t> element;
        HRESULT expected;
    } cases[] = {
        {"a million empty variants", VT_VARIANT, 1u << 20, {0, 0}, E_OUTOFMEMORY},
        {"a million empty strings", VT_BSTR, 1u << 20, {0, 0}, E_OUTOFMEMORY},
        {"a thousand I4 variants", VT_VARIANT, 1000, {3, 0, 7, 0, 0, 0}, S_OK},
        {"a thousand short strings", VT_BSTR, 1000, {2, 0, 'o', 0, 'k', 0}, S_OK},
        {"a million I2 values", VT_I2, 1u << 20, {5, 0}, S_OK},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto command = CreateNetworkCommand();
        EXPECT_EQ(c.expected, LoadBytes(command.Get(), ArrayCommand(c.vt, c.count, c.element)));
    }
}
