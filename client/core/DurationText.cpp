/*
 * Picks a unit by the size of the value and prints the number in that unit. The duration functions
 * divide whole seconds, so a remainder is dropped and never rounded up, while FormatByteSize works
 * in floating point with two decimals. The two Printf helpers fill the caller's format and the
 * fixed unit texts, which are then joined.
 */
#include "client/core/DurationText.h"

#include <cstdio>

namespace {

// The format must fit its single long argument, since it comes from the caller and is not checked
// here. A result beyond 255 characters is cut.
std::string Printf(const char* fmt, long a) {
    char text[256];
    snprintf(text, sizeof(text), fmt, a);
    return text;
}

std::string Printf(const char* fmt, long a, long b) {
    char text[256];
    snprintf(text, sizeof(text), fmt, a, b);
    return text;
}

} // namespace

std::string FormatTimeSpan(int64_t seconds) {
    const int days = static_cast<int>(seconds / 86400);
    const int hours = static_cast<int>(seconds / 3600 % 24);
    const int minutes = static_cast<int>(seconds / 60 % 60);
    const int secs = static_cast<int>(seconds % 60);
    char text[64];
    // The checks run from the largest unit down, so a later branch can rely on the larger units
    // being zero. 90061 seconds are 1 day, 1 hour, 1 minute and 1 second; the second branch takes
    // them and gives "1 day 1 hour(s)".
    if (days > 1) {
        snprintf(text, sizeof(text), "%d days", days);
    } else if (days == 1) {
        snprintf(text, sizeof(text), "%d day %d hour(s)", days, hours);
    } else if (hours >= 2) {
        snprintf(text, sizeof(text), "%d hours", hours);
    } else if (hours == 1) {
        snprintf(text, sizeof(text), "%d hour %d min", hours, minutes);
    } else if (minutes >= 1) {
        snprintf(text, sizeof(text), "%d min %d sec", minutes, secs);
    } else {
        snprintf(text, sizeof(text), "%d sec", secs);
    }
    return text;
}

std::string FormatDurationLong(const std::string& format, int64_t spanSeconds) {
    const long totalHours = static_cast<long>(spanSeconds / 3600);
    const long totalMinutes = static_cast<long>(spanSeconds / 60);
    const long hourOfDay = totalHours % 24;
    const long minuteOfHour = totalMinutes % 60;
    // Days start at 25 hours, not 24: with a format of "%ld", 86400 seconds give "24 hrs, 0 min"
    // and 90000 give "1 days, 1 hrs, 0 min".
    if (totalHours >= 25) {
        return Printf(format.c_str(), static_cast<long>(spanSeconds / 86400)) +
               Printf(" days, %ld hrs, %ld min", hourOfDay, minuteOfHour);
    }
    if (totalHours >= 1) {
        return Printf(format.c_str(), totalHours) + Printf(" hrs, %ld min", minuteOfHour);
    }
    if (totalMinutes >= 1) {
        return Printf(format.c_str(), totalMinutes) + " min";
    }
    return Printf(format.c_str(), static_cast<long>(spanSeconds)) + " sec";
}

std::string FormatDurationShort(const std::string& format, int64_t spanSeconds) {
    const long totalMinutes = static_cast<long>(spanSeconds / 60);
    if (totalMinutes < 1) {
        return Printf(format.c_str(), static_cast<long>(spanSeconds)) + " sec";
    }
    // 89 minutes stay "89 min"; 90 become "1 hrs, 30 min".
    if (totalMinutes >= 90) {
        return Printf(format.c_str(), totalMinutes / 60) + Printf(" hrs, %ld min", totalMinutes % 60);
    }
    return Printf(format.c_str(), totalMinutes) + " min";
}

std::string FormatByteSize(uint64_t byteCount) {
    // 1536 bytes are 1.5 in kb and less than 1 in mb, so they give "1.50 Kb".
    const double kb = byteCount / 1024.0;
    const double mb = kb / 1024.0;
    const double gb = mb / 1024.0;
    char text[64];
    if (gb >= 1.0) {
        snprintf(text, sizeof(text), "%.2f Gb", gb);
    } else if (mb >= 1.0) {
        snprintf(text, sizeof(text), "%.2f Mb", mb);
    } else if (kb >= 1.0) {
        snprintf(text, sizeof(text), "%.2f Kb", kb);
    } else {
        snprintf(text, sizeof(text), "%d bytes", static_cast<int>(byteCount)); // below 1024
    }
    return text;
}
