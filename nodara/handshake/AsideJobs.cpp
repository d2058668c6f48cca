/*
 * Runs posted closures on one lazily started thread. Post, Stop and Run share the queue, the stop
 * flag and the thread handle under one mutex, and the condition variable wakes Run after a change.
 */
#include "nodara/handshake/AsideJobs.h"

namespace nodaralib {

bool AsideJobs::Post(std::function<void()> job) {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (stopped_) {
            return false;
        }
        jobs_.push_back(std::move(job));
        if (!thread_.joinable()) {
            thread_ = std::thread([this] { Run(); });
        }
    }
    changed_.notify_all();
    return true;
}

void AsideJobs::Stop() {
    std::thread thread;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        stopped_ = true;
        jobs_.clear();
        // Moved out of the member so that join runs with the mutex free; Run needs that mutex to
        // see stopped_ and return.
        thread.swap(thread_);
    }
    changed_.notify_all();
    if (thread.joinable()) {
        thread.join();
    }
}

void AsideJobs::Run() {
    for (;;) {
        std::function<void()> job;
        {
            std::unique_lock<std::mutex> lock(mutex_);
            changed_.wait(lock, [this] { return stopped_ || !jobs_.empty(); });
            if (stopped_) {
                return;
            }
            job = std::move(jobs_.front());
            jobs_.pop_front();
        }
        job();
    }
}

} // namespace nodaralib
