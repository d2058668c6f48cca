#pragma once

#include <string>
#include <vector>

namespace plat {
class RegBatch;
}

// The display settings of the player's view, as they lie under the settings
// key, and the sound devices they name.
namespace kxviewer {

struct ViewSettings {
    int windowCountIndex = 2;          // "ScreenSize"
    bool anchorEnable = true;          // "AnchorEnable"
    bool cameraNotifyEnable = true;    // "CameraNotifyEnable"
    bool dateTimeNotifyEnable = true;  // "DateTimeNotifyEnable"
    int cameraNotifyPos = 2;           // "CameraNotifyPos": 0 top-left .. 3 bottom-right
    int dateTimeNotifyPos = 3;         // "DateTimeNotifyPos"
    int audioCompression = 0;          // "Audio Compression" (written by the sound dialog)
    bool displayClipboardMessage = true; // "DisplayClipboardMessage" (written by the clipboard help)
    int defaultMonitor = 1;            // "DefaultMonitor", from 1
    int theme = 0;                     // "Theme" (written by the appearance page)
    std::string soundDeviceIn;         // "Sound Device In"
    std::string soundDeviceOut;        // "Sound Device Out"
    bool operator==(const ViewSettings&) const = default;
};

ViewSettings LoadViewSettings(const std::string& settingsKey);
// Writes what the view itself owns ("ScreenSize", the notices and their
// corners, "UseDirectDraw" as false) in one batch; false when the store
// refused it.
bool SaveViewSettings(const std::string& settingsKey, const ViewSettings& settings);
// The same values added to a batch of the caller's.
void AddViewSettings(plat::RegBatch& batch, const std::string& settingsKey, const ViewSettings& settings);

// A stored device name against the device names present: its index, or the
// first device's (and the name becomes that device's) when it is not among
// them; -1 and the name unchanged when there are none.
int ResolveSoundDevice(const std::vector<std::string>& devices, std::string& name);

} // namespace kxviewer
