/*
 * Holds the decisions behind a camera window's commands; each result depends on the arguments
 * alone.
 */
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

int ClipboardHeight(int width, int height) {
    // Also keeps a zero height out of the division below.
    if (height <= 0) {
        return height;
    }
    // 704 by 240 gives 2.93 and becomes 480 high; 640 by 480 gives 1.33 and stays 480.
    return static_cast<double>(width) / static_cast<double>(height) >= 2.39 ? height * 2 : height;
}

} // namespace camwnd
