// The time line's and navigator's arithmetic, headless.
#include "client/playback/PlaybackNavModel.h"

#include <gtest/gtest.h>

using plat::CalendarTime;
using Span = CPlaybackTimeLineModel::Span;

namespace {

CalendarTime T(int h, int m, int s, int day = 5) {
    return CalendarTime(2024, 3, day, h, m, s);
}

plat::SYSTEMTIME S(const CalendarTime& t) {
    plat::SYSTEMTIME out{};
    EXPECT_TRUE(t.GetAsSystemTime(out));
    return out;
}

// A 120-pixel strip (121 columns) at zoom 12 around 10:20:30.
CPlaybackTimeLineModel TwoHours() {
    CPlaybackTimeLineModel line(120);
    line.SetScale(12, T(10, 20, 30));
    return line;
}

} // namespace

// Catches a wrong centre, half width or tick layout: zoom 12 at 10:20:30 shows 09:21 to 11:21 with ticks
// at 10:00 and 11:00 only.
TEST(PlaybackTimeLine, ZoomAndTicks) {
    CPlaybackTimeLineModel line = TwoHours();
    EXPECT_EQ(line.visibleStart, T(9, 21, 0));
    EXPECT_EQ(line.visibleEnd, T(11, 21, 0));
    EXPECT_EQ(line.totalMinutes, 120);
    line.ComputeTicks();
    // 11:00 is the first whole hour after the centre; 10:00 lies 121 / 2 columns before it.
    EXPECT_EQ(line.ticks[CPlaybackTimeLineModel::kFirstHourTick], 100);
    EXPECT_EQ(line.VisibleTicks(), (std::vector<int>{40, 100}));

    const std::pair<int, int> halves[] = {{1, 12}, {2, 6}, {3, 4}, {4, 3}, {6, 2}, {12, 1}};
    for (auto [zoom, hours] : halves) {
        EXPECT_EQ(CPlaybackTimeLineModel::HalfWidthHours(zoom), hours) << zoom;
        line.SetScale(zoom, T(12, 0, 10));
        EXPECT_EQ(line.visibleEnd - line.visibleStart, 2 * 3600 * hours) << zoom;
    }
}

// Catches alignment that leaves seconds or does not move a whole minute, and periods that mark more or
// fewer columns than their minutes cover.
TEST(PlaybackTimeLine, PeriodsAndAlignment) {
    EXPECT_EQ(CPlaybackTimeLineModel::AlignToMinute(T(10, 0, 0)), T(10, 1, 0));
    EXPECT_EQ(CPlaybackTimeLineModel::AlignToMinute(T(10, 0, 59)), T(10, 1, 0));

    CPlaybackTimeLineModel line = TwoHours();
    line.AddPeriod(T(10, 0, 0), T(10, 0, 59));
    EXPECT_EQ(std::count(line.marks.begin(), line.marks.end(), 1), 1);
    EXPECT_EQ(line.GreenRuns(), (std::vector<Span>{{40, 41}}));

    // A later period is measured from the same anchor; one reaching past the end stops at the last column.
    line.AddPeriod(T(10, 30, 0), T(12, 0, 0));
    EXPECT_EQ(line.GreenRuns(), (std::vector<Span>{{40, 41}, {70, 120}}));
    line.firstRecordingVisible = line.lastRecordingVisible = true;
    EXPECT_EQ(line.BlueSpans(), (std::vector<Span>{{0, 39}})) << "the last column is marked: no blue after it";
}

// Catches clicks off by one column at either end of the strip.
TEST(PlaybackTimeLine, TimeUnderTheMouse) {
    const CPlaybackTimeLineModel line = TwoHours();
    EXPECT_EQ(line.TimeAtColumn(0), line.visibleStart);
    // The last pixel is width / (width + 1) of the way: 7200 * 120 / 121 seconds, truncated.
    EXPECT_EQ(line.TimeAtColumn(120) - line.visibleStart, 7140);
}

// Catches a selection drawn beyond the strip and a centre near time 0 that starts before it.
TEST(PlaybackTimeLine, SelectionClampAndEarlyCentre) {
    CPlaybackTimeLineModel line = TwoHours();
    line.selectionActive = true;
    line.selectionStart = T(8, 0, 0);
    line.selectionEnd = T(13, 0, 0);
    line.UpdateSelection();
    EXPECT_EQ(line.selectionStartColumn, 0) << "the anchor is the visible start";
    EXPECT_EQ(line.selectionEndColumn, line.columns - 1);

    line.SetScale(1, CalendarTime(5 * 3600 + 10));
    EXPECT_EQ(line.visibleStart, CPlaybackTimeLineModel::AlignToMinute(CalendarTime(5 * 3600 + 10)));
}

// Catches the navigator's refresh rules: same-minute calls, whole-range periods, missing recordings and a
// selection before the first recording.
TEST(PlaybackNav, RefreshRules) {
    std::optional<std::vector<plat::SYSTEMTIME>> periods = std::vector<plat::SYSTEMTIME>{};
    int asked = 0;
    CPlaybackNavModel nav(120, [&] {
        ++asked;
        return periods;
    });
    CPlaybackTimeLineModel& line = nav.TimeLine();

    EXPECT_TRUE(nav.SetTime(12, T(10, 20, 10), false));
    EXPECT_FALSE(nav.SetTime(12, T(10, 20, 30), false)) << "20 s later in the same minute";
    EXPECT_TRUE(nav.SetTime(6, T(10, 20, 30), true)) << "a zoom change comes with force";
    EXPECT_EQ(asked, 2);

    // No recordings: both ends count as visible, nothing is green, the selection stays.
    line.selectionActive = true;
    line.selectionStart = T(10, 0, 0);
    line.selectionEnd = T(10, 10, 0);
    nav.Refresh();
    EXPECT_TRUE(line.firstRecordingVisible && line.lastRecordingVisible);
    EXPECT_TRUE(line.GreenRuns().empty());
    EXPECT_TRUE(line.selectionActive);
    EXPECT_EQ(line.selectionStart, T(10, 0, 0));

    // One recording across the whole range, another far later.
    periods = std::vector<plat::SYSTEMTIME>{S(T(6, 0, 0)), S(T(14, 0, 0)), S(T(20, 0, 0)), S(T(21, 0, 0))};
    nav.SetTime(12, T(10, 20, 30), true);
    EXPECT_EQ(line.GreenRuns(), (std::vector<Span>{{0, 120}}));
    EXPECT_TRUE(line.firstRecordingVisible);
    EXPECT_FALSE(line.lastRecordingVisible);

    // A selection wholly before the first recording is switched off; one that starts early is moved.
    line.selectionActive = true;
    line.selectionStart = T(4, 0, 0);
    line.selectionEnd = T(5, 0, 0);
    nav.Refresh();
    EXPECT_FALSE(line.selectionActive);
    EXPECT_EQ(line.selectionEnd, T(6, 0, 0));
    line.selectionActive = true;
    line.selectionStart = T(4, 0, 0);
    line.selectionEnd = T(10, 0, 0);
    nav.Refresh();
    EXPECT_TRUE(line.selectionActive);
    EXPECT_EQ(line.selectionStart, T(6, 0, 0));

    // Without a player nothing changes.
    periods.reset();
    line.selectionStart = T(4, 0, 0);
    nav.Refresh();
    EXPECT_EQ(line.selectionStart, T(4, 0, 0));
}
