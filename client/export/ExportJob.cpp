/*
 * Turns job times into the seconds and local times an export counts in, and a worker's seconds
 * into the percent that a snapshot reports.
 */
#include "client/export/ExportJob.h"

#include "client/export/ExportNotice.h"
#include "client/export/ExportState.h"
#include "client/core/SystemTimeUtils.h"
#include "platform/time/CalendarTime.h"

#include <algorithm>

int ExportTotalSeconds(const plat::SYSTEMTIME& start, const plat::SYSTEMTIME& end) {
    const int64_t seconds = SystemTimeSpan(end, start) / static_cast<int64_t>(plat::kFileTimeTicksPerSecond);
    // A span under one second still gives 1, and a very long one stops at INT32_MAX instead of
    // overflowing the int.
    return static_cast<int>(std::clamp<int64_t>(seconds, 1, INT32_MAX));
}

plat::SYSTEMTIME ExportLocalTime(int64_t time) {
    plat::SYSTEMTIME t{};
    plat::CalendarTime(static_cast<time_t>(time)).GetAsSystemTime(t);
    t.wMilliseconds = 0;
    return t;
}

void CExportState::SetProgress(int processedSeconds, int totalSeconds) {
    const int total = std::max(totalSeconds, 1);
    const int processed = std::max(processedSeconds, 0);
    // Widened to 64 bits because processed * 100 overflows an int above some 21 million seconds.
    // 30 of 120 gives 25; 130 of 120 stays at 100.
    const int percent = static_cast<int>(std::min<int64_t>(int64_t{processed} * 100 / total, 100));
    std::lock_guard guard(m_lock);
    m_nProcessed = processed;
    m_nPercent = std::max(m_nPercent, percent);
}

std::string FormatLongDateTime(const plat::SYSTEMTIME& t) {
    return plat::CalendarTime(t).Format("%A, %B %d, %Y %X");
}
