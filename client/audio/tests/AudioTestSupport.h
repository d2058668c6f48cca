#pragma once

#include "platform/messages/MessageLoop.h"
#include "platform/sync/Event.h"
#include "platform/sync/ThisThread.h"

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>

// Polls a condition that another thread makes true; false after the time-out.
inline bool WaitUntil(const std::function<bool()>& pred,
                      std::chrono::milliseconds timeout = std::chrono::seconds(5)) {
    auto until = std::chrono::steady_clock::now() + timeout;
    while (!pred()) {
        if (std::chrono::steady_clock::now() > until) {
            return false;
        }
        plat::Sleep(1);
    }
    return true;
}

// Counts events that arrive on other threads.
class EventCounter {
public:
    void Add() {
        std::lock_guard lock(m_mutex);
        ++m_count;
        m_changed.notify_all();
    }
    int Count() {
        std::lock_guard lock(m_mutex);
        return m_count;
    }
    bool WaitFor(int count, std::chrono::milliseconds timeout = std::chrono::seconds(5)) {
        std::unique_lock lock(m_mutex);
        return m_changed.wait_for(lock, timeout, [&] { return m_count >= count; });
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
    int m_count = 0;
};

// Returns once the loop has run everything posted to it before this call (thread
// messages included); false when the loop is gone or stuck.
inline bool RunsPosted(const plat::LoopHandle& loop, uint32_t timeoutMs = 5000) {
    auto done = std::make_shared<plat::Event>(true, false);
    return loop.Post([done] { done->Set(); }) && done->Wait(timeoutMs) == plat::WAIT_OBJECT_0;
}
