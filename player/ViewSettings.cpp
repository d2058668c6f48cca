/*
 * Moves the player's view settings between a ViewSettings struct and the registry, and matches a
 * stored sound device name to the devices present. SaveViewSettings wraps AddViewSettings in a
 * batch of its own; callers with a batch already open can use AddViewSettings directly.
 */
#include "player/ViewSettings.h"

#include "client/core/Settings.h"
#include "platform/registry/RegBatch.h"

namespace kxviewer {

ViewSettings LoadViewSettings(const std::string& key) {
    ViewSettings s;
    // Index 2 stands for eight camera windows. The corner defaults below, 2 and 3, put the camera
    // name bottom left and the time bottom right.
    s.windowCountIndex = static_cast<int>(RegGetDword(key, "ScreenSize", 2));
    s.anchorEnable = RegGetBool(key, "AnchorEnable", true);
    s.cameraNotifyEnable = RegGetBool(key, "CameraNotifyEnable", true);
    s.dateTimeNotifyEnable = RegGetBool(key, "DateTimeNotifyEnable", true);
    s.cameraNotifyPos = RegGetInt(key, "CameraNotifyPos", 2);
    s.dateTimeNotifyPos = RegGetInt(key, "DateTimeNotifyPos", 3);
    s.audioCompression = RegGetInt(key, "Audio Compression", 0);
    s.displayClipboardMessage = RegGetBool(key, "DisplayClipboardMessage", true);
    s.defaultMonitor = RegGetInt(key, "DefaultMonitor", 1);
    s.theme = RegGetInt(key, "Theme", 0);
    s.soundDeviceIn = RegGetString(key, "Sound Device In", "");
    s.soundDeviceOut = RegGetString(key, "Sound Device Out", "");
    return s;
}

bool SaveViewSettings(const std::string& key, const ViewSettings& s) {
    plat::RegBatch batch(plat::HKEY_CURRENT_USER);
    AddViewSettings(batch, key, s);
    return batch.Commit() == plat::ERROR_SUCCESS;
}

// Only queues the values; nothing is committed until the batch's owner calls Commit.
void AddViewSettings(plat::RegBatch& batch, const std::string& key, const ViewSettings& s) {
    batch.SetDword(key, "ScreenSize", static_cast<uint32_t>(s.windowCountIndex));
    batch.SetDword(key, "AnchorEnable", s.anchorEnable ? 1 : 0);
    batch.SetDword(key, "CameraNotifyEnable", s.cameraNotifyEnable ? 1 : 0);
    batch.SetDword(key, "DateTimeNotifyEnable", s.dateTimeNotifyEnable ? 1 : 0);
    batch.SetDword(key, "CameraNotifyPos", static_cast<uint32_t>(s.cameraNotifyPos));
    batch.SetDword(key, "DateTimeNotifyPos", static_cast<uint32_t>(s.dateTimeNotifyPos));
    batch.SetDword(key, "UseDirectDraw", 0);
}

// Returns the index of the exact match. Otherwise name is overwritten with the first device and 0
// returned; an empty list gives -1 and leaves name unchanged.
int ResolveSoundDevice(const std::vector<std::string>& devices, std::string& name) {
    if (devices.empty()) {
        return -1;
    }
    for (size_t i = 0; i < devices.size(); ++i) {
        if (devices[i] == name) {
            return static_cast<int>(i);
        }
    }
    name = devices.front();
    return 0;
}

} // namespace kxviewer
