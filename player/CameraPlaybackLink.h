#pragma once

#include "client/playback/PlayerServices.h"

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

namespace kxviewer {

// The camera windows as the playback engine sees them: each window's playback
// picture and its message target, nothing that the user-interface thread may
// free. Made on the user-interface thread; the engine calls it on its worker.
// The mode lock is held while the engine's action runs, so the dialog cannot
// be taken away meanwhile; the action may read the dialog (an atomic, no lock).
class CCameraPlaybackLink : public IPlayerView {
public:
    struct Handlers {
        // The playback dialog's end-of-recordings and step-forward handlers
        // (engine thread); unset: nothing happens.
        std::function<void()> onEndOfRecordings;
        std::function<void()> onStepForward;
    };

    // pictures[i] is camera window i's playback picture.
    CCameraPlaybackLink(std::vector<std::shared_ptr<CPlaybackPicture>> pictures, Handlers handlers = {});

    int GetCameraWindowCount() const override;
    std::shared_ptr<CPlaybackPicture> GetPlaybackPicture(int window) override;
    void InvalidateCameraWindow(int window) override;
    void SetCameraCaption(int window, const std::string& caption) override;
    int GetLayoutMode() const override { return m_nLayoutMode.load(); }
    bool IsFullScreenDisplay() const override { return m_bFullScreen.load(); }
    // The play time goes to the playback dialog only while there is one.
    void InPlaybackMode(const std::function<void()>& action) override;
    plat::TargetId GetPlaybackDialog() const override;
    void OnEndOfRecordings() override;
    void StepForwardCommand() override;
    int GetSoundOutputDevice() const override { return m_nSoundOutput.load(); }
    int GetPlaybackSoundFormat() const override { return m_nSoundFormat.load(); }

    // User-interface thread: what the view decides.
    void SetLayoutMode(int mode) { m_nLayoutMode = mode; }
    void SetFullScreen(bool on) { m_bFullScreen = on; }
    void SetPlaybackDialog(plat::TargetId dialog);
    void SetSoundOutput(int device, int format);

private:
    const std::vector<std::shared_ptr<CPlaybackPicture>> m_pictures;
    const Handlers m_handlers;
    std::atomic<int> m_nLayoutMode{0};
    std::atomic<bool> m_bFullScreen{false};
    std::atomic<int> m_nSoundOutput{-1};
    std::atomic<int> m_nSoundFormat{0};
    std::mutex m_modeLock;
    std::atomic<plat::TargetId> m_dialog{plat::kNoTarget};
};

} // namespace kxviewer
