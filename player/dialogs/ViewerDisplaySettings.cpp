/*
 * Maps the player's display settings to named registry values under a key the caller supplies. The
 * display values and the theme are added to a caller's batch, so they take effect only when that
 * batch is committed, while the clipboard flag is written directly. Range checks on the theme
 * happen when it is shown, not when it is loaded or stored.
 */
#include "player/dialogs/ViewerDisplaySettings.h"

#include "client/core/Settings.h"
#include "platform/registry/RegBatch.h"

#include <cstdint>

namespace kxviewer::display_settings {

namespace {

// These names are the stored format, shared by the load and save functions; renaming one would
// lose sight of values already saved.
constexpr const char* kAnchor = "AnchorEnable";
constexpr const char* kCameraNotify = "CameraNotifyEnable";
constexpr const char* kDateTimeNotify = "DateTimeNotifyEnable";
constexpr const char* kCameraPos = "CameraNotifyPos";
constexpr const char* kDateTimePos = "DateTimeNotifyPos";
constexpr const char* kTheme = "Theme";
constexpr const char* kClipboardMessage = "DisplayClipboardMessage";

} // namespace

DisplayValues LoadDisplayValues(const std::string& keyPath) {
    // The fallbacks come from the struct's own initialisers, so they are defined in one place; a
    // missing "CameraNotifyPos" gives 2.
    const DisplayValues defaults;
    DisplayValues values;
    values.anchorEnable = RegGetBool(keyPath, kAnchor, defaults.anchorEnable);
    values.cameraNotifyEnable = RegGetBool(keyPath, kCameraNotify, defaults.cameraNotifyEnable);
    values.dateTimeNotifyEnable = RegGetBool(keyPath, kDateTimeNotify, defaults.dateTimeNotifyEnable);
    // Positions are not limited to 0..3 here, so callers must cope with other numbers.
    values.cameraNotifyPos = RegGetInt(keyPath, kCameraPos, defaults.cameraNotifyPos);
    values.dateTimeNotifyPos = RegGetInt(keyPath, kDateTimePos, defaults.dateTimeNotifyPos);
    return values;
}

void AddDisplayValues(plat::RegBatch& batch, const std::string& keyPath, const DisplayValues& values) {
    batch.SetDword(keyPath, kAnchor, values.anchorEnable ? 1 : 0);
    batch.SetDword(keyPath, kCameraNotify, values.cameraNotifyEnable ? 1 : 0);
    batch.SetDword(keyPath, kDateTimeNotify, values.dateTimeNotifyEnable ? 1 : 0);
    batch.SetDword(keyPath, kCameraPos, static_cast<uint32_t>(values.cameraNotifyPos));
    batch.SetDword(keyPath, kDateTimePos, static_cast<uint32_t>(values.dateTimeNotifyPos));
}

int ThemeSelection(int storedTheme) {
    // With kThemeCount at 2, 0 and 1 pass through, while 2 or -5 become -1.
    return storedTheme >= 0 && storedTheme < kThemeCount ? storedTheme : -1;
}

int LoadTheme(const std::string& keyPath) {
    return RegGetInt(keyPath, kTheme, 0);
}

void AddTheme(plat::RegBatch& batch, const std::string& keyPath, int selection) {
    // A selection of -1 is stored as 0xFFFFFFFF by the unsigned cast.
    batch.SetDword(keyPath, kTheme, static_cast<uint32_t>(ThemeToStore(selection)));
}

bool LoadShowClipboardHelp(const std::string& keyPath) {
    // Without a stored value the help is shown.
    return RegGetBool(keyPath, kClipboardMessage, true);
}

bool StoreShowClipboardHelp(const std::string& keyPath, bool show) {
    return RegSetBool(keyPath, kClipboardMessage, show);
}

} // namespace kxviewer::display_settings
