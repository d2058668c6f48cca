#include "player/fullscreen/FullScreenRules.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <tuple>

using namespace kxviewer::fullscreen_rules;

namespace {

const Area kFullHd{0, 0, 1920, 1080};
const Area kUltraWide{0, 0, 2560, 1080};
const Area kSecondUltraWide{1920, 0, 2560, 1080};
const Area kFourThree{0, 0, 1280, 960};

const MenuItemState* FindItem(const std::vector<MenuItemState>& items, int id) {
    const auto it =
        std::find_if(items.begin(), items.end(), [id](const MenuItemState& s) { return s.id == id; });
    return it == items.end() ? nullptr : &*it;
}

} // namespace

// Catches a margin computed with rounding instead of truncation, applied to
// monitors that are not wide enough, or applied with the flag off.
TEST(FullScreenRules, MarginOnlyForWideMonitorsWithTheFlag) {
    struct Case {
        int width, height;
        bool flag;
        int margin;
    };
    const Case cases[] = {
        {2560, 1080, true, 1124},                                                // trunc(1436.4) = 1436
        {1920, 1080, true, 484},  {1920, 1080, false, 0}, {1400, 1000, true, 0}, // exactly 1.4 is not wide
        {1280, 1024, true, 0},    {1920, 0, true, 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Margin(c.width, c.height, c.flag), c.margin) << c.width << "x" << c.height << " " << c.flag;
    }
}

// Catches wrong origins and sizes of the grids: the margin's half as the
// start, the usable width's share as the tile width, the special rows of the
// six and twelve grids, the margin ignored by the wide twelve grid.
TEST(FullScreenRules, GridPlacesOfTheListedCounts) {
    struct Case {
        Area area;
        int count;
        int tile;
        TilePlace place;
    };
    const Case cases[] = {
        {kUltraWide, 16, 0, {562, 0, 359, 270, 0}},
        {kUltraWide, 16, 5, {562 + 359, 270, 359, 270, 5}},
        {kUltraWide, 16, 15, {562 + 3 * 359, 810, 359, 270, 15}},
        {kSecondUltraWide, 49, 0, {1920 + 562, 0, 1436 / 7, 1080 / 7, 0}},
        {kSecondUltraWide, 49, 48, {1920 + 562 + 6 * (1436 / 7), 6 * (1080 / 7), 1436 / 7, 1080 / 7, 48}},
        {kFullHd, 1, 0, {242, 0, 1436, 1080, 0}},
        {kFullHd, 4, 3, {242 + 718, 540, 718, 540, 3}},
        {kFullHd, 6, 0, {242, 180, 478, 360, 0}},
        {kFullHd, 6, 5, {242 + 2 * 478, 180 + 360, 478, 360, 5}},
        {kFullHd, 8, 7, {242 + 478, 720, 478, 360, 7}},
        {kFullHd, 12, 0, {0, 0, 480, 360, 0}}, // wide: no margin, W / 4 x H / 3
        {kFullHd, 12, 11, {1440, 720, 480, 360, 11}},
        {kFourThree, 12, 0, {0, 120, 320, 240, 0}}, // not wide: rows from t + H / 8
        {kFullHd, 25, 24, {242 + 4 * 287, 4 * 216, 287, 216, 24}},
        {kFullHd, 36, 35, {242 + 5 * 239, 5 * 180, 239, 180, 35}},
        {kFullHd, 64, 63, {242 + 7 * 179, 7 * 135, 179, 135, 63}},
        // Counts the tables do not list take the next larger grid.
        {kFullHd, 17, 5, {242, 216, 287, 216, 5}},
        {kFullHd, 2, 1, {242 + 718, 0, 718, 540, 1}},
        {kFullHd, 5, 4, {242 + 478, 180 + 360, 478, 360, 4}},
    };
    for (const Case& c : cases) {
        const std::vector<TilePlace> places = MultiViewPlaces(c.area, c.count, true);
        ASSERT_GT(places.size(), static_cast<size_t>(c.tile)) << c.count;
        EXPECT_EQ(places[static_cast<size_t>(c.tile)], c.place) << "count " << c.count << " tile " << c.tile;
    }
}

