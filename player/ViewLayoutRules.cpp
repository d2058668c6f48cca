/*
 * Works out where the player's windows go, and a few small view rules, from plain numbers; nothing
 * is stored between calls. PrepareLayout picks one of two placements by theme: the classic one
 * reads a fixed table by window count, the other divides the monitor area. Both yield a
 * ViewPlacement that callers read by slot. The remaining functions fit single rectangles, step the
 * camera scroll row and the view mode, and build short texts.
 */
#include "player/ViewLayoutRules.h"

#include <algorithm>
#include <array>
#include <cstdio>

namespace kxviewer {

namespace {

// The counts the placement tables list, in order.
constexpr std::array<int, 17> kListedCounts{4, 6, 8, 12, 16, 20, 24, 28, 32, 36, 40, 44, 48, 52, 56, 60, 64};

// Rounds up to the next listed count, so 5 gives 6 and 13 gives 16. Anything below 4 gives 4 and
// anything above 64 gives 64. The list must stay ascending, since the first match wins.
int ListedCount(int n) {
    for (const int listed : kListedCounts) {
        if (n <= listed) {
            return listed;
        }
    }
    return kListedCounts.back();
}

struct ClassicClass {
    int frameWidth;
    int frameHeight;
    int right; // x of the big window and the playback dialog
};
// Indexed by ClassicGrid::sizeClass, so the order matters.
constexpr std::array<ClassicClass, 4> kClassicClasses{{{700, 575, 350}, {800, 575, 471}, {855, 725, 510},
                                                       {1020, 725, 675}}};

// One row of the classic camera-window table: x = (i mod columns) * stepX + x0,
// y = (i / columns) * stepY + y0.
struct ClassicGrid {
    int sizeClass;
    int columns;
    int stepX;
    int x0;
    int stepY;
    int y0;
    int width;
    int height;
};

// Expects a result of ListedCount; 52 to 64 share the default row. For 6 windows, camera index 3
// lands at x = 1 * 165 + 5 = 170 and y = 1 * 150 + 3 = 153.
ClassicGrid ClassicGridFor(int listed) {
    switch (listed) {
    case 4:
        return {1, 2, 235, 5, 193, 3, 230, 190};
    case 6:
        return {0, 2, 165, 5, 150, 3, 160, 147};
    case 8:
        // Starting at -2 lets three columns end at x = 470, just short of the big window at 471.
        return {1, 3, 157, -2, 150, 3, 158, 147};
    case 12:
        return {2, 3, 165, 5, 150, 3, 160, 147};
    case 16:
        return {3, 4, 165, 5, 150, 3, 160, 147};
    case 20:
        return {3, 4, 165, 5, 120, 2, 160, 118};
    case 24:
        return {3, 5, 134, 1, 118, 12, 133, 106};
    case 28:
        return {3, 5, 132, 10, 100, 0, 130, 100};
    case 32:
        return {3, 5, 132, 10, 87, 0, 122, 87};
    case 36:
        return {3, 6, 112, 3, 80, 0, 107, 80};
    case 40:
    case 44:
    case 48:
        return {3, 6, 110, 10, 75, 0, 100, 75};
    default:
        return {3, 8, 83, 1, 75, 5, 82, 65};
    }
}

} // namespace

int WindowCountForIndex(int index) {
    index = std::clamp(index, 0, kMaxWindowCountIndex);
    switch (index) {
    case 0:
        return 4;
    case 1:
        return 6;
    case 2:
        return 8;
    case 3:
        return 12;
    default:
        return 4 * index;
    }
}

// Replaces only the first %d by hand, so other percent signs in the format stay as they are. Item
// 3 turns "%d windows" into "12 windows".
std::string ScreenSizeItemText(const std::string& format, int item) {
    const int count = item == 1 ? 6 : 4 * item;
    const size_t at = format.find("%d");
    if (at == std::string::npos) {
        return format;
    }
    return format.substr(0, at) + std::to_string(count) + format.substr(at + 2);
}

SlotRect ViewPlacement::Slot(int slot) const {
    switch (slot) {
    case kSlotFrame:
        return frame;
    case kSlotBigWindow:
        return bigWindow;
    case kSlotPlaybackDialog:
        return playbackDialog;
    default:
        // The range check also covers slots below the first camera; these and slots past the last
        // one get a default rectangle.
        if (slot >= kSlotFirstCamera && slot - kSlotFirstCamera < static_cast<int>(cameras.size())) {
            return cameras[static_cast<size_t>(slot - kSlotFirstCamera)];
        }
        return {};
    }
}

int ClassicSizeClass(int n) {
    return ClassicGridFor(ListedCount(n)).sizeClass;
}

ViewPlacement ClassicPlacement(int n) {
    const ClassicGrid grid = ClassicGridFor(ListedCount(n));
    const ClassicClass& cls = kClassicClasses[static_cast<size_t>(grid.sizeClass)];
    ViewPlacement placement;
    placement.frame = {0, 0, cls.frameWidth, cls.frameHeight};
    placement.bigWindow = {cls.right, 3, 320, 270};
    placement.playbackDialog = {cls.right, 279, 320, 170};
    // Makes n rectangles, not the listed count: 5 cameras use the six-window grid and leave its
    // last place empty.
    for (int i = 0; i < n; ++i) {
        placement.cameras.push_back({(i % grid.columns) * grid.stepX + grid.x0, (i / grid.columns) * grid.stepY + grid.y0,
                                     grid.width, grid.height});
    }
    return placement;
}

int FullScreenInterfaceColumns(int n) {
    // At least one column, because the placement divides by this result.
    if (n <= 0) {
        return 1;
    }
    const int listed = ListedCount(n);
    if (listed <= 6) {
        return 2;
    }
    if (listed == 8) {
        return 3;
    }
    if (listed <= 16) {
        return 4;
    }
    if (listed <= 24) {
        return 5;
    }
    if (listed <= 36) {
        return 6;
    }
    if (listed <= 48) {
        return 7;
    }
    return 8;
}

ViewPlacement FullScreenInterfacePlacement(int n, const SlotRect& area) {
    ViewPlacement placement;
    placement.frame = area;
    placement.bigWindow = {area.width - 330, 3, 320, 270};
    placement.playbackDialog = {area.width - 330, 279, 320, 170};
    const int m = FullScreenInterfaceColumns(n);
    // The right 330 pixels are kept for the big window and the dialog. Height is divided by the
    // column count too, as if the grid were square, and 26 pixels per window are set aside for the
    // caption strip so that h is the picture alone.
    int h = (area.height - 115) / m - 26;
    int w = (area.width - 330) / m;
    // Up to 16 windows, the larger side shrinks until the picture is 4:3. On a 1920 x 1080 area
    // with 16 windows, h = 215 and w = 397, so w becomes 286 and the window, strip included, is
    // 286 x 241.
    if (n <= 16 && w > 0) {
        if (static_cast<double>(h) / w > 0.75) {
            h = static_cast<int>(w * 0.75);
        } else {
            w = static_cast<int>(h / 0.75);
        }
    }
    h += 26;
    for (int i = 0; i < n; ++i) {
        // Neighbouring columns overlap by one pixel and rows stand two apart. Positions count from
        // the frame's corner; area.x and area.y are not added.
        placement.cameras.push_back({(i % m) * (w - 1) - 1, (i / m) * (h + 2), w, h});
    }
    return placement;
}

ViewPlacement PrepareLayout(int theme, int n, const SlotRect& monitorArea) {
    return theme == kThemeFullScreenInterface ? FullScreenInterfacePlacement(n, monitorArea) : ClassicPlacement(n);
}

// Fits a 4:3 picture into the cell less 8 pixels, then adds 4 to each side length and centres it.
// A cell of 400 x 600 at the origin is limited by its width: 392 x 294, giving {2, 151, 396, 298}.
SlotRect LargeViewRect(const SlotRect& cell) {
    int pw = (cell.height - 8) * 320 / 240;
    int ph = cell.height - 8;
    if (pw >= cell.width - 8) {
        pw = cell.width - 8;
        ph = pw * 240 / 320;
    }
    return {cell.x + (cell.width - pw - 4) / 2, cell.y + (cell.height - ph - 4) / 2, pw + 4, ph + 4};
}

SlotRect QuadCell(int quadrant, int clientWidth, int clientHeight) {
    const int w = clientWidth / 2;
    const int h = clientHeight / 2;
    return {(quadrant % 2) * w, (quadrant / 2) * h, w, h};
}

namespace {
// The start of a span of `length` moved into [low, low + room): as little as
// possible, and to low when it does not fit.
int MoveInto(int start, int length, int low, int room) {
    // The outer max makes low win when the span is too long; std::clamp would be undefined there,
    // its bounds being reversed.
    return std::max(low, std::min(start, low + room - length));
}
bool Holds(const SlotRect& outer, const SlotRect& r) {
    return r.width <= outer.width && r.height <= outer.height;
}
} // namespace

// Only sizes decide the area: if the frame is too small in either direction, the screen is used
// for both. The panel is moved, never resized.
SlotRect KeepPanelInside(const SlotRect& wanted, const SlotRect& frame, const SlotRect& screen) {
    const SlotRect& area = Holds(frame, wanted) ? frame : screen;
    return {MoveInto(wanted.x, wanted.width, area.x, area.width),
            MoveInto(wanted.y, wanted.height, area.y, area.height), wanted.width, wanted.height};
}

int LastScrollRow(int cameraCount) {
    return std::max(0, (cameraCount - kScrollSlots) / 2);
}

// Expects row within 0 to last, since line and page steps check only the bound they move towards.
// A page is three rows; unknown codes leave the row alone.
int ScrollRow(int row, int code, int position, int cameraCount) {
    const int last = LastScrollRow(cameraCount);
    switch (code) {
    case kSbLineUp:
        return std::max(0, row - 1);
    case kSbLineDown:
        return std::min(last, row + 1);
    case kSbPageUp:
        return std::max(0, row - 3);
    case kSbPageDown:
        return std::min(last, row + 3);
    case kSbThumbPosition:
        return std::clamp(position, 0, last);
    case kSbTop:
        return 0;
    case kSbBottom:
        return last;
    default:
        return row;
    }
}

// Index 1 is the six-window layout, so 7 cameras is the first count that does not fit.
bool ScrollBarShown(int theme, int windowCountIndex, int cameraCount, int layoutMode) {
    return theme == kThemeClassic && windowCountIndex == 1 && cameraCount >= 7 && layoutMode == kLayoutMulti;
}

int NextViewMode(int mode) {
    switch (mode) {
    case kLayoutMulti:
        return kLayoutQuad;
    case kLayoutQuad:
        return kLayoutSingle;
    default:
        return kLayoutMulti;
    }
}

// The limit of 127 counts bytes, not characters.
std::string SnapshotCaption(const std::string& formattedTime) {
    return formattedTime.substr(0, std::min<size_t>(formattedTime.size(), 127));
}

} // namespace kxviewer
