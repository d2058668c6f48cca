#pragma once

#include "nodara/base/DelegateMember.h"
#include "nodara/base/Logger.h"
#include "nodara/checkpoint/DispatcherBase.h"
#include "nodara/tests/LogCapture.h"
#include "nodara/types/Guid.h"

#include "platform/time/Tick.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace nodaratest {

inline std::string BytesHex(const nodaralib::Guid& id) {
    std::string text;
    char digits[3];
    for (int i = 0; i < nodaralib::Guid::ByteLength; ++i) {
        std::snprintf(digits, sizeof(digits), "%02x", id.ToByteArray()[i]);
        text += digits;
    }
    return text;
}

inline nodaralib::Guid GuidFilled(uint8_t first) {
    uint8_t bytes[16];
    for (int i = 0; i < 16; ++i) {
        bytes[i] = static_cast<uint8_t>(first + i);
    }
    return nodaralib::Guid(bytes, 0);
}

// Moves the hand clock by totalMs in steps, giving the library's threads real time to see each
// step (their waits stay on the real clock).
inline void StepClock(plat::ScopedTickOverride& clock, uint64_t totalMs, uint64_t stepMs = 10) {
    for (uint64_t done = 0; done < totalMs; done += stepMs) {
        clock.Advance(stepMs);
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
}

// A hand-moved clock that the library's threads keep up with, however busy the machine: after
// each step it waits until a thread other than the test's own has read the new time (a dispatcher
// loop reads it once a cycle), so that no thread sees the clock jump by more than one step.
// `Now` is the test's own read and does not count. A step waits at most maxWaitMs of real time
// (a loop that has nothing to do reads nothing), and not at all once `awaited` says there is
// nothing left to wait for.
class LockstepClock {
public:
    explicit LockstepClock(uint64_t startMs) : now_(startMs), override_([this] { return Read(); }) {}

    uint64_t Now() const { return now_.load(); }
    void Advance(uint64_t ms) { now_.fetch_add(ms); }

    // Moves by totalMs in steps of stepMs. After each step waits for `reads` clock reads by other
    // threads, then until `turns` (a loop's turn counter) has moved on by two, so that one whole
    // turn of that loop ran at the new time, and then for `ready` (all within maxWaitMs), while
    // `awaited` holds. Returns the steps whose waits ran out of time: after those the clock may
    // have run ahead of the loops it was meant to keep in step with.
    struct Waits {
        std::function<bool()> awaited;
        std::function<bool()> ready;
        int reads = 1;
        int maxWaitMs = 2000;
        std::function<uint64_t()> turns;
    };
    int Step(uint64_t totalMs, uint64_t stepMs, const Waits& waits) {
        int late = 0;
        for (uint64_t done = 0; done < totalMs; done += stepMs) {
            uint64_t before = 0;
            {
                std::lock_guard<std::mutex> lock(mutex_);
                now_.fetch_add(stepMs);
                before = reads_;
            }
            // Read after the step: a turn counted from here on began at the new time.
            const uint64_t turnsBefore = waits.turns ? waits.turns() : 0;
            // Asked without the lock: the library may read the clock under a lock of its own.
            if (waits.awaited && !waits.awaited()) {
                continue;
            }
            const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(waits.maxWaitMs);
            bool kept = true;
            {
                std::unique_lock<std::mutex> lock(mutex_);
                kept = readCv_.wait_until(lock, until,
                                          [&] { return reads_ >= before + static_cast<uint64_t>(waits.reads); });
            }
            while (kept && waits.turns && waits.turns() < turnsBefore + 2) {
                kept = std::chrono::steady_clock::now() < until;
                std::this_thread::sleep_for(std::chrono::microseconds(200));
            }
            while (kept && waits.ready && !waits.ready()) {
                kept = std::chrono::steady_clock::now() < until;
                std::this_thread::sleep_for(std::chrono::microseconds(200));
            }
            late += kept ? 0 : 1;
        }
        return late;
    }
    int Step(uint64_t totalMs, uint64_t stepMs = 10) { return Step(totalMs, stepMs, Waits{}); }

    // Waits (at most maxWaitMs of real time) until other threads have read the clock `count`
    // times from now on: a thread that starts late must not see its first time after a step.
    void AwaitReads(int count, int maxWaitMs = 20000) {
        std::unique_lock<std::mutex> lock(mutex_);
        const uint64_t before = reads_;
        readCv_.wait_for(lock, std::chrono::milliseconds(maxWaitMs),
                         [&] { return reads_ >= before + static_cast<uint64_t>(count); });
    }

private:
    uint64_t Read() {
        const uint64_t now = now_.load();
        if (std::this_thread::get_id() != testThread_) {
            {
                std::lock_guard<std::mutex> lock(mutex_);
                ++reads_;
            }
            readCv_.notify_all();
        }
        return now;
    }

    std::atomic<uint64_t> now_;
    const std::thread::id testThread_ = std::this_thread::get_id();
    std::mutex mutex_;
    std::condition_variable readCv_;
    uint64_t reads_ = 0;
    plat::ScopedTickOverride override_;
};

// The hand clock moved as StepClock moves one, without waiting for anybody.
inline void StepClock(LockstepClock& clock, uint64_t totalMs, uint64_t stepMs = 10) {
    for (uint64_t done = 0; done < totalMs; done += stepMs) {
        clock.Advance(stepMs);
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
}

// Everything a dispatcher reports, with the clock value when it came.
struct DispatcherEvents {
    struct Stamped {
        std::string id;  // message id, byte form in hex
        int type = 0;
        uint64_t at = 0;
        bool flag = false;
    };

    std::mutex mutex;
    std::vector<Stamped> sent;
    std::vector<Stamped> received;
    std::vector<Stamped> timedOut;
    std::vector<Stamped> callbacks;
    std::vector<uint64_t> tooLongWaits;
    std::vector<uint64_t> lost;
    int recovered = 0;
    int recoveryFailed = 0;
    int socketErrors = 0;

    static Stamped Stamp(const nodaralib::CheckPointMessage& m, bool flag = false) {
        return {BytesHex(m.messageId), m.messageType, plat::MonotonicMs(), flag};
    }
    void OnSent(nodaralib::CheckPointMessage& m) { Add(sent, Stamp(m)); }
    void OnReceive(nodaralib::DispatcherBase*, nodaralib::CheckPointMessage& m, nodaralib::IPEndPoint) {
        Add(received, Stamp(m));
    }
    void OnTimeout(nodaralib::DispatcherBase*, nodaralib::CheckPointMessage& m) { Add(timedOut, Stamp(m)); }
    void OnCallback(nodaralib::CheckPointMessage& m, bool ok) { Add(callbacks, Stamp(m, ok)); }
    void OnTooLong(nodaralib::DispatcherBase*) { Add(tooLongWaits, plat::MonotonicMs()); }
    void OnLost(nodaralib::DispatcherBase*) { Add(lost, plat::MonotonicMs()); }
    void OnRecovered(nodaralib::DispatcherBase*) { Count(recovered); }
    void OnRecoveryFailed(nodaralib::DispatcherBase*) { Count(recoveryFailed); }
    void OnSocketError(nodaralib::DispatcherBase*) { Count(socketErrors); }

    // The base events of any dispatcher.
    void Watch(nodaralib::DispatcherBase& d) {
        using namespace nodaralib;
        d.onMessageSentSuccess += new DelegateMember<DispatcherEvents, CheckPointMessage&>(
            this, &DispatcherEvents::OnSent, true, false);
        d.onReceiveMessage += new DelegateMember<DispatcherEvents, DispatcherBase*, CheckPointMessage&, IPEndPoint>(
            this, &DispatcherEvents::OnReceive, true, false);
        d.onMessageTimeout += new DelegateMember<DispatcherEvents, DispatcherBase*, CheckPointMessage&>(
            this, &DispatcherEvents::OnTimeout, true, false);
        d.onDispatcherSocketError +=
            new DelegateMember<DispatcherEvents, DispatcherBase*>(this, &DispatcherEvents::OnSocketError, true, false);
    }
    // A completion callback that frees itself after its one call.
    nodaralib::DispatcherCallback* Callback() {
        return new nodaralib::DelegateMember<DispatcherEvents, nodaralib::CheckPointMessage&, bool>(
            this, &DispatcherEvents::OnCallback, true, false);
    }

    template <class T> std::vector<T> Copy(const std::vector<T>& v) {
        std::lock_guard<std::mutex> lock(mutex);
        return v;
    }
    int Read(const int& n) {
        std::lock_guard<std::mutex> lock(mutex);
        return n;
    }
    size_t CountOf(const std::vector<Stamped>& v, const std::string& id) {
        std::lock_guard<std::mutex> lock(mutex);
        size_t n = 0;
        for (const Stamped& s : v) {
            n += s.id == id ? 1 : 0;
        }
        return n;
    }

private:
    template <class T> void Add(std::vector<T>& v, T value) {
        std::lock_guard<std::mutex> lock(mutex);
        v.push_back(std::move(value));
    }
    void Count(int& n) {
        std::lock_guard<std::mutex> lock(mutex);
        ++n;
    }
};

} // namespace nodaratest
