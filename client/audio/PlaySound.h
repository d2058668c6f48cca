#pragma once

#include "client/audio/PlaybackDrainedSink.h"
#include "platform/messages/MessageThread.h"
#include "platform/sound/WaveOut.h"
#include "platform/sync/CriticalSection.h"

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <list>
#include <mutex>
#include <memory>
#include <unordered_map>
#include <vector>

// Thread messages of the wave-out thread.
inline constexpr plat::UINT WTM_PLAYOPEN = 0x658;
inline constexpr plat::UINT WTM_PLAYCLOSE = 0x659;
inline constexpr plat::UINT WTM_PLAYQUIT = 0x65B;
inline constexpr plat::UINT WTM_PLAYRESET = 0x65C;
inline constexpr plat::UINT WTM_PLAYWAIT = 0x65D; // wParam: milliseconds

// The thread that owns the program's one wave-out device. Opening, closing and
// resetting happen on this thread in answer to its messages; the device returns
// played blocks to it (MM_WOM_DONE), where they are freed, and an empty queue is
// reported to the sound manager from here.
//
// Locks: the queue lock guards the queue list and the blocks, the device lock the
// device and every call on it; no code path holds both at once.
class CPlaySound : public plat::MessageThread {
public:
    // manager may be null (nobody to tell of an empty queue).
    explicit CPlaySound(IPlaybackDrainedSink* manager);
    ~CPlaySound() override;

    // The device the next open uses (plat::WAVE_MAPPER: the default one).
    void SetDevice(uint32_t deviceId);
    // The format record stays the caller's and must live as long as this thread.
    // A record that differs from the current one closes the device; either way
    // the thread is asked to open it.
    void SetFormat(const plat::WAVEFORMATEX* format);
    // Whether the device opens with the format (opened and closed at once).
    bool TestDevice(uint32_t deviceId, const plat::WAVEFORMATEX* format);
    // Copies the block and writes it to the device; a block the device does not
    // take is dropped at once.
    void QueueBlock(const uint8_t* data, int length);
    // Forgets the queued blocks; the device still returns (and so frees) them.
    void ClearQueue();
    // Returns every written block now, on the caller's thread.
    void Reset();
    // Blocks written and not yet returned.
    int GetQueuedCount() const { return m_queuedCount.load(); }
    // Blocks not yet returned by a device, in the queue list or not.
    size_t GetHeldBlockCount();
    // Asks the thread to end: waits still queued before the quit message, and
    // the one running, end at once (nobody is told of a drained queue any more).
    void RequestQuit();

protected:
    void OnThreadMessage(plat::UINT message, plat::WPARAM wParam, plat::LPARAM lParam) override;

private:
    struct Block {
        plat::WAVEHDR header;
        std::vector<uint8_t> data;
    };

    void OnOpen();
    void OnClose();
    void OnQuit();
    void OnReset();
    void OnWait(uint32_t ms);
    void OnDone(plat::WAVEHDR* header);
    void CloseDevice();
    bool QueueEmpty();
    void Forget(plat::WAVEHDR* header);

    IPlaybackDrainedSink* m_manager;

    plat::CriticalSection m_deviceLock;
    uint32_t m_deviceId = 0;
    const plat::WAVEFORMATEX* m_format = nullptr;
    std::unique_ptr<plat::WaveOut> m_device;

    plat::CriticalSection m_queueLock;
    std::list<plat::WAVEHDR*> m_queue;
    // Every block not yet returned by a device, queue list or not.
    std::unordered_map<plat::WAVEHDR*, std::unique_ptr<Block>> m_blocks;
    std::atomic<int> m_queuedCount{0};

    // The end asked for: a waiting thread wakes through the condition.
    std::mutex m_quitLock;
    std::condition_variable m_quitCondition;
    bool m_quitting = false;
};
