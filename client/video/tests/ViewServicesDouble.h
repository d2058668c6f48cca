/*
 * Answers the interface's queries from public fields that a test sets directly, and turns its
 * calls into stored values, counts or callbacks that the test can check.
 */
#pragma once

// The main view and its managers as the camera windows see them; shared by
// the camera-window, full-screen and view-manager tests.

#include "client/video/VWndServices.h"
#include "client/video/VWndSession.h"

#include <atomic>
#include <functional>
#include <memory>
#include <vector>

namespace vwndtest {

class FakeViewServices : public IVWndServices {
public:
    int GetCameraCount() const override { return cameraCount; }
    bool IsPlaybackMode() const override { return playback; }
    bool IsGroupMode() const override { return group; }
    bool IsRemotePlaybackOpen() const override { return false; }
    bool IsArchiveWizardOpen() const override { return false; }
    uint8_t GetLoginOption() const override { return 0; }
    bool IsMonitoring() const override { return false; }
    int GetLayoutMode() const override { return layoutMode; }
    bool IsFullScreenMode() const override { return fullScreen; }
    int GetBigWindowCamera() const override { return big; }
    // Stores any number unchecked and leaves bigRedraws alone; after a call with 5,
    // GetBigWindowCamera returns 5.
    void SelectBigWindowCamera(int window) override { big = window; }
    void RedrawBigWindow() override { ++bigRedraws; }
    void OnCameraUpdate(int window) override {
        // Calling an empty std::function throws, so a test that sets no hook gets a no-op.
        if (onUpdate) {
            onUpdate(window);
        }
    }
    bool IsRecording() const override { return recording; }
    void PostRecordFrame(int window) override {
        if (onRecord) {
            onRecord(window);
        }
    }
    bool IsAnyConnected() const override { return connected; }
    std::shared_ptr<CVWndSession> GetSessionAt(int position) const override {
        // The sign is tested before the cast, since -1 as size_t would be a huge index. With two
        // sessions, positions 0 and 1 are valid and 2 gives null.
        return position >= 0 && position < static_cast<int>(sessions.size()) ? sessions[static_cast<size_t>(position)]
                                                                             : nullptr;
    }
    // Finds nothing even when sessions has entries.
    std::shared_ptr<CVWndSession> GetSessionBySystemId(uint32_t) const override { return nullptr; }

    // Atomic, so a test can change these values while worker threads read them.
    std::atomic<int> cameraCount{16};
    std::atomic<bool> playback{false};
    std::atomic<bool> group{false};
    std::atomic<int> bigRedraws{0};
    std::atomic<int> layoutMode{0};
    std::atomic<bool> fullScreen{true};
    std::atomic<int> big{-1};
    std::atomic<bool> recording{false};
    std::atomic<bool> connected{true};
    // The hooks and the vector are not atomic: set them before other threads use this object.
    std::function<void(int)> onUpdate;
    std::function<void(int)> onRecord;
    std::vector<std::shared_ptr<CVWndSession>> sessions;
};

} // namespace vwndtest
