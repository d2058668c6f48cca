#include "client/view/CameraWindowRules.h"

namespace camwnd {

std::string AlarmText(int kind, const std::string& cameraName) {
    switch (kind) {
    case 1: return "Motion Detected on " + cameraName;
    case 2: return "No Signal Detected on " + cameraName;
    case 3: return "Dry Contact Event Detected on " + cameraName;
    case 4: return "IP Camera Event Detected on " + cameraName;
    default: return "Alarm Error";
    }
}

DisplayToggle DecideDisplayToggle(int displayedCount, bool thisDisplayed) {
    return displayedCount == 1 && thisDisplayed ? DisplayToggle::KeepLastOn : DisplayToggle::Flip;
}

} // namespace camwnd
