/*
 * Converts between minutes of the day and pixels on the time line, and builds the bands to paint.
 * PaintBands returns them in painting order, so later bands cover earlier ones: background,
 * archives, recordings, then the selection. The selection's lower end can come from
 * EndPageLowerBound, whose -1 means no selection. The remaining functions colour the months and
 * keep a day within its month.
 */
#include "controls/taskowiz/rules/TimeLine.h"

#include "platform/time/CivilDate.h"

#include <algorithm>
#include <climits>
#include <cmath>

namespace taskowiz {

int MinuteToX(int width, int minute) {
    // Rounds to the nearest pixel: at width 720, minute 90 lands on 45. Clamping to half the int
    // range keeps the cast defined and leaves room for the + 1 in PaintBands.
    const double x = std::floor(static_cast<double>(width) * minute / 60.0 / 24.0 + 0.5);
    return static_cast<int>(std::clamp(x, static_cast<double>(INT_MIN / 2), static_cast<double>(INT_MAX / 2)));
}

int XToMinute(int width, int x) {
    if (width <= 0) {
        return 0;
    }
    // The product is formed in 64 bits, since x times 1440 overflows an int from about 1.5 million
    // pixels.
    return static_cast<int>(static_cast<int64_t>(x) * kMinutesPerDay / width);
}

TimeOfDay TimeAtMarker(int offset, int width, int keepSecond) {
    int minutes = 0;
    if (width > 0) {
        minutes = static_cast<int>(std::trunc(static_cast<double>(offset) / width * 60.0 * 24.0));
    }
    minutes = std::clamp(minutes, 0, kMinutesPerDay);
    // The right edge would read 24:00, which is not a time of this day, so it becomes the last
    // second and keepSecond is ignored.
    if (minutes == kMinutesPerDay) {
        return TimeOfDay{23, 59, 59};
    }
    return TimeOfDay{minutes / 60, minutes % 60, std::clamp(keepSecond, 0, 59)};
}

bool HitsSpan(int minute, std::span<const MinuteSpan> spans) {
    return std::any_of(spans.begin(), spans.end(),
                       [minute](const MinuteSpan& s) { return minute >= s.start && minute <= s.end; });
}

std::vector<Band> PaintBands(int width, int height, std::span<const MinuteSpan> archives,
                             std::span<const MinuteSpan> recordings, int lowerBound, int currentMinute) {
    std::vector<Band> bands;
    bands.push_back(Band{0, 0, width, height, Fill::Background});
    int previousRight = INT_MIN;
    const auto addSpans = [&](std::span<const MinuteSpan> spans, Fill fill) {
        for (const MinuteSpan& span : spans) {
            int left = MinuteToX(width, span.start);
            // A span is at least one pixel wide, so a very short recording still shows.
            int right = std::max(MinuteToX(width, span.end), left + 1);
            // Closes a one-pixel gap left by rounding: after a band ending at 100, one starting at
            // 101 is drawn from 100. previousRight carries over from the archives to the first
            // recording.
            if (previousRight != INT_MIN && left == previousRight + 1) {
                left = previousRight;
            }
            bands.push_back(Band{left, 0, right, height, fill});
            previousRight = right;
        }
    };
    addSpans(archives, Fill::Archive);
    addSpans(recordings, Fill::Recording);
    if (lowerBound >= 0) {
        const int a = MinuteToX(width, lowerBound);
        const int b = MinuteToX(width, currentMinute);
        const int left = std::min(a, b);
        const int right = std::max(std::max(a, b), left + 1);
        bands.push_back(Band{left, 2, right, height - 2, Fill::Selection});
    }
    return bands;
}

int EndPageLowerBound(double start, int year, int month, int day) {
    const DateParts s = PartsOf(start);
    if (!s.IsValid() || year < 0 || month < 0 || day < 0) {
        return -1;
    }
    if (s.SameDay(year, month, day)) {
        return s.hour * 60 + s.minute;
    }
    // Months stay below 13 and days below 32, so the key sorts like the calendar. It serves only
    // for comparing, not for counting days. A later day is open from minute 0; an earlier one gets
    // its bound at the day's end.
    const auto key = [](int y, int m, int d) { return (static_cast<int64_t>(y) * 13 + m) * 32 + d; };
    return key(year, month, day) > key(s.year, s.month, s.day) ? 0 : kMinutesPerDay;
}

std::array<MonthColour, 12> MonthColours(int year, std::span<const double> recordings,
                                         std::span<const double> archives) {
    std::array<MonthColour, 12> colours{};
    colours.fill(MonthColour::Black);
    const auto paint = [&](std::span<const double> dates, MonthColour colour) {
        for (const double date : dates) {
            const DateParts p = PartsOf(date);
            if (p.IsValid() && p.year == year) {
                colours[static_cast<size_t>(p.month - 1)] = colour;
            }
        }
    };
    // Recordings are painted last, so a month that has both ends up red.
    paint(archives, MonthColour::Blue);
    paint(recordings, MonthColour::Red);
    return colours;
}

int ClampDay(int year, int month, int day) {
    if (month < 1 || month > 12) {
        return day;
    }
    return std::clamp(day, 1, plat::DaysInMonthOf(year, month));
}

} // namespace taskowiz