// Catches a count whose cameras do not all get a tile, tiles that overlap or
// leave the area, and slots that are not the tile's index, for every count
// on a 16:9 and a 21:9 monitor.
TEST(FullScreenRules, EveryCountGetsOneTilePerCameraInsideTheArea) {
    for (const Area& area : {kFullHd, kUltraWide, kSecondUltraWide, kFourThree}) {
        for (int count = 1; count <= 70; ++count) {
            const std::vector<TilePlace> places = MultiViewPlaces(area, count, true);
            ASSERT_EQ(places.size(), static_cast<size_t>(std::min(count, kMaxTiles))) << count;
            std::set<std::tuple<int, int>> origins;
            for (size_t i = 0; i < places.size(); ++i) {
                const TilePlace& p = places[i];
                EXPECT_EQ(p.slot, static_cast<int>(i));
                EXPECT_GT(p.width, 0);
                EXPECT_GE(p.x, area.left);
                EXPECT_LE(p.x + p.width, area.left + area.width) << count << " tile " << i;
                EXPECT_GE(p.y, area.top);
                EXPECT_LE(p.y + p.height, area.top + area.height) << count << " tile " << i;
                EXPECT_TRUE(origins.insert({p.x, p.y}).second) << count << " tile " << i;
                // Tiles of one grid share one size, so none overlaps another.
                EXPECT_EQ(p.width, places[0].width);
                EXPECT_EQ(p.height, places[0].height);
            }
        }
        EXPECT_TRUE(MultiViewPlaces(area, 0, true).empty());
    }
}

// Catches single and quad views that ignore the margin or the quarters' order.
TEST(FullScreenRules, SingleAndQuadViewsUseTheUsableArea) {
    EXPECT_EQ(LayoutPlaces(1, kUltraWide, 16, true), (std::vector<TilePlace>{{562, 0, 1436, 1080, 0}}));
    EXPECT_EQ(LayoutPlaces(1, kUltraWide, 16, false), (std::vector<TilePlace>{{0, 0, 2560, 1080, 0}}));
    EXPECT_EQ(LayoutPlaces(2, kSecondUltraWide, 16, true),
              (std::vector<TilePlace>{{2482, 0, 718, 540, 0},
                                      {3200, 0, 718, 540, 1},
                                      {2482, 540, 718, 540, 2},
                                      {3200, 540, 718, 540, 3}}));
    EXPECT_EQ(LayoutPlaces(0, kFullHd, 9, false), MultiViewPlaces(kFullHd, 9, false));
}

// Catches the camera views' commands mapped to the wrong counts or other
// commands taken for them.
TEST(FullScreenRules, CameraViewCommandsGiveTheirCounts) {
    const std::pair<int, int> cases[] = {{2058, 0},  {2059, 9},  {2060, 16}, {2061, 25},
                                         {2062, 36}, {2063, 49}, {2064, 64}, {2065, 0}};
    for (const auto& [command, count] : cases) {
        EXPECT_EQ(RelayoutCountOfCommand(command), count) << command;
    }
}

