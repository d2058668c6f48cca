#pragma once

#include <cstdint>
#include <vector>

// The rules of the menu panel of a full-screen window: which folders it
// carries, what its task items run, when it hides itself and where it sits.
namespace menupanel {

inline constexpr int kPanelWidth = 150;
inline constexpr unsigned kAutoHideTimer = 5000;
inline constexpr uint32_t kAutoHidePeriodMs = 500;
inline constexpr int kFolderBarId = 10000;

// Notification codes of the folder bar.
inline constexpr int kNotifyItemClick = 1;

// The commands the task items run.
inline constexpr int kCommandTaskPlayback = 32830;
inline constexpr int kCommandTaskArchive = 32831;
inline constexpr int kCommandTaskDisc = 32832;
inline constexpr int kCommandSnapshotManager = 32828;

enum class FolderContent { ConnectionList, TaskItems, CameraTree, ToolItems, ViewList };

struct FolderItem {
    uint32_t textId;
    int image;
    uint32_t data;
};

struct Folder {
    uint32_t titleId;
    FolderContent content;
    std::vector<FolderItem> items;
};

// The panel's folders in order; the first one is selected. The primary
// monitor's panel: Connections, the task shortcuts, Cameras, Tools; every
// other monitor's: Cameras, Views.
std::vector<Folder> Folders(bool primary);

// The icons of the panel's 48 x 48 picture list, by image index.
inline constexpr uint32_t kPanelIcons[] = {268, 226, 225, 212, 257, 258, 259};

// The command an item's data runs; 0 when it runs none.
int CommandOfItem(uint64_t itemData);

// The panel's answer to a notification of its folder bar.
int AnswerNotification(int code);

// The panel hides itself only when asked to (the manager bar's auto-hide
// setting), when the pointer has left it and while none of its lists has a
// menu, a question or a wizard open.
bool ShouldHide(bool autoHideManagerBar, bool pointerInside, bool busy);

struct Rect {
    int left = 0;
    int top = 0;
    int width = 0;
    int height = 0;
};

// The panel's rectangle beside its full-screen window (both in screen
// coordinates): at the right edge, full height when the window's tool bar is
// normally hidden (or there is none), else from one pixel above the tool
// bar's bottom edge.
Rect Place(const Rect& window, bool autoHideToolbar, int toolbarHeight);

} // namespace menupanel
