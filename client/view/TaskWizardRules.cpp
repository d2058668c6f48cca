/*
 * Turns a command id into what the wizard is filled with, a bit mask into camera flags, and an
 * export request into a yes or no; it keeps no state.
 */
#include "client/view/TaskWizardRules.h"

namespace taskwizard {

std::optional<TaskCommand> CommandOf(int commandId) {
    switch (commandId) {
    case kCommandPlayback:
        return TaskCommand{1, kWizardPlayback, true, false};
    case kCommandArchive:
        return TaskCommand{0, kWizardArchive, true, false};
    case kCommandDisc:
        return TaskCommand{0, kWizardDisc, false, false};
    case kCommandBackup:
        // The disc wizard lists the recording files to back up.
        return TaskCommand{6, kWizardBackup, true, true};
    default:
        return std::nullopt;
    }
}

std::array<bool, kMaxCameras> SelectionFromMask(uint64_t mask) {
    std::array<bool, kMaxCameras> selection{};
    for (int i = 0; i < kMaxCameras; ++i) {
        // The 64-bit mask itself is shifted, so i up to 63 is defined: mask 5 selects windows 0
        // and 2.
        selection[static_cast<size_t>(i)] = ((mask >> i) & 1U) != 0;
    }
    return selection;
}

bool IsValidVideoRequest(const VideoRequest& request, int cameraCount) {
    // kMaxCameras still bounds the index when cameraCount is larger.
    const auto isCamera = [cameraCount](int32_t c) { return c >= 0 && c < cameraCount && c < kMaxCameras; };
    return isCamera(request.camera) && (request.sound == -1 || isCamera(request.sound)) &&
           request.compressor == kCodecMjpg;
}

} // namespace taskwizard
