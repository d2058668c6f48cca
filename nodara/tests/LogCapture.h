/*
 * Subscribes a delegate to the logger and stores each line it raises, so that a test can search
 * them by substring. Storing, counting and clearing share one mutex, because lines may come from
 * other threads.
 */
#pragma once

#include "nodara/base/DelegateMember.h"
#include "nodara/base/Logger.h"

#include <algorithm>
#include <mutex>
#include <string>
#include <vector>

namespace nodaratest {

// Every log line while it lives (the logger is switched on for the time).
class LogCapture {
public:
    LogCapture() : delegate_(this, &LogCapture::OnLine, false, false) {
        // Subscribed before activation, so no line written in between is missed.
        nodaralib::Logger::onLoggerWrite() += &delegate_;
        nodaralib::Logger::Activate();
    }
    ~LogCapture() {
        nodaralib::Logger::Deactivate();
        nodaralib::Logger::onLoggerWrite() -= &delegate_;
    }
    // The logger is given the address of delegate_, which in turn points at this object, so it
    // must stay in place.
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;

    bool Has(const std::string& text) { return CountOf(text) > 0; }
    bool Contains(const std::string& text) { return Has(text); }
    // Counts matching lines, not occurrences: "a" in the single line "a a" gives 1.
    int CountOf(const std::string& text) {
        std::lock_guard<std::mutex> lock(mutex_);
        return static_cast<int>(std::count_if(lines_.begin(), lines_.end(),
                                              [&](const std::string& l) { return l.find(text) != std::string::npos; }));
    }
    void Clear() {
        std::lock_guard<std::mutex> lock(mutex_);
        lines_.clear();
    }

private:
    void OnLine(const char* line) {
        std::lock_guard<std::mutex> lock(mutex_);
        lines_.emplace_back(line);
    }
    std::mutex mutex_;
    std::vector<std::string> lines_;
    nodaralib::DelegateMember<LogCapture, const char*> delegate_;
};

} // namespace nodaratest
