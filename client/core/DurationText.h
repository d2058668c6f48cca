#pragma once

#include <cstdint>
#include <string>

// Texts for durations and sizes shown in dialogs and the status window.

// "%d days", "%d day %d hour(s)", "%d hours", "%d hour %d min",
// "%d min %d sec" or "%d sec", by the size of the span.
std::string FormatTimeSpan(int64_t seconds);

// The leading number formatted with the caller's string-table format (one
// %ld, e.g. "Disconnected. Duration %ld"), then the unit text:
//   at least 25 hours: days, then " days, %ld hrs, %ld min"
//   at least 1 hour:   hours, then " hrs, %ld min"
//   at least 1 minute: minutes, then " min"
//   otherwise:         seconds, then " sec"
std::string FormatDurationLong(const std::string& format, int64_t spanSeconds);

// The short form: seconds below a minute, minutes below 90 minutes, else
// hours and minutes.
std::string FormatDurationShort(const std::string& format, int64_t spanSeconds);

// "%.2f Gb", "%.2f Mb" or "%.2f Kb" when the count is at least one such unit
// (1024-based), else "%d bytes".
std::string FormatByteSize(uint64_t byteCount);
