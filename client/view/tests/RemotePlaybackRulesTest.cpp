#include "client/video/FullScreenGrid.h"
#include "client/video/LayoutInfo.h"
#include "client/view/RemotePlaybackRules.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// Catches a transport that forgets the doubling, overflows it, sends a
// negative speed for rewind or keeps doubling across Play.
TEST(RemoteTransport, SpeedSequenceAndCap) {
    rplay::CTransport transport;
    struct Step {
        int button;
        rplay::ModeCommand sent;
    };
    const std::vector<Step> steps = {
        {rplay::kFastForwardId, {2, 2}}, {rplay::kFastForwardId, {2, 4}}, {rplay::kFastForwardId, {2, 8}},
        {rplay::kFastRewindId, {3, 2}},  {rplay::kFastRewindId, {3, 4}},  {rplay::kPlayId, {1, 1}},
        {rplay::kFastRewindId, {3, 2}},  {rplay::kStopId, {0, 1}},        {rplay::kFastForwardId, {2, 2}},
    };
    for (size_t i = 0; i < steps.size(); ++i) {
        EXPECT_EQ(transport.Press(steps[i].button), steps[i].sent) << "step " << i;
    }
    for (int i = 0; i < 20; ++i) {
        transport.Press(rplay::kFastForwardId);
    }
    EXPECT_EQ(transport.GetSpeed(), rplay::kMaxSpeed);
    for (int i = 0; i < 20; ++i) {
        transport.Press(rplay::kFastRewindId);
    }
    EXPECT_EQ(transport.GetSpeed(), -rplay::kMaxSpeed);
    EXPECT_FALSE(transport.Press(32782).has_value());
}

// Catches a mode mapped to the wrong check mark (or a bad mode checking one).
TEST(RemoteTransport, HostModeChecksItsButton) {
    EXPECT_EQ(rplay::CheckedButtonOfMode(0), rplay::kStopId);
    EXPECT_EQ(rplay::CheckedButtonOfMode(1), rplay::kPlayId);
    EXPECT_EQ(rplay::CheckedButtonOfMode(2), rplay::kFastForwardId);
    EXPECT_EQ(rplay::CheckedButtonOfMode(3), rplay::kFastRewindId);
    EXPECT_EQ(rplay::CheckedButtonOfMode(9), 0);
}

// Catches names kept longer than 30 characters, cut inside a character, or
// keeping a broken UTF-8 tail the session's byte cut left.
TEST(RemoteNames, CutToThirtyCharactersOnBoundaries) {
    struct Case {
        std::string in;
        std::string out;
    };
    const std::string forty(40, 'a');
    const std::string umlauts = [] {
        std::string s;
        for (int i = 0; i < 35; ++i) {
            s += "\xC3\xA4";
        }
        return s;
    }();
    const std::vector<Case> cases = {
        {forty, std::string(30, 'a')},
        {"Gate", "Gate"},
        {umlauts, umlauts.substr(0, 60)},
        {"abc\xE2\x82", "abc"},      // a cut three-byte sequence
        {"ab\xFF" "cd", "ab"},       // a byte that leads nothing
        {"ab\xC3" "x", "ab"},        // a lead without its continuation
    };
    for (const Case& c : cases) {
        EXPECT_EQ(rplay::CutCameraName(c.in), c.out) << c.in;
    }
}

