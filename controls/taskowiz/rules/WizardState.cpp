/*
 * Keeps the wizard's shared state in step with the host's calls: a new wizard empties the disc
 * lists but leaves the recorded spans alone, and a camera id outside the table is refused before
 * it is used as an index.
 */
#include "controls/taskowiz/rules/WizardState.h"

#include <algorithm>

namespace taskowiz {

WizardState::WizardState() {
    for (int i = 0; i < kMaxCameras; ++i) {
        cameras[static_cast<size_t>(i)].name = "Camera" + std::to_string(i);
    }
}

void WizardState::BeginWizard(int32_t type) {
    wizardType = type;
    burnList.clear();
    burnFolders.clear();
    mediaList.clear();
}

void WizardState::SetNumCameras(int16_t count) {
    numCameras = count;
    // A count of 70 stays 70 in numCameras but lists 64 cameras, and -1 lists none.
    cameraCount = std::clamp<int>(count, 0, kMaxCameras);
}

bool WizardState::SetCameraInfo(int id, const std::string& name, int32_t access) {
    if (id < 0 || id >= kMaxCameras) {
        return false;
    }
    cameras[static_cast<size_t>(id)] = CameraEntry{name, access > 0};
    return true;
}

void WizardState::RemoveRecordings() {
    recordings.clear();
    archives.clear();
    recordingFiles.clear();
}

bool WizardState::AddMedia(const std::string& path) {
    if (std::find(mediaList.begin(), mediaList.end(), path) != mediaList.end()) {
        return false;
    }
    mediaList.push_back(path);
    return true;
}

} // namespace taskowiz
