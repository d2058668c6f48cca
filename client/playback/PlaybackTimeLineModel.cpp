/*
 * Converts between times and pixel columns and works out what the time line shows: recorded runs,
 * the spans outside the recordings, hour ticks and the selection. SetScale sets the visible range
 * and clears the marks and the anchor. The first AddPeriod then fixes the anchor, a time paired
 * with a column, and later periods, ticks and the selection are measured from it so that their
 * rounding agrees. GreenRuns and BlueSpans read the finished marks.
 */
#include "client/playback/PlaybackTimeLineModel.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr int64_t kMinute = 60;
constexpr int64_t kHour = 3600;

// Nearest integer, halves upward.
int RoundHalfUp(double x) {
    // Based on floor, so 2.5 gives 3 and -2.5 gives -2.
    const double f = std::floor(x);
    return static_cast<int>(x - f >= 0.5 ? f + 1 : f);
}

} // namespace

CPlaybackTimeLineModel::CPlaybackTimeLineModel(int clientWidth) {
    ticks.fill(-1);
    Resize(clientWidth);
}

void CPlaybackTimeLineModel::Resize(int clientWidth) {
    // A width of zero or less still leaves one column, so TimeAtColumn has a divisor. The marks
    // are wiped, so periods must be added again afterwards.
    columns = std::max(clientWidth, 0) + 1;
    marks.assign(static_cast<size_t>(columns), 0);
    anchorColumn = -1;
}

// Goes to the start of the next minute, also from a full one: 10:05:20 and 10:05:00 both give
// 10:06:00.
CPlaybackTimeLineModel::CTime CPlaybackTimeLineModel::AlignToMinute(CTime t) {
    return t + (kMinute - t.GetSecond());
}

// Zoom 12, 3 and 1 give 1, 4 and 12 hours on each side of the centre.
int CPlaybackTimeLineModel::HalfWidthHours(int zoom) {
    return 12 / std::clamp(zoom, 1, 12);
}

void CPlaybackTimeLineModel::SetScale(int newZoom, CTime t) {
    const CTime centre = AlignToMinute(t);
    zoom = newZoom;
    const int64_t half = HalfWidthHours(newZoom) * kHour;
    visibleStart = centre - half;
    // Close to the epoch the left half is dropped rather than starting at a negative time.
    if (visibleStart.GetTime() < 0) {
        visibleStart = centre;
    }
    visibleEnd = centre + half;
    anchorTime = centre;
    totalMinutes = static_cast<int>((visibleEnd - visibleStart) / kMinute);
    anchorColumn = -1;
    firstRecordingVisible = lastRecordingVisible = false;
    std::fill(marks.begin(), marks.end(), uint16_t{0});
}

int CPlaybackTimeLineModel::TimeToColumn(CTime t) const {
    if (t <= visibleStart) {
        return 0;
    }
    if (t >= visibleEnd || totalMinutes <= 0) {
        return columns - 1;
    }
    const int64_t m = (t - visibleStart) / kMinute;
    // With 1441 columns over 1440 minutes, minute 720 falls at 720.5 and goes to column 721.
    return RoundHalfUp(static_cast<double>(columns) * static_cast<double>(m) / totalMinutes);
}

// A time before the anchor gives a smaller column, possibly negative, so callers must limit the
// result themselves.
int CPlaybackTimeLineModel::TimeToColumnFrom(CTime anchor, CTime t, int column) const {
    if (t >= visibleEnd || totalMinutes <= 0) {
        return columns - 1;
    }
    const int64_t m = (t - anchor) / kMinute;
    return column + RoundHalfUp(static_cast<double>(columns) * static_cast<double>(m) / totalMinutes);
}

CPlaybackTimeLineModel::CTime CPlaybackTimeLineModel::TimeAtColumn(int x) const {
    // Multiplying before dividing keeps the precision: column 1000 of 1441 over 24 hours is 59958
    // seconds in, where dividing first would give 59000.
    return visibleStart + (visibleEnd - visibleStart) * int64_t{x} / columns;
}

void CPlaybackTimeLineModel::AddPeriod(CTime s, CTime e) {
    s = AlignToMinute(s);
    e = AlignToMinute(e);
    int x0 = 0;
    if (anchorColumn >= 0) {
        x0 = TimeToColumnFrom(anchorTime, s, anchorColumn);
    } else {
        x0 = TimeToColumn(s);
        anchorColumn = x0;
        // A period that begins at or before the left edge is anchored at the edge itself, as
        // column 0 stands for visibleStart.
        anchorTime = x0 > 0 ? s : visibleStart;
    }
    const int x1 = std::min(TimeToColumnFrom(anchorTime, e, anchorColumn), columns - 1);
    for (int x = std::max(x0, 0); x <= x1; ++x) {
        marks[static_cast<size_t>(x)] = 1;
    }
}

