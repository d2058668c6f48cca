#pragma once

#include <memory>
#include <mutex>
#include <thread>

namespace nodaralib {

// A started thread that marks itself finished when its function returns.
class ThreadWrapper {
public:
    using ThreadFunction = void (*)(void*);

    ThreadWrapper() = default;
    ThreadWrapper(const ThreadWrapper&) = delete;
    ThreadWrapper& operator=(const ThreadWrapper&) = delete;
    // A thread still running is left to end on its own rather than ending the process.
    ~ThreadWrapper();

    // Runs function(argument) on a new thread. When the thread cannot be created the wrapper
    // reads as finished at once. An exception escaping the function ends the process.
    void Start(ThreadFunction function, void* argument);
    bool IsRunning() const;
    // Waits without a time limit for the thread to end and releases it.
    void Join();
    // Lets the thread run on unwatched; the wrapper then reads as finished.
    void Detach();

    std::thread::id ThreadId() const { return threadId_; }

private:
    // Kept by the running thread as well, so the wrapper may go before a detached thread ends.
    struct State {
        mutable std::mutex mutex;
        bool finished = true;
    };

    void ReleaseThread();

    std::shared_ptr<State> state_ = std::make_shared<State>();
    std::thread thread_;
    std::thread::id threadId_;
};

} // namespace nodaralib