// Catches host time records taken with a field out of range.
TEST(RemoteTimes, RecordsCheckedFieldByField) {
    const auto record = [](std::array<uint16_t, 8> f) {
        std::array<uint8_t, 16> bytes{};
        for (size_t i = 0; i < 8; ++i) {
            bytes[2 * i] = static_cast<uint8_t>(f[i]);
            bytes[2 * i + 1] = static_cast<uint8_t>(f[i] >> 8);
        }
        return bytes;
    };
    EXPECT_TRUE(rplay::ReadTimeRecord(record({2025, 3, 1, 3, 14, 5, 9, 0})).has_value());
    const std::vector<std::array<uint16_t, 8>> bad = {
        {2025, 13, 0, 3, 14, 5, 9, 0}, {2025, 0, 0, 3, 14, 5, 9, 0},   {2025, 2, 0, 30, 14, 5, 9, 0},
        {2025, 3, 0, 3, 24, 5, 9, 0},  {2025, 3, 0, 3, 14, 60, 9, 0},  {2025, 3, 0, 3, 14, 5, 60, 0},
        {2025, 3, 0, 3, 14, 5, 9, 1000}, {0, 3, 0, 3, 14, 5, 9, 0},
    };
    for (const auto& fields : bad) {
        EXPECT_FALSE(rplay::ReadTimeRecord(record(fields)).has_value()) << fields[0] << "-" << fields[1];
    }
}

