/*
 * Runs one function at a time on a std::thread and tracks its end through a State shared with that
 * thread. Start gives each run a fresh State, so an older detached thread can only mark its own.
 */
#include "nodara/base/ThreadWrapper.h"

#include <system_error>

namespace nodaralib {

ThreadWrapper::~ThreadWrapper() {
    ReleaseThread();
}

void ThreadWrapper::ReleaseThread() {
    if (!thread_.joinable()) {
        return;
    }
    // Joins only a thread already marked finished, so the wait is short; a thread releasing itself
    // must detach, as joining itself would fail.
    if (!IsRunning() && thread_.get_id() != std::this_thread::get_id()) {
        thread_.join();
    } else {
        thread_.detach();
    }
}

void ThreadWrapper::Start(ThreadFunction function, void* argument) {
    ReleaseThread();
    auto state = std::make_shared<State>();
    // Held until threadId_ is set, so a quick function cannot be marked finished before that.
    std::lock_guard<std::mutex> lock(state->mutex);
    state_ = state;
    state->finished = false;
    try {
        thread_ = std::thread([state, function, argument] {
            function(argument);
            std::lock_guard<std::mutex> done(state->mutex);
            state->finished = true;
        });
        threadId_ = thread_.get_id();
    } catch (const std::system_error&) {
        state->finished = true;
        threadId_ = std::thread::id();
    }
}

bool ThreadWrapper::IsRunning() const {
    std::lock_guard<std::mutex> lock(state_->mutex);
    return !state_->finished;
}

void ThreadWrapper::Join() {
    if (!thread_.joinable()) {
        return;
    }
    if (thread_.get_id() == std::this_thread::get_id()) {
        // A thread cannot wait for itself; let it end on its own.
        thread_.detach();
        return;
    }
    thread_.join();
}

void ThreadWrapper::Detach() {
    if (thread_.joinable()) {
        thread_.detach();
    }
    // A fresh State reads as finished, while the detached thread keeps the old one.
    state_ = std::make_shared<State>();
}

} // namespace nodaralib
