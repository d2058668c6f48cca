#pragma once

#include <string>
#include <vector>

// The full-screen window's rules without windows: the margin of wide
// monitors, where the tiles of each layout go, the tile counts of the menu's
// camera views and the state of the tile menu and the control window's menu.
namespace kxviewer::fullscreen_rules {

inline constexpr int kMaxTiles = 64;

// Commands of the tile menu and the control window.
enum Command : int {
    ID_FS_LEAVE = 788,   // "Full Screen    F5" in the tile menu
    ID_FS_9_VIEW = 2059, // 2059..2064: 9, 16, 25, 36, 49, 64 camera views
    ID_FS_64_VIEW = 2064,
    ID_FS_MULTI = 3067,          // "Multi View      F2"
    ID_FS_QUAD = 3068,           // "Quad View     F3"
    ID_FS_SINGLE = 3069,         // "Single View    F4"
    ID_FS_PLAYBACK = 32802,      // "Playback Manager"
    ID_FS_SNAPSHOT = 32829,      // "Add Snapshot"
    ID_FS_CAMERA_BASE = 32830,   // + k: show camera k
    ID_VIEW_MULTI = 32777,       // F2
    ID_VIEW_QUAD = 32785,        // F3
    ID_VIEW_SINGLE = 32786,      // F4
    ID_VIEW_FULL_SCREEN = 32799, // F5
    ID_DLG_RESTORE = 32805,      // the control window takes back its first size
    ID_DLG_SHRINK = 2043,        // the control window's button
};

// A screen area: left, top, width, height.
struct Area {
    int left = 0;
    int top = 0;
    int width = 0;
    int height = 0;
    bool operator==(const Area&) const = default;
};

// One tile: its rectangle (screen coordinates) and its layout slot.
struct TilePlace {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
    int slot = 0;
    bool operator==(const TilePlace&) const = default;
};

// The horizontal margin of a wide monitor: |W - trunc(H * 1.33)| when the
// 4:3-margin flag is on and W / H > 1.4, else 0. Grids that use it start at
// left + M / 2 and are W - M wide.
int Margin(int width, int height, bool fourThreeMargin);

// The tile count the multi-view grid lays out for n cameras: the listed
// grids' counts as they are, any other count the smallest listed grid that
// holds it (at most 64); 0 for none.
int GridCount(int cameras);

// Multi view of n tiles (n also the number of cameras of RelayoutCount):
// tile i has slot i.
std::vector<TilePlace> MultiViewPlaces(const Area& area, int count, bool fourThreeMargin);
// Single view: one tile over the usable area, slot 0.
std::vector<TilePlace> SingleViewPlaces(const Area& area, bool fourThreeMargin);
// Quad view: four tiles, slots 0..3, left to right and top to bottom.
std::vector<TilePlace> QuadViewPlaces(const Area& area, bool fourThreeMargin);
// Mode 0, 1 or 2 with n cameras.
std::vector<TilePlace> LayoutPlaces(int mode, const Area& area, int cameras, bool fourThreeMargin);

// The tile count of a camera-view command 2059..2064 (9, 16, 25, 36, 49, 64),
// 0 for any other command.
int RelayoutCountOfCommand(int commandId);

// What the tile menu's items show.
struct CameraMenuInput {
    int mode = 0;         // layout mode
    int cameraCount = 0;  // the open file's cameras
    int tileCount = 0;    // the full-screen window's tile count
    int visibleTiles = 0; // tiles showing now
    int tileCamera = -1;  // the clicked tile's camera
    bool hasPlaybackDialog = false;
    bool playbackDialogShown = false;
    // Camera window k has a picture / its caption (size at least tileCount
    // where known; missing entries count as no picture and an empty text).
    std::vector<bool> hasPicture;
    std::vector<std::string> captions;
};
struct MenuItemState {
    int id = 0;
    std::string text;
    bool enabled = true;
    bool checked = false;
    bool operator==(const MenuItemState&) const = default;
};
// The tile menu's items in order (an id 0 is a separator).
std::vector<MenuItemState> CameraMenuItems(const CameraMenuInput& input);

// The control window's menu for the layout mode.
std::vector<MenuItemState> ControlMenuItems(int mode, bool hasPlaybackDialog, bool playbackDialogShown);

// The control window's place: x = area right - 45, y = area bottom - caption - 45.
struct ControlPlace {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
    bool operator==(const ControlPlace&) const = default;
};
inline constexpr int kControlSize = 45;
ControlPlace ControlWindowPlace(const Area& area, int captionHeight);

} // namespace kxviewer::fullscreen_rules
