#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <thread>

// Ends a sound test that stops making progress: once armed, calls the expiry
// function on its own thread when it has not been armed again or disarmed in
// time. The function runs without the watch's lock held, so it may disarm.
// Stop (or the destructor) waits for a running expiry call.
class CSoundTestWatch {
public:
    explicit CSoundTestWatch(std::function<void()> onExpired);
    ~CSoundTestWatch();
    CSoundTestWatch(const CSoundTestWatch&) = delete;
    CSoundTestWatch& operator=(const CSoundTestWatch&) = delete;

    // (Re)starts the countdown.
    void Arm(uint32_t timeoutMs);
    void Disarm();
    void Stop();

private:
    void Run();

    std::function<void()> m_onExpired;
    std::mutex m_lock;
    std::condition_variable m_changed;
    bool m_bArmed = false;
    bool m_bQuit = false;
    std::chrono::steady_clock::time_point m_deadline;
    std::thread m_thread;
};
