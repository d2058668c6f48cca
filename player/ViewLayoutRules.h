#pragma once

#include <string>
#include <vector>

// The player's layout rules that need no window: how many camera windows the
// multi view shows, where the frame, the big window, the playback dialog and
// the camera windows go in each theme, the single and quad view windows'
// 4:3 fit, the scrolled six-window view, and the view-mode cycle.
namespace kxviewer {

// Layout modes of the player's view.
enum LayoutMode : int {
    kLayoutMulti = 0,
    kLayoutSingle = 1,
    kLayoutQuad = 2,
};

// Themes ("Theme").
inline constexpr int kThemeClassic = 0;
inline constexpr int kThemeFullScreenInterface = 1;

inline constexpr int kMaxWindowCountIndex = 16;

// "ScreenSize" -> camera windows of the multi view: 0 -> 4, 1 -> 6, 2 -> 8,
// 3 -> 12, n >= 4 -> 4n. Indices outside 0..16 are taken as the nearest one.
int WindowCountForIndex(int index);

// The text of the screen-size menu's item i (1..16): the format filled with 6
// for i = 1 and 4i otherwise.
std::string ScreenSizeItemText(const std::string& format, int item);

struct SlotRect {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
    bool operator==(const SlotRect&) const = default;
};

// Slots of a placement: 0 the main frame, 2 the big window, 4 the playback
// dialog, 7 + i camera window i.
inline constexpr int kSlotFrame = 0;
inline constexpr int kSlotBigWindow = 2;
inline constexpr int kSlotPlaybackDialog = 4;
inline constexpr int kSlotFirstCamera = 7;

struct ViewPlacement {
    // In the classic theme the frame keeps its position: only its size counts.
    SlotRect frame;
    SlotRect bigWindow;
    SlotRect playbackDialog;
    std::vector<SlotRect> cameras;
    // The slot's rectangle (empty for a slot that is not used).
    SlotRect Slot(int slot) const;
};

// The classic theme's placement of n camera windows (view coordinates). A
// count the table does not list takes the smallest listed count that holds
// it, so that every window gets a place.
ViewPlacement ClassicPlacement(int n);
// The size class (0..3) of the classic theme for n windows.
int ClassicSizeClass(int n);

// The full-screen-interface theme's placement of n camera windows on the
// monitor area (left, top, width, height).
ViewPlacement FullScreenInterfacePlacement(int n, const SlotRect& area);
// Its columns for n windows: 4, 6 -> 2; 8 -> 3; 12, 16 -> 4; 20, 24 -> 5;
// 28..36 -> 6; 40..48 -> 7; 52..64 -> 8. Counts between the listed ones take
// the next listed one's columns; others 1.
int FullScreenInterfaceColumns(int n);

ViewPlacement PrepareLayout(int theme, int n, const SlotRect& monitorArea);

// The single and quad views' window: the 4:3 picture that fits the given
// rectangle, with a 2-pixel edge, centred in it.
SlotRect LargeViewRect(const SlotRect& cell);
// The four quarters of the view's client area, left to right, top to bottom.
SlotRect QuadCell(int quadrant, int clientWidth, int clientHeight);

// Where the floating playback panel goes: its wanted rectangle moved as
// little as needed to lie inside the main window, or inside the screen when
// the window cannot hold it; a panel larger than the screen keeps its top
// left corner on it. The size never changes.
SlotRect KeepPanelInside(const SlotRect& wanted, const SlotRect& frame, const SlotRect& screen);

// The scrolled six-window view: rows of two windows.
inline constexpr int kScrollSlots = 6;
enum ScrollCode : int {
    kSbLineUp = 0,
    kSbLineDown = 1,
    kSbPageUp = 2,
    kSbPageDown = 3,
    kSbThumbPosition = 4,
    kSbThumbTrack = 5,
    kSbTop = 6,
    kSbBottom = 7,
    kSbEndScroll = 8,
};
// The last first row: (cameras - 6) / 2, never below 0.
int LastScrollRow(int cameraCount);
// The first row after a scroll-bar code (position: for the thumb codes).
int ScrollRow(int row, int code, int position, int cameraCount);
// The scroll bar shows only in the classic theme, with six windows, at least
// seven cameras and in the multi view.
bool ScrollBarShown(int theme, int windowCountIndex, int cameraCount, int layoutMode);

// "Views": multi -> quad -> single -> multi.
int NextViewMode(int mode);

// The snapshot's caption: at most 127 characters of the formatted play time.
std::string SnapshotCaption(const std::string& formattedTime);

} // namespace kxviewer