void CPlaybackTimeLineModel::ComputeTicks() {
    ticks.fill(-1);
    const int64_t hours = (visibleEnd - visibleStart) / kHour;
    if (hours <= 0) {
        return;
    }
    const int perHour = static_cast<int>(columns / hours);
    // With the anchor at minute 25 this adds 35 minutes; at minute 0 it adds a full hour.
    const CTime firstHour = anchorTime + (kMinute - anchorTime.GetMinute()) * kMinute;
    const int k = anchorColumn >= 0 ? anchorColumn : TimeToColumn(anchorTime);
    ticks[kFirstHourTick] = TimeToColumnFrom(anchorTime, firstHour, k);
    for (int i = kFirstHourTick + 1; i < kTickCount; ++i) {
        ticks[static_cast<size_t>(i)] = ticks[static_cast<size_t>(i - 1)] + perHour;
    }
    // Ticks spread both ways from the first hour at a whole-number spacing, so some can land
    // outside the columns; VisibleTicks drops those.
    for (int i = kFirstHourTick - 1; i >= 0; --i) {
        ticks[static_cast<size_t>(i)] = ticks[static_cast<size_t>(i + 1)] - perHour;
    }
}

void CPlaybackTimeLineModel::UpdateSelection() {
    if (!selectionActive) {
        return;
    }
    const CTime s = AlignToMinute(selectionStart);
    const CTime e = AlignToMinute(selectionEnd);
    if (anchorColumn >= 0) {
        selectionStartColumn = TimeToColumnFrom(anchorTime, s, anchorColumn);
    } else {
        selectionStartColumn = TimeToColumn(s);
        anchorTime = visibleStart;
        anchorColumn = 0;
    }
    selectionEndColumn = TimeToColumnFrom(anchorTime, e, anchorColumn);
    // An end out of view is held one step outside, at -1 or at columns, so it cannot be mistaken
    // for an edge column.
    selectionStartColumn = std::clamp(selectionStartColumn, -1, columns);
    selectionEndColumn = std::clamp(selectionEndColumn, -1, columns);
}

std::vector<CPlaybackTimeLineModel::Span> CPlaybackTimeLineModel::GreenRuns() const {
    std::vector<Span> runs;
    for (int x = 0; x < columns;) {
        if (!marks[static_cast<size_t>(x)]) {
            ++x;
            continue;
        }
        int last = x;
        while (last + 1 < columns && marks[static_cast<size_t>(last + 1)]) {
            ++last;
        }
        // A run fills up to its last column, not including it; one column fills itself.
        runs.push_back({x, last > x ? last : x + 1});
        x = last + 1;
    }
    return runs;
}

std::vector<CPlaybackTimeLineModel::Span> CPlaybackTimeLineModel::BlueSpans() const {
    std::vector<Span> spans;
    const auto first = std::find(marks.begin(), marks.end(), uint16_t{1});
    if (first == marks.end()) {
        return spans;
    }
    const int firstMarked = static_cast<int>(first - marks.begin());
    // The reverse search yields the index plus one when taken from rend, hence the final -1.
    const int lastMarked = static_cast<int>(marks.rend() - std::find(marks.rbegin(), marks.rend(), uint16_t{1})) - 1;
    // The span ends before the first mark: with column 5 marked first it is {0, 4}. A first mark
    // at column 1 leaves no span.
    if (firstRecordingVisible && !marks.front() && firstMarked - 1 > 0) {
        spans.push_back({0, firstMarked - 1});
    }
    if (lastRecordingVisible && !marks.back()) {
        spans.push_back({lastMarked + 1, columns});
    }
    return spans;
}

std::vector<int> CPlaybackTimeLineModel::VisibleTicks() const {
    std::vector<int> out;
    for (int x : ticks) {
        if (x >= 0 && x < columns) {
            out.push_back(x);
        }
    }
    return out;
}

std::string CPlaybackTimeLineModel::FormatRangeLabel(CTime t, bool twelveHour) {
    return t.Format(twelveHour ? "%B %d, %I:%M%p" : "%B %d, %H:%M");
}

std::string CPlaybackTimeLineModel::FormatTooltip(CTime t, bool twelveHour) {
    return t.Format(twelveHour ? "%B %d %Y, %I:%M%p" : "%B %d %Y, %H:%M");
}
