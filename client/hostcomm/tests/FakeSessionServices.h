/*
 * Answers session and window queries from values that may change while worker threads run. Single
 * values that workers share are mostly atomics, and the lists are guarded by the mutex, so a test
 * can adjust a flag in mid-run and read a list through Updates or RecordedFrames. Some calls feed
 * later answers: SetHostCounts changes what GetCameraCount returns, and SelectBigWindowCamera
 * changes what GetBigWindowCamera returns. Others only count or record, or do nothing.
 */
#pragma once

#include "client/video/HostInfo.h"
#include "client/hostcomm/SessionServices.h"
#include "client/video/VWndSession.h"

#include <array>
#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace hostcomm_test {

// Stands in for the main view, the connection manager, the view manager and
// the recording manager: plain values the test sets, and a record of what the
// sessions and windows asked for. Any thread may call it.
class FakeSessionServices : public ISessionServices {
public:
    // --- IVWndServices ---
    int GetCameraCount() const override { return cameraCount.load(); }
    bool IsPlaybackMode() const override { return playbackMode.load(); }
    bool IsRemotePlaybackOpen() const override { return false; }
    bool IsArchiveWizardOpen() const override { return false; }
    uint8_t GetLoginOption() const override { return 0; }
    // Derived from the mode, so a test switches both answers with one field: 0 means not
    // monitoring, any other value means monitoring.
    bool IsMonitoring() const override { return monitoringMode.load() != 0; }
    int GetLayoutMode() const override { return layoutMode.load(); }
    bool IsFullScreenMode() const override { return fullScreen.load(); }
    int GetBigWindowCamera() const override { return bigWindowCamera.load(); }
    void SelectBigWindowCamera(int window) override { bigWindowCamera = window; }
    void RedrawBigWindow() override {}
    void OnCameraUpdate(int window) override {
        std::lock_guard lock(mutex);
        updates.push_back(window);
    }
    bool IsRecording() const override { return recording.load(); }
    void PostRecordFrame(int window) override {
        std::lock_guard lock(mutex);
        recordedFrames.push_back(window);
    }
    bool IsAnyConnected() const override { return true; }
    std::shared_ptr<CVWndSession> GetSessionAt(int position) const override {
        std::lock_guard lock(mutex);
        // A position outside the list and a session that has already been destroyed both give
        // null, so callers have to check the result.
        return position >= 0 && position < static_cast<int>(sessions.size()) ? sessions[position].lock() : nullptr;
    }
    std::shared_ptr<CVWndSession> GetSessionBySystemId(uint32_t) const override { return nullptr; }

    // --- ISessionServices ---
    bool IsGroupMode() const override { return groupMode.load(); }
    bool IsHostCheckMode() const override { return hostCheck.load(); }
    double GetProgramVersion() const override { return programVersion; }
    int GetMonitoringMode() const override { return monitoringMode.load(); }
    int32_t GetMonitoringValue622() const override { return 622; }
    uint32_t GetMonitoringValue322() const override { return 322; }
    uint8_t GetHighResolution() const override { return highResolution.load(); }
    bool IsAcceleratedMode() const override { return accelerated.load(); }
    void RefreshAllWindows() override {
        // Counted before the hook runs, so the hook already sees this refresh in the total. The
        // hook runs without the mutex held and may therefore call back into this object.
        ++refreshes;
        if (onRefreshAll) {
            onRefreshAll();
        }
    }
    void SetHostCounts(int cameras, int outputs) override {
        // Two separate stores: a reader on another thread can briefly see the new camera count
        // beside the old output count.
        cameraCount = cameras;
        outputCount = outputs;
    }
    void SetHostAudioOn() override {}
    void SetOperatorAudioAllowed() override {}
    void StartRecording(uintptr_t) override { ++recordingStarts; }
    void SetCurrentTime(const plat::SYSTEMTIME&) override { ++timesShown; }
    // Window 3 is in full screen and 4 is not, whatever layoutMode or fullScreen say.
    bool IsCameraInFullScreen(int window) const override { return window < 4; }
    std::array<int, 4> GetQuadCameras() const override { return quad; }
    void StoreHostCameraRecord(const std::string& hostName, int camera, const HostCameraRecord&) override {
        std::lock_guard lock(mutex);
        // Keeps only which host and camera were stored; the record's contents are dropped, so a
        // test cannot check them here.
        storedRecords.emplace_back(hostName, camera);
    }

    std::vector<int> Updates() const {
        // Returns a copy made under the lock, in call order with repeats kept, so the test can
        // examine it while workers go on appending.
        std::lock_guard lock(mutex);
        return updates;
    }
    std::vector<int> RecordedFrames() const {
        std::lock_guard lock(mutex);
        return recordedFrames;
    }

    std::atomic<int> cameraCount{0};
    std::atomic<int> outputCount{0};
    std::atomic<bool> playbackMode{false};
    std::atomic<int> monitoringMode{0};
    std::atomic<int> layoutMode{0};
    std::atomic<bool> fullScreen{false};
    std::atomic<int> bigWindowCamera{-1};
    std::atomic<bool> recording{false};
    std::atomic<bool> groupMode{false};
    std::atomic<bool> hostCheck{false};
    std::atomic<uint8_t> highResolution{0};
    std::atomic<bool> accelerated{false};
    std::atomic<int> refreshes{0};
    // Runs on the caller's thread (a session's worker) after each refresh; set
    // before the sessions start.
    std::function<void()> onRefreshAll;
    std::atomic<int> recordingStarts{0};
    std::atomic<int> timesShown{0};
    // Not atomic, and neither is quad below: set both before any worker starts reading them.
    double programVersion = 5.52;
    std::array<int, 4> quad{-1, -1, -1, -1};

    mutable std::mutex mutex;
    // Weak pointers, so listing a session here does not keep it alive and its teardown still
    // happens when its real owner lets go.
    std::vector<std::weak_ptr<CVWndSession>> sessions;
    std::vector<int> updates;
    std::vector<int> recordedFrames;
    std::vector<std::pair<std::string, int>> storedRecords;
};

} // namespace hostcomm_test
