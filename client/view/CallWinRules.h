#pragma once

#include <cstdint>
#include <ctime>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

// The receive bit rate as the status window shows it. The rate is read at most
// once a second, and only while a session is logged in, since reading it
// restarts the sessions' byte counts.
class CBitRateDisplay {
public:
    static constexpr uint64_t kIntervalMs = 1000;

    // "%6.1f Kbps" above 0.1 kbit/s, else the empty text.
    static std::string Format(double kbps);

    // One tick of the status timer at nowMs (monotonic). True when the rate
    // was read; Text() then holds what the field shows.
    bool OnTick(uint64_t nowMs, bool anyConnected, const std::function<double()>& readRate);
    const std::string& Text() const { return m_text; }
    // All hosts disconnected: the field is emptied.
    void Clear() { m_text.clear(); }

private:
    uint64_t m_lastTickMs = 0;
    std::string m_text;
};

// Warning lines that wait for the log page, which exists only once the first
// full-screen window has built its control bar. Safe from any thread.
class CPendingWarnings {
public:
    void Add(std::string text);
    // Every waiting line in order; the list is then empty.
    std::vector<std::string> TakeAll();
    bool Empty() const;

private:
    mutable std::mutex m_lock;
    std::vector<std::string> m_lines;
};

// The date and time field: the local time in its long form, as
// "Thursday, December 17, 2026 11:20:25" (day without a leading zero) in the
// current locale's names.
std::string FormatStatusDate(const struct tm& local);
