#include "nodara/types/Guid.h"

#include <gtest/gtest.h>

#include <array>
#include <set>
#include <string>

using namespace nodaralib;

// Catches a text form that does not read back, or groups not stored least significant byte first.
TEST(GuidTest, TextFormsReadBackToTheSameValue) {
    const std::string canonical = "00112233-4455-6677-8899-aabbccddeeff";
    const char* forms[] = {
        "00112233-4455-6677-8899-AABBCCDDEEFF",
        "00112233-4455-6677-8899-aabbccddeeff",
        "00112233445566778899aabbccddeeff",
        " 0011 2233-4455-6677-8899-AABB CCDD EEFF ",
    };
    for (const char* form : forms) {
        EXPECT_EQ(Guid(form).ToString(), canonical) << form;
    }
    const Guid g(forms[0]);
    const std::array<uint8_t, 16> expected = {0x33, 0x22, 0x11, 0x00, 0x55, 0x44, 0x77, 0x66,
                                              0x88, 0x99, 0xAA, 0xBB, 0xCC, 0xDD, 0xEE, 0xFF};
    EXPECT_TRUE(std::equal(expected.begin(), expected.end(), g.ToByteArray()));
    uint8_t out[18] = {};
    g.WriteToByteArray(out, 2);
    EXPECT_EQ(Guid(out, 2), g);
}

// Catches short or braced texts leaving undefined bytes instead of zeros.
TEST(GuidTest, IncompleteTextsFillWithZeros) {
    EXPECT_EQ(Guid::Empty.ToString(), "00000000-0000-0000-0000-000000000000");
    EXPECT_EQ(Guid(static_cast<const char*>(nullptr)), Guid::Empty);
    EXPECT_EQ(Guid(static_cast<const uint8_t*>(nullptr), 0), Guid::Empty);
    EXPECT_EQ(Guid("{00112233-4455-6677-8899-aabbccddeeff}"), Guid::Empty);
    EXPECT_EQ(Guid("01020304").ToString(), "01020304-0000-0000-0000-000000000000");
    EXPECT_EQ(Guid("0102zz04").ToString(), "01020000-0000-0000-0000-000000000000");
}

// Catches ordering by text instead of by the bytes in memory order.
TEST(GuidTest, OrderingFollowsMemoryBytes) {
    // The text of a is smaller, but its first memory byte (0x02) is larger than b's (0x01).
    const Guid a("00000002-0000-0000-0000-000000000000");
    const Guid b("01000001-0000-0000-0000-000000000000");
    EXPECT_LT(a.ToString(), b.ToString());
    EXPECT_GT(a, b);
    EXPECT_TRUE(b < a);
    EXPECT_FALSE(a.Equals(b));
    EXPECT_LT(Guid::Empty, a);
}

// Catches random Guids that repeat or come out empty.
TEST(GuidTest, RandomValuesDiffer) {
    std::set<std::string> seen;
    for (int i = 0; i < 1000; ++i) {
        const Guid g;
        EXPECT_NE(g, Guid::Empty);
        seen.insert(g.ToString());
    }
    EXPECT_EQ(seen.size(), 1000u);
    Guid g = Guid::NewGuid();
    const Guid before = g;
    g.regenerate();
    EXPECT_NE(g, before);
    g.set0();
    EXPECT_EQ(g, Guid::Empty);
    UInt128 raw;
    raw.bytes[15] = 7;
    g = raw;
    EXPECT_EQ(g.ToByteArray()[15], 7);
}
