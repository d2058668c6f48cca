#pragma once

#include "controls/taskowiz/rules/DateSpans.h"

#include <array>
#include <span>
#include <vector>

// The geometry of the 24-hour time line and the rules of the date page that
// need no window: minutes to pixels and back, the marker, the painted bands,
// the end page's shading and the colours of the month buttons.
namespace taskowiz {

inline constexpr int kMinutesPerDay = 1440;

// floor(width * minute / 1440 + 0.5).
int MinuteToX(int width, int minute);
// Truncation of x * 1440 / width; 0 for a line without width.
int XToMinute(int width, int x);

struct TimeOfDay {
    int hour = 0;
    int minute = 0;
    int second = 0;
    friend bool operator==(const TimeOfDay&, const TimeOfDay&) = default;
};
// The time under the marker whose centre lies offset pixels right of the
// line's left edge: whole minutes, the second kept; the right end is
// 23:59:59, not 24:00.
TimeOfDay TimeAtMarker(int offset, int width, int keepSecond);
// A minute inside a span (bounds inclusive): a click there moves the marker.
bool HitsSpan(int minute, std::span<const MinuteSpan> spans);

// One filled rectangle of the line (right and bottom exclusive).
enum class Fill { Background, Archive, Recording, Selection };
struct Band {
    int left = 0;
    int top = 0;
    int right = 0;
    int bottom = 0;
    Fill fill = Fill::Background;
    friend bool operator==(const Band&, const Band&) = default;
};
// What the line paints, in order: the background, archives in blue, then
// recordings in red (each at least a pixel wide; a span that starts one pixel
// after the last one drawn is widened to touch it), then, with a lower bound
// (not -1), the chosen clip between it and the current minute, inset two
// pixels from the top and the bottom.
std::vector<Band> PaintBands(int width, int height, std::span<const MinuteSpan> archives,
                             std::span<const MinuteSpan> recordings, int lowerBound, int currentMinute);

// The end page's lower bound: the start's minute of the day when the shown
// day is the start's day, 0 on a later day, 1440 on an earlier one; -1 when
// either is not a date.
int EndPageLowerBound(double start, int year, int month, int day);

// The month buttons: blue for a month of the year with an archive date, red
// (over blue) for one with a recording date, black otherwise.
enum class MonthColour { Black, Blue, Red };
std::array<MonthColour, 12> MonthColours(int year, std::span<const double> recordings,
                                         std::span<const double> archives);

// The day a month button leads to: the same day, or the month's last when
// the month is shorter (the 31st into April is the 30th).
int ClampDay(int year, int month, int day);

} // namespace taskowiz
