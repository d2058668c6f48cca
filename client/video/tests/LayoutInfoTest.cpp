#include "client/video/LayoutInfo.h"

#include <gtest/gtest.h>

#include <map>

namespace {

// The program's texts for the layout names, as the string table holds them.
std::string TestStrings(uint32_t id) {
    static const std::map<uint32_t, std::string> texts = {
        {416, "Single"},      {417, "Quad"},        {418, "6 Cameras"},   {419, "7 Cameras"},
        {420, "9 Cameras"},   {421, "10 Cameras"},  {279, "8 Cameras"},   {281, "16 Cameras"},
        {3122, "13 Cameras"}, {3123, "25 Cameras"}, {3124, "36 Cameras"}, {3125, "49 Cameras"},
        {3126, "64 Cameras"},
    };
    const auto it = texts.find(id);
    return it != texts.end() ? it->second : "?";
}

int32_t TwelveCameras() {
    return 12;
}

class LayoutInfoTest : public ::testing::Test {
protected:
    void SetUp() override {
        CLayoutInfo::SetStringSource(&TestStrings);
        CLayoutInfo::SetCameraCountSource(&TwelveCameras);
    }
    void TearDown() override {
        CLayoutInfo::SetStringSource(nullptr);
        CLayoutInfo::SetCameraCountSource(nullptr);
    }
    CLayoutInfo info;
};

} // namespace

// Catches a wrong count for a type: the order of types is not the order of sizes.
TEST_F(LayoutInfoTest, WindowCounts) {
    const int32_t expected[] = {12, 1, 4, 6, 8, 9, 7, 10, 13, 16, 25, 36, 49, 64, 20, 28, 40};
    for (int32_t type = 0; type <= 16; ++type) {
        EXPECT_EQ(info.GetWindowCount(type), expected[type]) << type;
    }
    EXPECT_EQ(info.GetWindowCount(17), 1);
    EXPECT_EQ(info.GetWindowCount(-1), 1);
    CLayoutInfo::SetCameraCountSource(nullptr);
    EXPECT_EQ(info.GetWindowCount(0), 0);
}

// Catches a wrong type for a camera count, including the counts that have no
// type of their own.
TEST_F(LayoutInfoTest, LayoutTypeForCount) {
    const struct {
        int32_t count, type;
    } cases[] = {{1, 1},   {4, 2},   {6, 3},   {7, 6},   {8, 5},   {9, 5},   {10, 7},  {13, 8},
                 {20, 14}, {24, 10}, {25, 10}, {28, 15}, {32, 11}, {36, 11}, {40, 16}, {44, 12},
                 {48, 12}, {49, 12}, {52, 13}, {56, 13}, {60, 13}, {64, 13}, {0, 9},   {65, 9},
                 {2, 9},   {12, 9},  {30, 9},  {50, 9},  {16, 9},  {-1, 9}};
    for (const auto& c : cases) {
        EXPECT_EQ(info.GetLayoutType(c.count), c.type) << c.count;
    }
}

// Catches a name taken from the wrong string: types 14 to 16 and unknown types
// are "Single".
TEST_F(LayoutInfoTest, Names) {
    const struct {
        int32_t type;
        const char* name;
    } cases[] = {{14, "Single"},     {15, "Single"},     {16, "Single"},    {0, "Single"},
                 {-1, "Single"},     {17, "Single"},     {1, "Single"},     {2, "Quad"},
                 {3, "6 Cameras"},   {4, "8 Cameras"},   {5, "9 Cameras"},  {6, "7 Cameras"},
                 {7, "10 Cameras"},  {8, "13 Cameras"},  {9, "16 Cameras"}, {10, "25 Cameras"},
                 {11, "36 Cameras"}, {12, "49 Cameras"}, {13, "64 Cameras"}};
    for (const auto& c : cases) {
        EXPECT_EQ(info.GetLayoutName(c.type), c.name) << c.type;
    }
}

// Catches count and type tables that disagree: type -> count -> type comes
// back, except type 4 (8 windows), which maps to type 5.
TEST_F(LayoutInfoTest, RoundTrip) {
    for (int32_t type = 1; type <= 16; ++type) {
        EXPECT_EQ(info.GetLayoutType(info.GetWindowCount(type)), type == 4 ? 5 : type) << type;
    }
}
