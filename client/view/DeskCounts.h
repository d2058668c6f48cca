#pragma once

#include <atomic>

// The number of camera windows the desk uses and the number of digital
// outputs it shows, shared by the desk's rules (user-interface thread) and
// the sessions that report their host's counts (workers). Plain atomics: each
// value is written whole by one side at a time.
class CDeskCounts {
public:
    static constexpr int kMaxCameras = 64;

    int GetCameraCount() const { return m_nCameraCount.load(); }
    int GetOutputCount() const { return m_nOutputCount.load(); }

    // A connection begins: every camera window is in use, no outputs.
    void Reset() {
        m_nCameraCount = kMaxCameras;
        m_nOutputCount = 0;
    }
    // Local playback uses every camera window.
    void SetCameraCount(int count) { m_nCameraCount = count; }
    // A host's system information arrived. Outside group mode its camera and
    // output counts become the desk's own; a group keeps its own layout and
    // cells, so a member's counts change nothing. Returns whether they were taken.
    bool TakeHostCounts(bool groupMode, int cameras, int outputs);

private:
    std::atomic<int> m_nCameraCount{kMaxCameras};
    std::atomic<int> m_nOutputCount{0};
};
