// The PTZ channel peer's reading of command objects, checked against bytes
// written out by hand from the command object's stream format: tag 1, i32
// code, u16 parameter count, then u32 parameter code, u16 type, value.
#include "tools/testhost/PtzChannelPeer.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;

Bytes Join(std::initializer_list<Bytes> parts) {
    Bytes out;
    for (const Bytes& p : parts) {
        out.insert(out.end(), p.begin(), p.end());
    }
    return out;
}

} // namespace

// Catches a peer that misreads a field's width or order, takes a malformed
// command for a good one (a desk test would then pass on bytes no host
// reads), or garbles text beyond ASCII.
TEST(PtzChannelPeer, DecodesCommandObjectsAndRefusesMalformedOnes) {
    const Bytes header = {0x01, 0x19, 0x00, 0x00, 0x00, 0x03, 0x00};    // code 25, three parameters
    const Bytes ptz = {0xF8, 0x01, 0x00, 0x00, 0x03, 0x00, 0x07, 0x00, 0x00, 0x00}; // 504 = I4 7
    const Bytes camera = {0xF9, 0x01, 0x00, 0x00, 0x03, 0x00, 0xFE, 0xFF, 0xFF, 0xFF}; // 505 = I4 -2
    // 506 = BSTR "é😀" (U+00E9, then U+1F600 as a surrogate pair)
    const Bytes text = {0xFA, 0x01, 0x00, 0x00, 0x08, 0x00, 0x03, 0x00, 0xE9, 0x00, 0x3D, 0xD8, 0x00, 0xDE};
    const Bytes skipped = {0x01, 0x00, 0x00, 0x00, 0x05, 0x00, 1, 2, 3, 4, 5, 6, 7, 8}; // 1 = R8, skipped
    struct Case {
        const char* what;
        Bytes bytes;
        std::optional<std::string> expected; // "code ptz camera text", nullopt: refused
    };
    const Case cases[] = {
        {"the three PTZ parameters", Join({header, ptz, camera, text}), "25 7 -2 \xC3\xA9\xF0\x9F\x98\x80"},
        {"only 504",
         Join({{0x01, 0x19, 0x00, 0x00, 0x00, 0x01, 0x00}, ptz}), "25 7 none none"},
        {"a fixed-size parameter of another type is stepped over",
         Join({{0x01, 0x19, 0x00, 0x00, 0x00, 0x02, 0x00}, skipped, ptz}), "25 7 none none"},
        {"an empty text", Join({{0x01, 0x19, 0x00, 0x00, 0x00, 0x01, 0x00}, {0xFA, 0x01, 0, 0, 0x08, 0, 0, 0}}),
         "25 none none "},
        {"tag 2", Join({{0x02, 0x19, 0x00, 0x00, 0x00, 0x01, 0x00}, ptz}), std::nullopt},
        {"ends inside a value", Join({header, ptz, camera, Bytes(text.begin(), text.end() - 1)}), std::nullopt},
        {"a byte left over", Join({header, ptz, camera, text, {0x00}}), std::nullopt},
        {"an array", Join({{0x01, 0x19, 0, 0, 0, 0x01, 0}, {0xF8, 0x01, 0, 0, 0x03, 0x20, 1, 0, 0, 0, 0, 0, 0, 0}}),
         std::nullopt},
        {"a refused type (DISPATCH)", Join({{0x01, 0x19, 0, 0, 0, 0x01, 0}, {0xF8, 0x01, 0, 0, 0x09, 0}}),
         std::nullopt},
        {"nothing", {}, std::nullopt},
    };
    for (const Case& c : cases) {
        const std::optional<testhost::ChannelCommand> got = testhost::DecodeChannelCommand(c.bytes);
        std::optional<std::string> shown;
        if (got) {
            const auto number = [](const std::optional<int32_t>& v) { return v ? std::to_string(*v) : "none"; };
            shown = std::to_string(got->code) + " " + number(got->ptzCode) + " " + number(got->hostCamera) + " " +
                    got->text.value_or("none");
        }
        EXPECT_EQ(shown, c.expected) << c.what;
    }
}
