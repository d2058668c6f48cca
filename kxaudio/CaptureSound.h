#pragma once

#include "kxaudio/CaptureShared.h"
#include "platform/messages/Message.h"
#include "platform/messages/MessageLoop.h"
#include "platform/sound/WaveIn.h"
#include "platform/sync/Event.h"

#include <atomic>
#include <cstdint>
#include <list>
#include <memory>
#include <thread>
#include <vector>

// Thread messages of the capture thread.
inline constexpr plat::UINT WTM_CAPTURESTART = 0x52C; // wParam: wave-in device
inline constexpr plat::UINT WTM_CAPTURESTOP = 0x52D;
inline constexpr plat::UINT WTM_CAPTUREQUIT = 0x52E;

// The capture thread: keeps buffers of one second queued on the wave-in device
// and hands each filled one to the host's callback.
//
// It is a plain std::thread with a message loop: the library's unload (inside the
// host's dlclose, under the loader's lock) waits for it, so on its way out it
// must not need that lock (as a first use of a thread-local object would).
class CCaptureSound {
public:
    explicit CCaptureSound(std::shared_ptr<CaptureShared> shared);
    // Waits for the thread; the board destroys it only once it has ended.
    ~CCaptureSound();
    CCaptureSound(const CCaptureSound&) = delete;
    CCaptureSound& operator=(const CCaptureSound&) = delete;

    // Returns once the thread takes messages.
    void Start();
    bool PostThreadMessage(plat::UINT message, plat::WPARAM wParam = 0, plat::LPARAM lParam = 0);
    // True once the thread has ended (then joined); false after the time-out.
    bool WaitForEnd(uint32_t timeoutMs);
    bool IsCaptureThread() const { return std::this_thread::get_id() == m_thread.get_id(); }

    // From now on filled buffers are ignored (the library is going away).
    void SetExiting() { m_bExiting = true; }

    static constexpr int kBufferCount = 5;

private:
    struct Buffer {
        plat::WAVEHDR header;
        std::vector<uint8_t> data;
    };

    void ThreadMain(plat::Event& ready);
    void OnThreadMessage(plat::UINT message, plat::WPARAM wParam, plat::LPARAM lParam);
    void OnStartCapture(uint32_t deviceId);
    void OnStopCapture();
    void OnData(plat::WAVEHDR* header, uint64_t serial);
    bool AddFreshBuffer();
    void CallHost(Buffer& buffer);

    std::shared_ptr<CaptureShared> m_shared;
    std::atomic<bool> m_bExiting{false};
    std::thread m_thread;
    plat::LoopHandle m_loop;
    plat::Event m_ended{true, false};

    // Capture thread only.
    std::unique_ptr<plat::WaveIn> m_hWaveIn;
    std::list<std::unique_ptr<Buffer>> m_buffers;
    uint64_t m_nextSerial = 1;
};
