#pragma once

#include <string>

namespace plat {
class RegBatch;
}

// The player's display settings that its settings pages edit, and how the
// pages' controls map onto them. No windows.
namespace kxviewer::display_settings {

// The view's fields the "Display" page edits.
struct DisplayValues {
    bool anchorEnable = true;         // "AnchorEnable"
    bool cameraNotifyEnable = true;   // "CameraNotifyEnable"
    bool dateTimeNotifyEnable = true; // "DateTimeNotifyEnable"
    int cameraNotifyPos = 2;          // "CameraNotifyPos", 0..3
    int dateTimeNotifyPos = 3;        // "DateTimeNotifyPos", 0..3
    bool operator==(const DisplayValues&) const = default;
};

// Reads the values under the key with their defaults.
DisplayValues LoadDisplayValues(const std::string& keyPath);
// Adds the values to a batch under the key.
void AddDisplayValues(plat::RegBatch& batch, const std::string& keyPath, const DisplayValues& values);

// A check box's state counts as checked only when it is exactly 1 (an
// indeterminate box is not checked).
inline bool IsChecked(int buttonState) {
    return buttonState == 1;
}

// "Theme": 0 "Classic Style", 1 "Full Screen Interface".
inline constexpr int kThemeCount = 2;
// The appearance page's selection for a stored theme: -1 (none) for a value
// outside the list.
int ThemeSelection(int storedTheme);
// What saving stores for a selection (-1 stays -1: no selection).
inline int ThemeToStore(int selection) {
    return selection;
}
int LoadTheme(const std::string& keyPath);
void AddTheme(plat::RegBatch& batch, const std::string& keyPath, int selection);

// "DisplayClipboardMessage": the clipboard help shows before a snapshot.
bool LoadShowClipboardHelp(const std::string& keyPath);
bool StoreShowClipboardHelp(const std::string& keyPath, bool show);

} // namespace kxviewer::display_settings
