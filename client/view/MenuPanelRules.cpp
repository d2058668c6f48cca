/*
 * Answers the menu panel's layout and behaviour questions from the arguments alone, keeping no
 * state, so each function can be called in any order.
 */
#include "client/view/MenuPanelRules.h"

namespace menupanel {

std::vector<Folder> Folders(bool primary) {
    if (primary) {
        return {
            {140, FolderContent::ConnectionList, {}},
            {111, FolderContent::TaskItems, {{106, 0, 1}, {108, 2, 3}, {109, 3, 4}}},
            {141, FolderContent::CameraTree, {}},
            {669, FolderContent::ToolItems, {{666, 6, 30}}},
        };
    }
    return {
        {141, FolderContent::CameraTree, {}},
        {142, FolderContent::ViewList, {}},
    };
}

// The cases match the last number of each item in Folders; an item added there with other data
// runs nothing until it gets a case here.
int CommandOfItem(uint64_t itemData) {
    switch (itemData) {
    case 1:
        return kCommandTaskPlayback;
    case 3:
        return kCommandTaskArchive;
    case 4:
        return kCommandTaskDisc;
    case 30:
        return kCommandSnapshotManager;
    default:
        return 0;
    }
}

int AnswerNotification(int code) {
    switch (code) {
    case 2:
    case 3:
    case 4:
        return 1;
    default:
        return 0;
    }
}

bool ShouldHide(bool autoHideManagerBar, bool pointerInside, bool busy) {
    return autoHideManagerBar && !pointerInside && !busy;
}

Rect Place(const Rect& window, bool autoHideToolbar, int toolbarHeight) {
    Rect r;
    r.left = window.left + window.width - kPanelWidth;
    r.width = kPanelWidth;
    if (autoHideToolbar || toolbarHeight <= 0) {
        r.top = window.top;
        r.height = window.height;
    } else {
        // The top moves down by as much as the height shrinks, so the bottom edge stays put: a
        // window at 0, 1080 high, with a tool bar of 40 gives top 39 and height 1041.
        r.top = window.top + toolbarHeight - 1;
        r.height = window.height - toolbarHeight + 1;
    }
    return r;
}

} // namespace menupanel
