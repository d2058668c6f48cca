#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <thread>

// Ends the test program when the thread under test does not get through its
// part in time: a lock-up would otherwise hang the run until its time-out.
class LockUpWatch {
public:
    LockUpWatch(int seconds, const char* what)
        : m_thread([this, seconds, what] {
              std::unique_lock lock(m_mutex);
              if (!m_done.wait_for(lock, std::chrono::seconds(seconds), [this] { return m_finished; })) {
                  std::fprintf(stderr, "the desk locked up: %s\n", what);
                  std::abort();
              }
          }) {}
    ~LockUpWatch() {
        {
            std::lock_guard lock(m_mutex);
            m_finished = true;
        }
        m_done.notify_all();
        m_thread.join();
    }
    LockUpWatch(const LockUpWatch&) = delete;
    LockUpWatch& operator=(const LockUpWatch&) = delete;

private:
    std::mutex m_mutex;
    std::condition_variable m_done;
    bool m_finished = false;
    std::thread m_thread;
};
