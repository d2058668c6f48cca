/*
 * Works out tile rectangles, the control window's place and menu item states from plain numbers,
 * keeping no state between calls. LayoutPlaces picks the layout by mode. For multi view, the
 * camera count is rounded up to a listed grid, the 4:3 margin narrows the usable width, and
 * AddGrid emits the tiles row by row. Sizes use integer division, so a few pixels at the right and
 * bottom may stay uncovered. The menu functions return their items in display order.
 */
#include "player/fullscreen/FullScreenRules.h"

#include <algorithm>
#include <array>
#include <cstdlib>

namespace kxviewer::fullscreen_rules {

namespace {

// The grids' tile counts, smallest first.
constexpr std::array<int, 21> kListedCounts = {1,  4,  6,  8,  9,  12, 16, 20, 24, 25, 28,
                                               32, 36, 40, 44, 48, 49, 52, 56, 60, 64};

// The comparison is strict and the height test keeps out a division by zero. 1920 x 1080 (1.78) is
// wide, 1280 x 1024 (1.25) is not.
bool IsWide(int width, int height) {
    return height > 0 && static_cast<double>(width) / static_cast<double>(height) > 1.4;
}

// Tiles of cols columns from (x, y), each w x h, the first n of them.
void AddGrid(std::vector<TilePlace>& out, int n, int cols, int x, int y, int w, int h) {
    for (int i = 0; i < n; ++i) {
        // Slot i goes to column i % cols and row i / cols: with 3 columns, slot 5 lands in column
        // 2 of row 1.
        out.push_back({x + (i % cols) * w, y + (i / cols) * h, w, h, i});
    }
}

// The columns of the square grids by their tile count.
int ColumnsOf(int grid) {
    if (grid <= 16) {
        return 4;
    }
    if (grid <= 25) {
        return 5;
    }
    if (grid <= 36) {
        return 6;
    }
    if (grid <= 49) {
        return 7;
    }
    return 8;
}

} // namespace

// For 1920 x 1080 with the flag on, 1080 * 1.33 truncates to 1436, so the margin is 484 and the
// tiles span 1436 pixels from left + 242.
int Margin(int width, int height, bool fourThreeMargin) {
    if (!fourThreeMargin || !IsWide(width, height)) {
        return 0;
    }
    const int fourThree = static_cast<int>(static_cast<double>(height) * 1.33);
    return std::abs(width - fourThree);
}

int GridCount(int cameras) {
    if (cameras <= 0) {
        return 0;
    }
    // The first match is the smallest fit only because the table is sorted: 10 cameras give 12.
    // Counts above 64 fall through to kMaxTiles.
    for (int listed : kListedCounts) {
        if (listed >= cameras) {
            return listed;
        }
    }
    return kMaxTiles;
}

std::vector<TilePlace> MultiViewPlaces(const Area& area, int count, bool fourThreeMargin) {
    std::vector<TilePlace> out;
    const int grid = GridCount(count);
    if (grid == 0) {
        return out;
    }
    // The grid sets the cell size, but n sets how many tiles are made: 5 cameras use the six-cell
    // grid and leave its last cell empty.
    const int n = std::min(count, kMaxTiles);
    const int m = Margin(area.width, area.height, fourThreeMargin);
    const int x0 = area.left + m / 2;
    const int u = area.width - m;
    const int t = area.top;
    const int h = area.height;
    switch (grid) {
    case 1:
        out.push_back({x0, t, u, h, 0});
        break;
    case 4:
        AddGrid(out, n, 2, x0, t, u / 2, h / 2);
        break;
    case 6:
        // Two rows of a third of the height, centred: at height 1080 they start at 180 and end at
        // 900.
        AddGrid(out, n, 3, x0, t + h / 6, u / 3, h / 3);
        break;
    case 8:
    case 9:
        AddGrid(out, n, 3, x0, t, u / 3, h / 3);
        break;
    case 12:
        // The wide case spans the full width even when the margin is on. Otherwise the margin is
        // 0, and three rows of h / 4 start at h / 8: at height 1024 they run from 128 to 896.
        if (IsWide(area.width, area.height)) {
            AddGrid(out, n, 4, area.left, t, area.width / 4, h / 3);
        } else {
            AddGrid(out, n, 4, area.left, t + h / 8, u / 4, h / 4);
        }
        break;
    default: {
        const int cols = ColumnsOf(grid);
        // The height is divided by the columns too, so cells keep the area's proportions. 17
        // cameras take grid 20 with 5 columns and fill four rows, leaving the bottom fifth
        // uncovered.
        AddGrid(out, n, cols, x0, t, u / cols, h / cols);
        break;
    }
    }
    return out;
}

std::vector<TilePlace> SingleViewPlaces(const Area& area, bool fourThreeMargin) {
    const int m = Margin(area.width, area.height, fourThreeMargin);
    return {{area.left + m / 2, area.top, area.width - m, area.height, 0}};
}

std::vector<TilePlace> QuadViewPlaces(const Area& area, bool fourThreeMargin) {
    const int m = Margin(area.width, area.height, fourThreeMargin);
    std::vector<TilePlace> out;
    AddGrid(out, 4, 2, area.left + m / 2, area.top, (area.width - m) / 2, area.height / 2);
    return out;
}

std::vector<TilePlace> LayoutPlaces(int mode, const Area& area, int cameras, bool fourThreeMargin) {
    switch (mode) {
    case 1:
        return SingleViewPlaces(area, fourThreeMargin);
    case 2:
        return QuadViewPlaces(area, fourThreeMargin);
    // Any mode other than 1 or 2 is laid out as multi view, the one layout where the camera count
    // matters.
    default:
        return MultiViewPlaces(area, cameras, fourThreeMargin);
    }
}

int RelayoutCountOfCommand(int commandId) {
    static constexpr std::array<int, 6> kCounts = {9, 16, 25, 36, 49, 64};
    if (commandId < ID_FS_9_VIEW || commandId > ID_FS_64_VIEW) {
        return 0;
    }
    // Relies on the six command ids being consecutive: 2061 - 2059 = 2 gives 25.
    return kCounts[static_cast<size_t>(commandId - ID_FS_9_VIEW)];
}

std::vector<MenuItemState> CameraMenuItems(const CameraMenuInput& in) {
    std::vector<MenuItemState> out;
    // The bounds test makes camera -1 and entries missing from the vector count as no picture.
    const auto picture = [&](int k) {
        return k >= 0 && static_cast<size_t>(k) < in.hasPicture.size() &&
               in.hasPicture[static_cast<size_t>(k)];
    };
    const int cameraItems = std::min(in.tileCount, kMaxTiles);
    for (int k = 0; k < cameraItems; ++k) {
        const std::string text =
            static_cast<size_t>(k) < in.captions.size() ? in.captions[static_cast<size_t>(k)] : std::string{};
        out.push_back({ID_FS_CAMERA_BASE + k, text, picture(k), k == in.tileCamera});
    }
    out.push_back({});
    out.push_back({ID_FS_LEAVE, "Full Screen    F5", true, true});
    out.push_back({});
    // The tick needs every camera visible as well as mode 0: with 16 cameras in a 9 camera view,
    // only the 9 camera item is ticked.
    out.push_back(
        {ID_FS_MULTI, "Multi View      F2", true, in.visibleTiles == in.cameraCount && in.mode == 0});
    out.push_back({ID_FS_QUAD, "Quad View     F3", true, in.visibleTiles == 4 && in.mode == 2});
    out.push_back({ID_FS_SINGLE, "Single View    F4", true, in.visibleTiles == 1 && in.mode == 1});
    out.push_back({});
    for (int id = ID_FS_9_VIEW; id <= ID_FS_64_VIEW; ++id) {
        const int count = RelayoutCountOfCommand(id);
        // Enabled when the file has at least that many cameras: 16 cameras enable the 9 and 16
        // views and grey out 25 and above.
        out.push_back(
            {id, std::to_string(count) + " Camera View", in.cameraCount >= count, in.visibleTiles == count});
    }
    out.push_back({});
    out.push_back({ID_FS_PLAYBACK, "Playback Manager", in.hasPlaybackDialog,
                   in.hasPlaybackDialog && in.playbackDialogShown});
    out.push_back({ID_FS_SNAPSHOT, "Add Snapshot", picture(in.tileCamera), false});
    return out;
}

// Here the ticks follow the mode alone, unlike the tile menu, which also compares the visible
// tiles.
std::vector<MenuItemState> ControlMenuItems(int mode, bool hasPlaybackDialog, bool playbackDialogShown) {
    return {
        {ID_VIEW_FULL_SCREEN, "Full Screen\tF5", true, true},
        {ID_VIEW_MULTI, "Multi View\tF2", true, mode == 0},
        {ID_VIEW_QUAD, "Quad View\tF3", true, mode == 2},
        {ID_VIEW_SINGLE, "Single View\tF4", true, mode == 1},
        {},
        {ID_FS_PLAYBACK, "Playback Manager", hasPlaybackDialog, hasPlaybackDialog && playbackDialogShown},
    };
}

ControlPlace ControlWindowPlace(const Area& area, int captionHeight) {
    // right and bottom are one past the last pixel. For an area 1280 x 1024 at (1920, 0) and a
    // caption of 30, the place is (3155, 949), 45 wide and 75 high.
    const int right = area.left + area.width;
    const int bottom = area.top + area.height;
    return {right - kControlSize, bottom - captionHeight - kControlSize, kControlSize,
            captionHeight + kControlSize};
}

} // namespace kxviewer::fullscreen_rules
