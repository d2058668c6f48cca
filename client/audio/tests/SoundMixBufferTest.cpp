#include "client/audio/SoundMixBuffer.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// What the buffer holds, seen through a mix into silence.
std::vector<uint8_t> Held(CSoundMixBuffer& mix) {
    std::vector<uint8_t> block(CSoundMixBuffer::kSize, 0x80);
    mix.MixInto(block.data(), static_cast<int>(block.size()));
    return block;
}

} // namespace

// Catches a wrong silence offset or a missing clamp in the 8-bit mix, and a mix that happens twice.
TEST(SoundMixBufferTest, MixIdentitiesAndClampsOnce) {
    struct Case {
        uint8_t block;
        uint8_t held;
        uint8_t mixed;
    };
    const Case cases[] = {
        {0x00, 0x80, 0x00}, {0x37, 0x80, 0x37}, {0xFF, 0x80, 0xFF}, {0xFF, 0xFF, 0xFF},
        {0x00, 0x00, 0x00}, {0x90, 0x70, 0x80}, {0xF0, 0xA0, 0xFF}, {0x10, 0x60, 0x00},
    };
    for (const Case& c : cases) {
        CSoundMixBuffer mix;
        std::vector<uint8_t> held(8000, c.held);
        mix.Set(held.data(), 8000);
        std::vector<uint8_t> block(8000, c.block);
        mix.MixInto(block.data(), 8000);
        EXPECT_EQ(block, std::vector<uint8_t>(8000, c.mixed)) << int(c.block) << " + " << int(c.held);
        mix.MixInto(block.data(), 8000);
        EXPECT_EQ(block, std::vector<uint8_t>(8000, c.mixed)) << "mixed a second time";
        EXPECT_FALSE(mix.IsValid());
    }
}

// Catches slots that do not add up to a valid second, a block running past the end instead of starting
// again at slot 0, and a block longer than the buffer being stored.
TEST(SoundMixBufferTest, AppendFillsSlotsAndWraps) {
    CSoundMixBuffer mix;
    for (uint8_t v = 1; v <= 4; ++v) {
        EXPECT_FALSE(mix.IsValid());
        std::vector<uint8_t> block(2000, static_cast<uint8_t>(0x80 + v));
        mix.Append(block.data(), 2000);
    }
    ASSERT_TRUE(mix.IsValid());
    std::vector<uint8_t> held = Held(mix);
    EXPECT_EQ(held[0], 0x81);
    EXPECT_EQ(held[2000], 0x82);
    EXPECT_EQ(held[7999], 0x84);

    // Three of 3000: the third would end at 9000, so it goes to slot 0 and the next slot is 1.
    for (uint8_t v : {0xA0, 0xB0, 0xC0}) {
        std::vector<uint8_t> block(3000, v);
        mix.Append(block.data(), 3000);
    }
    EXPECT_FALSE(mix.IsValid());
    std::vector<uint8_t> closing(4000, 0xD0); // slot 1 of 4000 ends at 8000 exactly
    mix.Append(closing.data(), 4000);
    ASSERT_TRUE(mix.IsValid());
    held = Held(mix);
    EXPECT_EQ(held[0], 0xC0);
    EXPECT_EQ(held[2999], 0xC0);
    EXPECT_EQ(held[3000], 0xB0);
    EXPECT_EQ(held[4000], 0xD0);

    std::vector<uint8_t> tooLong(9000, 0xEE);
    mix.Append(tooLong.data(), 9000);
    mix.Set(tooLong.data(), 9000); // cut to the buffer
    EXPECT_EQ(Held(mix), std::vector<uint8_t>(8000, 0xEE));
}