// Catches wrong enabling and checking of the tile menu: the camera views
// need that many cameras, the visible tiles choose the checked view, the
// camera items follow the pictures, the playback item the dialog.
TEST(FullScreenRules, TileMenuEnablesAndChecksByCamerasTilesAndDialog) {
    struct Case {
        const char* name;
        CameraMenuInput input;
        int id;
        bool enabled;
        bool checked;
    };
    CameraMenuInput nineOfSixteen;
    nineOfSixteen.mode = 0;
    nineOfSixteen.cameraCount = 16;
    nineOfSixteen.tileCount = 9;
    nineOfSixteen.visibleTiles = 9;
    nineOfSixteen.tileCamera = 2;
    nineOfSixteen.hasPicture = {true, false, true};
    nineOfSixteen.captions = {"Camera1", "Camera2", "Camera3"};
    CameraMenuInput allSixteen = nineOfSixteen;
    allSixteen.tileCount = 16;
    allSixteen.visibleTiles = 16;
    allSixteen.hasPlaybackDialog = true;
    allSixteen.playbackDialogShown = true;
    CameraMenuInput quad = allSixteen;
    quad.mode = 2;
    quad.visibleTiles = 4;
    quad.playbackDialogShown = false;
    CameraMenuInput single = quad;
    single.mode = 1;
    single.visibleTiles = 1;
    single.tileCamera = 1;
    const Case cases[] = {
        {"9 view on 16", nineOfSixteen, ID_FS_9_VIEW, true, true},
        {"9 view on 16", nineOfSixteen, ID_FS_MULTI, true, false},
        {"9 view on 16", nineOfSixteen, 2060, true, false},
        {"9 view on 16", nineOfSixteen, 2061, false, false},
        {"9 view on 16", nineOfSixteen, ID_FS_LEAVE, true, true},
        {"9 view on 16", nineOfSixteen, ID_FS_PLAYBACK, false, false},
        {"9 view on 16", nineOfSixteen, ID_FS_CAMERA_BASE + 1, false, false},
        {"9 view on 16", nineOfSixteen, ID_FS_CAMERA_BASE + 2, true, true},
        {"9 view on 16", nineOfSixteen, ID_FS_SNAPSHOT, true, false},
        {"all 16", allSixteen, ID_FS_MULTI, true, true},
        {"all 16", allSixteen, 2060, true, true},
        {"all 16", allSixteen, ID_FS_PLAYBACK, true, true},
        {"quad", quad, ID_FS_QUAD, true, true},
        {"quad", quad, ID_FS_MULTI, true, false},
        {"quad", quad, ID_FS_PLAYBACK, true, false},
        {"single", single, ID_FS_SINGLE, true, true},
        {"single", single, ID_FS_SNAPSHOT, false, false},
        {"single", single, ID_FS_CAMERA_BASE + 1, false, true},
    };
    for (const Case& c : cases) {
        const std::vector<MenuItemState> items = CameraMenuItems(c.input);
        const MenuItemState* item = FindItem(items, c.id);
        ASSERT_NE(item, nullptr) << c.name << " " << c.id;
        EXPECT_EQ(item->enabled, c.enabled) << c.name << " " << c.id;
        EXPECT_EQ(item->checked, c.checked) << c.name << " " << c.id;
    }
    // One camera item per tile of the count, with the window's caption.
    const std::vector<MenuItemState> items = CameraMenuItems(allSixteen);
    EXPECT_EQ(std::count_if(items.begin(), items.end(),
                            [](const MenuItemState& s) { return s.id >= ID_FS_CAMERA_BASE; }),
              16);
    EXPECT_EQ(FindItem(items, ID_FS_CAMERA_BASE)->text, "Camera1");
    EXPECT_EQ(FindItem(items, ID_FS_CAMERA_BASE + 15)->text, "");
}

// Catches the control window placed by its own width on the wrong monitor or
// its menu checking another mode than the current one.
TEST(FullScreenRules, ControlWindowCornerAndMenu) {
    EXPECT_EQ(ControlWindowPlace({1920, 0, 1920, 1080}, 20), (ControlPlace{3795, 1015, 45, 65}));
    EXPECT_EQ(ControlWindowPlace({0, 0, 1280, 1024}, 0), (ControlPlace{1235, 979, 45, 45}));
    for (int mode = 0; mode <= 2; ++mode) {
        const std::vector<MenuItemState> items = ControlMenuItems(mode, false, false);
        EXPECT_TRUE(FindItem(items, ID_VIEW_FULL_SCREEN)->checked);
        EXPECT_EQ(FindItem(items, ID_VIEW_MULTI)->checked, mode == 0);
        EXPECT_EQ(FindItem(items, ID_VIEW_QUAD)->checked, mode == 2);
        EXPECT_EQ(FindItem(items, ID_VIEW_SINGLE)->checked, mode == 1);
        EXPECT_FALSE(FindItem(items, ID_FS_PLAYBACK)->enabled);
    }
    const std::vector<MenuItemState> shown = ControlMenuItems(0, true, true);
    EXPECT_TRUE(FindItem(shown, ID_FS_PLAYBACK)->enabled);
    EXPECT_TRUE(FindItem(shown, ID_FS_PLAYBACK)->checked);
}