// Catches wrong drag directions, speeds or the diagonal band.
TEST(RemoteDrag, CommandsSpeedsAndCursors) {
    struct Case {
        int dx, dy, width, height;
        rplay::DragStep step;
    };
    const std::vector<Case> cases = {
        {3, 0, 200, 200, {22, 0, 2365}},  {-4, 4, 200, 200, {22, 0, 2365}}, {0, -40, 200, 200, {1, 20, 2358}},
        {30, -28, 300, 200, {14, 10, 2363}}, {0, 40, 200, 200, {2, 20, 2356}}, {-50, 0, 100, 100, {3, 50, 2004}},
        {50, 0, 100, 100, {4, 50, 2355}}, {-20, -20, 100, 100, {13, 20, 2361}}, {-20, 20, 100, 100, {15, 20, 2359}},
        {20, 18, 100, 100, {16, 20, 2360}}, {0, -900, 200, 200, {1, 100, 2358}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(rplay::ComputeDrag(c.dx, c.dy, c.width, c.height), c.step) << c.dx << "," << c.dy;
    }
}

// Catches overlay lines drawn over each other or at the wrong corner.
TEST(RemoteOverlay, CornersStackTheirLines) {
    rplay::CCornerStack corners;
    // Caption and time both bottom right: the time goes one line above.
    EXPECT_EQ(corners.Place(3, 50, 10, 400, 300), (rplay::TextPos{347, 287}));
    EXPECT_EQ(corners.Place(3, 60, 10, 400, 300), (rplay::TextPos{337, 274}));
    EXPECT_EQ(corners.Place(0, 50, 10, 400, 300), (rplay::TextPos{3, 1}));
    EXPECT_EQ(corners.Place(0, 50, 10, 400, 300), (rplay::TextPos{3, 14}));
    EXPECT_EQ(corners.Place(1, 50, 10, 400, 300), (rplay::TextPos{347, 1}));
    EXPECT_EQ(corners.Place(2, 50, 10, 400, 300), (rplay::TextPos{3, 287}));
    EXPECT_EQ(corners.Place(7, 50, 10, 400, 300), (rplay::TextPos{0, 0}));
    corners.Clear();
    EXPECT_EQ(corners.Place(3, 50, 10, 400, 300), (rplay::TextPos{347, 287}));
}

// Catches a speed note shown at normal speed or with a signed factor.
TEST(RemoteOverlay, SpeedNote) {
    EXPECT_EQ(rplay::SpeedNote(1, "FF %ldx", "FR %ldx"), "");
    EXPECT_EQ(rplay::SpeedNote(-1, "FF %ldx", "FR %ldx"), "");
    EXPECT_EQ(rplay::SpeedNote(8, "FF %ldx", "FR %ldx"), "FF 8x");
    EXPECT_EQ(rplay::SpeedNote(-4, "FF %ldx", "FR %ldx"), "FR 4x");
}

// Catches a 640 x 480 picture dewarped (it never is) or a big one left alone.
TEST(RemoteDewarp, OnlyBigPictures) {
    EXPECT_FALSE(rplay::DewarpApplies(true, true, 640 * 480 * 3));
    EXPECT_FALSE(rplay::DewarpApplies(true, true, 704 * 480 * 3));
    EXPECT_TRUE(rplay::DewarpApplies(true, true, 704 * 480 * 3 + 1));
    EXPECT_FALSE(rplay::DewarpApplies(false, true, 1280 * 960 * 3));
    EXPECT_FALSE(rplay::DewarpApplies(true, false, 1280 * 960 * 3));
}

// Catches layout commands mapped to the wrong type, items not greyed below
// their count, and single-camera mode not forcing one window.
TEST(RemoteLayout, TypesGreyingAndSingleCamera) {
    // Eight cameras: "All Cameras" is nine windows, while "9 Cameras" is greyed.
    EXPECT_EQ(rplay::ResolveLayoutType(*rplay::LayoutTypeOfCommand(2393), 8, false), 5);
    EXPECT_EQ(CLayoutInfo().GetWindowCount(5), 9);
    struct Greyed {
        int command;
        bool greyed;
    };
    for (const Greyed& g : std::vector<Greyed>{{2393, false}, {140, false}, {141, false}, {2433, false},
                                               {142, true}, {2421, true}, {143, true}, {3116, true}}) {
        EXPECT_EQ(rplay::IsLayoutCommandGreyed(g.command, 8), g.greyed) << g.command;
    }
    for (const int requested : {0, 2, 9, 13}) {
        EXPECT_EQ(rplay::ResolveLayoutType(requested, 16, true), 1);
    }
    EXPECT_EQ(rplay::LayoutTypeOfCommand(141), 2);
    EXPECT_EQ(rplay::LayoutTypeOfCommand(3116), 13);
    EXPECT_FALSE(rplay::LayoutTypeOfCommand(3107).has_value());
}

// Catches a maximized window reporting every camera, or a restore reporting
// only one; cameras outside 0..63 never mark a slot.
TEST(RemoteLayout, ShownCameras) {
    const std::vector<int> cameras = {0, 5, 2, 70};
    std::array<uint8_t, 64> all = rplay::ShownCameras(cameras, -1);
    EXPECT_EQ(all[0] + all[5] + all[2], 3);
    EXPECT_EQ(std::count(all.begin(), all.end(), 1), 3);
    std::array<uint8_t, 64> one = rplay::ShownCameras(cameras, 1);
    EXPECT_EQ(one[5], 1);
    EXPECT_EQ(std::count(one.begin(), one.end(), 1), 1);
}

// Catches remote cells that differ from the grid the layout types define:
// columns by cell count, no margin, no kept ratio, type 14 on five columns.
TEST(RemoteLayout, CellsFollowTheGrid) {
    const CRect area{0, 0, 1000, 800};
    struct Case {
        int type;
        int columns;
        int cells;
    };
    for (const Case& c : std::vector<Case>{{1, 1, 1}, {2, 2, 4}, {5, 3, 9}, {9, 4, 16}, {10, 5, 25}, {11, 6, 36},
                                           {12, 7, 49}, {13, 8, 64}, {14, 5, 20}}) {
        const fullscreen::TileRects rects = fullscreen::ComputeTileRects(c.type, area, false);
        const int w = 1000 / c.columns;
        const int h = 800 / c.columns;
        for (int j = 0; j < c.cells; ++j) {
            const CRect expected{(j % c.columns) * w, (j / c.columns) * h, (j % c.columns) * w + w,
                                 (j / c.columns) * h + h};
            EXPECT_EQ(rects[static_cast<size_t>(j)].left, expected.left) << c.type << " cell " << j;
            EXPECT_EQ(rects[static_cast<size_t>(j)].top, expected.top) << c.type << " cell " << j;
            EXPECT_EQ(rects[static_cast<size_t>(j)].Width(), w) << c.type << " cell " << j;
            EXPECT_EQ(rects[static_cast<size_t>(j)].Height(), h) << c.type << " cell " << j;
        }
    }
}

} // namespace
