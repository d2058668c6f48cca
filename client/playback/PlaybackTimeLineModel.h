#pragma once

#include "platform/time/CalendarTime.h"

#include <array>
#include <cstdint>
#include <string>
#include <vector>

// The arithmetic of the playback time line: a window of 2 to 24 hours centred
// on the play time, one column per pixel (x = 0 .. width), recorded periods
// marked per column, hour ticks and the selection. Times are whole seconds of
// local time; columns are laid out in whole minutes.
class CPlaybackTimeLineModel {
public:
    using CTime = plat::CalendarTime;
    static constexpr int kTickCount = 51;
    static constexpr int kFirstHourTick = 25;

    // A span of columns [from, to) to fill.
    struct Span {
        int from;
        int to;
        bool operator==(const Span&) const = default;
    };

    explicit CPlaybackTimeLineModel(int clientWidth = 0);
    // A new client width: the marks start over.
    void Resize(int clientWidth);

    // Moves t on to the next whole minute (a whole minute moves a full one).
    static CTime AlignToMinute(CTime t);
    // Hours either side of the centre: 1 -> 12, 2 -> 6, 3 -> 4, 4 -> 3, 6 -> 2, 12 -> 1.
    static int HalfWidthHours(int zoom);

    void SetScale(int zoom, CTime t);
    void AddPeriod(CTime s, CTime e);
    void ComputeTicks();
    void UpdateSelection();
    int TimeToColumn(CTime t) const;
    int TimeToColumnFrom(CTime anchor, CTime t, int column) const;
    // The time under pixel x (truncating).
    CTime TimeAtColumn(int x) const;

    // What painting fills: green runs of recorded columns, blue before the
    // oldest and after the newest recording when they are visible.
    std::vector<Span> GreenRuns() const;
    std::vector<Span> BlueSpans() const;
    // Tick columns inside the strip.
    std::vector<int> VisibleTicks() const;

    // Texts: the range labels and the tooltip, in 12- or 24-hour form.
    static std::string FormatRangeLabel(CTime t, bool twelveHour);
    static std::string FormatTooltip(CTime t, bool twelveHour);

    CTime visibleStart;
    CTime visibleEnd;
    CTime currentTime;
    CTime anchorTime;
    CTime selectionStart;
    CTime selectionEnd;
    int zoom = 1;
    int columns = 1;
    int anchorColumn = -1;
    std::array<int, kTickCount> ticks{};
    int selectionStartColumn = 0;
    int selectionEndColumn = 0;
    std::vector<uint16_t> marks;
    int totalMinutes = 0;
    bool selectionActive = false;
    bool firstRecordingVisible = false;
    bool lastRecordingVisible = false;
};
