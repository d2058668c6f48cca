#pragma once

#include "nodara/base/DelegateMember.h"
#include "nodara/base/Logger.h"
#include "nodara/checkpoint/DispatcherBase.h"
#include "nodara/types/Guid.h"

#include "platform/time/Tick.h"

#include <chrono>
#include <cstdio>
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

// Keeps the library's log lines while it lives.
class LogCapture {
public:
    LogCapture() {
        nodaralib::Logger::onLoggerWrite() += &delegate_;
        nodaralib::Logger::Activate();
    }
    ~LogCapture() {
        nodaralib::Logger::Deactivate();
        nodaralib::Logger::onLoggerWrite() -= &delegate_;
    }
    bool Contains(const std::string& text) {
        std::lock_guard<std::mutex> lock(mutex_);
        for (const std::string& line : lines_) {
            if (line.find(text) != std::string::npos) {
                return true;
            }
        }
        return false;
    }

private:
    void OnLine(const char* line) {
        std::lock_guard<std::mutex> lock(mutex_);
        lines_.emplace_back(line);
    }

    std::mutex mutex_;
    std::vector<std::string> lines_;
    nodaralib::DelegateMember<LogCapture, const char*> delegate_{this, &LogCapture::OnLine, false, false};
};

} // namespace nodaratest
