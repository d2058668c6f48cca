#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>

namespace nodaralib {

// One thread beside the handshake worker for requests that wait on the network for seconds (a
// gateway's port mapping), so that the worker, which serves every handshake, never waits for
// them. Jobs run one after another in the order posted; the thread starts with the first.
// Stop drops the jobs not started and waits for the running one (each job bounds its own time).
// A job must not hold a pointer to anything that may end before Stop.
class AsideJobs {
public:
    AsideJobs() = default;
    ~AsideJobs() { Stop(); }
    AsideJobs(const AsideJobs&) = delete;
    AsideJobs& operator=(const AsideJobs&) = delete;

    // False after Stop (the job is dropped).
    bool Post(std::function<void()> job);
    void Stop();

private:
    void Run();

    std::mutex mutex_;
    std::condition_variable changed_;
    std::deque<std::function<void()>> jobs_;
    bool stopped_ = false;
    std::thread thread_;
};

} // namespace nodaralib
