#pragma once

#include "client/video/Rect.h"

#include <array>
#include <cstdint>
#include <vector>

// The rules of the search-on-motion dialog, free of windows: the grid of
// areas over the 320 x 240 reference picture, which motion changes are
// listed, and the progress of a search.
namespace motiondlg {

inline constexpr int kMaxRows = 15;
inline constexpr int kMaxColumns = 20;

struct GridGeometry {
    int cell;
    int rows;
    int columns;
};
// 0 small (16 px), 1 medium (40 px), 2 large (80 px); any other value is small.
GridGeometry GeometryOf(int size);

// The grid's cells, row by row; cells beyond the size's rows and columns stay clear.
class MotionGrid {
public:
    explicit MotionGrid(int size = 0);

    int Size() const { return m_nSize; }
    GridGeometry Geometry() const { return GeometryOf(m_nSize); }
    bool IsSelected(int row, int column) const;
    void Set(int row, int column, bool on);
    void Clear();
    bool Any() const;
    // A new size: each new cell overlapping a selected old one is selected.
    void SetSize(int size);

    // The pointer went down at (x, y) of the 320 x 240 grid: toggles that cell.
    void Press(int x, int y);
    // The pointer moved with the button held: toggles the cell under it when
    // it is not the one toggled last, so a stroke toggles each cell once.
    void Drag(int x, int y);

    // One area per selected cell, in reference-picture pixels, in row order.
    std::vector<CRect> Areas() const;

private:
    int CellAt(int x, int y) const; // -1 outside
    void Toggle(int index);

    int m_nSize = 0;
    std::array<std::array<bool, kMaxColumns>, kMaxRows> m_cells{};
    int m_nLastToggled = -1;
};

// Which motion changes are listed: the first one of a search, then only
// those more than the detection interval after the one reported last.
class MotionListFilter {
public:
    explicit MotionListFilter(int intervalSeconds = 5) : m_nInterval(intervalSeconds) {}
    void Start(int64_t rangeStart);
    // A change at t (seconds): true when it is listed.
    bool Accept(int64_t t);
    void SetInterval(int intervalSeconds) { m_nInterval = intervalSeconds; }

private:
    int m_nInterval;
    int64_t m_nRangeStart = 0;
    bool m_bFirst = true;
    int64_t m_nLast = 0;
};

// The detection interval of the menu entries 2312..2317 (1, 3, 5, 10, 15, 25 s); 0 for others.
int IntervalOfCommand(int command);
// The analyse step of the menu entries 2319..2328; 0 for others.
int AnalyseStepOfCommand(int command);
// The navigation step of 2306..2309 (1, 3, 5, 10 s); 0 for others.
int NavigationStepOfCommand(int command);

struct Progress {
    int position; // 0..1000
    bool atEnd;   // the search reached the range's end: stop it
};
// A progress report at t of a search over [start, end] (seconds); a range of
// no length shows the end.
Progress ProgressOf(int64_t t, int64_t start, int64_t end);

// The tint of a selected cell's pixel (bytes blue, green, red).
void TintPixel(uint8_t* bgr);

} // namespace motiondlg
