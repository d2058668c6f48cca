/*
 * Passes the playback engine's calls to the camera windows without touching a widget: a window
 * number is looked up in a picture list fixed at construction, and redraws and captions are posted
 * to that picture's message target. Display settings go the other way, through atomics that the
 * user-interface thread writes and the engine reads.
 */
#include "player/CameraPlaybackLink.h"

#include "player/VWnd.h"

namespace kxviewer {

CCameraPlaybackLink::CCameraPlaybackLink(std::vector<std::shared_ptr<CPlaybackPicture>> pictures, Handlers handlers)
    : m_pictures(std::move(pictures)), m_handlers(std::move(handlers)) {}

int CCameraPlaybackLink::GetCameraWindowCount() const {
    return static_cast<int>(m_pictures.size());
}

// An index out of range gives null, which makes the two posting methods below do nothing for such
// a window.
std::shared_ptr<CPlaybackPicture> CCameraPlaybackLink::GetPlaybackPicture(int window) {
    if (window < 0 || window >= GetCameraWindowCount()) {
        return nullptr;
    }
    return m_pictures[static_cast<size_t>(window)];
}

void CCameraPlaybackLink::InvalidateCameraWindow(int window) {
    if (const auto picture = GetPlaybackPicture(window)) {
        plat::PostMessageCoalesced(picture->target, WTM_CAMERA_REFRESH);
    }
}

void CCameraPlaybackLink::SetCameraCaption(int window, const std::string& caption) {
    if (const auto picture = GetPlaybackPicture(window)) {
        plat::PostOwned(picture->target, WTM_CAMERA_CAPTION, std::make_unique<std::string>(caption));
    }
}

// The mutex is not recursive, so an action that called SetPlaybackDialog or InPlaybackMode here
// would deadlock. SetPlaybackDialog waits for a running action to finish.
void CCameraPlaybackLink::InPlaybackMode(const std::function<void()>& action) {
    std::lock_guard guard(m_modeLock);
    if (m_dialog != plat::kNoTarget) {
        action();
    }
}

plat::TargetId CCameraPlaybackLink::GetPlaybackDialog() const {
    return m_dialog.load();
}

void CCameraPlaybackLink::OnEndOfRecordings() {
    if (m_handlers.onEndOfRecordings) {
        m_handlers.onEndOfRecordings();
    }
}

void CCameraPlaybackLink::StepForwardCommand() {
    if (m_handlers.onStepForward) {
        m_handlers.onStepForward();
    }
}

void CCameraPlaybackLink::SetPlaybackDialog(plat::TargetId dialog) {
    std::lock_guard guard(m_modeLock);
    m_dialog = dialog;
}

void CCameraPlaybackLink::SetSoundOutput(int device, int format) {
    m_nSoundOutput = device;
    m_nSoundFormat = format;
}

} // namespace kxviewer
