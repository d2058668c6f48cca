/*
 * Holds the selection grid, the filter for listed changes and the small calculations of a motion
 * search. Pointer positions are turned into cell indices by division, toggled in a fixed 15 x 20
 * array, and read back as pixel rectangles. The current size decides how much of that array is in
 * use, so each access goes through the geometry. The filter is separate state: it has to be
 * started with the range's beginning before changes are fed to it in the order they are reported.
 */
#include "client/playback/MotionSearchRules.h"

#include <algorithm>

namespace motiondlg {

// Each geometry covers the same 320 x 240 picture: 40 x 8 by 40 x 6, 80 x 4 by 80 x 3, 16 x 20 by
// 16 x 15. Rectangles of different sizes can therefore be compared directly.
GridGeometry GeometryOf(int size) {
    switch (size) {
    case 1:
        return {40, 6, 8};
    case 2:
        return {80, 3, 4};
    default:
        return {16, 15, 20};
    }
}

// Unknown sizes are stored as 0, so that SetSize can detect an unchanged size by plain comparison.
MotionGrid::MotionGrid(int size) : m_nSize(size == 1 || size == 2 ? size : 0) {}

bool MotionGrid::IsSelected(int row, int column) const {
    const GridGeometry g = Geometry();
    return row >= 0 && column >= 0 && row < g.rows && column < g.columns &&
           m_cells[static_cast<size_t>(row)][static_cast<size_t>(column)];
}

void MotionGrid::Set(int row, int column, bool on) {
    const GridGeometry g = Geometry();
    if (row >= 0 && column >= 0 && row < g.rows && column < g.columns) {
        m_cells[static_cast<size_t>(row)][static_cast<size_t>(column)] = on;
    }
}

void MotionGrid::Clear() {
    m_cells = {};
    m_nLastToggled = -1;
}

bool MotionGrid::Any() const {
    const GridGeometry g = Geometry();
    for (int r = 0; r < g.rows; ++r) {
        for (int c = 0; c < g.columns; ++c) {
            if (IsSelected(r, c)) {
                return true;
            }
        }
    }
    return false;
}

// Carries the selection over by pixel overlap, so it can grow. Going from small to medium, a
// selected small column 2 spans 32..48 and selects both medium columns 0 (0..40) and 1 (40..80).
void MotionGrid::SetSize(int size) {
    size = size == 1 || size == 2 ? size : 0;
    if (size == m_nSize) {
        return;
    }
    const GridGeometry from = Geometry();
    const GridGeometry to = GeometryOf(size);
    std::array<std::array<bool, kMaxColumns>, kMaxRows> cells{};
    for (int r = 0; r < to.rows; ++r) {
        for (int c = 0; c < to.columns; ++c) {
            const CRect cell{c * to.cell, r * to.cell, (c + 1) * to.cell, (r + 1) * to.cell};
            // The extra loop condition ends the row search once a match is found; the break below
            // leaves only the column loop.
            for (int orow = 0; orow < from.rows && !cells[static_cast<size_t>(r)][static_cast<size_t>(c)]; ++orow) {
                for (int ocol = 0; ocol < from.columns; ++ocol) {
                    if (!IsSelected(orow, ocol)) {
                        continue;
                    }
                    const CRect old{ocol * from.cell, orow * from.cell, (ocol + 1) * from.cell, (orow + 1) * from.cell};
                    // A non-empty intersection: edges that only touch do not count.
                    if (std::max(cell.left, old.left) < std::min(cell.right, old.right) &&
                        std::max(cell.top, old.top) < std::min(cell.bottom, old.bottom)) {
                        cells[static_cast<size_t>(r)][static_cast<size_t>(c)] = true;
                        break;
                    }
                }
            }
        }
    }
    m_cells = cells;
    m_nSize = size;
    // Indices depend on the column count, so the old one would name a different cell in the new
    // grid.
    m_nLastToggled = -1;
}

int MotionGrid::CellAt(int x, int y) const {
    const GridGeometry g = Geometry();
    // Tested before dividing, because integer division truncates toward zero: -5 / 40 would land
    // in column 0.
    if (x < 0 || y < 0) {
        return -1;
    }
    const int column = x / g.cell;
    const int row = y / g.cell;
    if (column >= g.columns || row >= g.rows) {
        return -1;
    }
    return row * g.columns + column;
}

void MotionGrid::Toggle(int index) {
    const GridGeometry g = Geometry();
    const int row = index / g.columns;
    const int column = index % g.columns;
    Set(row, column, !IsSelected(row, column));
    m_nLastToggled = index;
}

void MotionGrid::Press(int x, int y) {
    const int index = CellAt(x, y);
    if (index >= 0) {
        Toggle(index);
    }
}

void MotionGrid::Drag(int x, int y) {
    const int index = CellAt(x, y);
    if (index >= 0 && index != m_nLastToggled) {
        Toggle(index);
    }
}

std::vector<CRect> MotionGrid::Areas() const {
    std::vector<CRect> areas;
    const GridGeometry g = Geometry();
    for (int r = 0; r < g.rows; ++r) {
        for (int c = 0; c < g.columns; ++c) {
            if (IsSelected(r, c)) {
                areas.push_back(CRect{c * g.cell, r * g.cell, (c + 1) * g.cell, (r + 1) * g.cell});
            }
        }
    }
    return areas;
}

void MotionListFilter::Start(int64_t rangeStart) {
    m_nRangeStart = rangeStart;
    m_bFirst = true;
    m_nLast = 0;
}

bool MotionListFilter::Accept(int64_t t) {
    bool listed = false;
    if (t >= m_nRangeStart && (m_bFirst || t > m_nLast + m_nInterval)) {
        listed = true;
        m_bFirst = false;
    }
    // Moves on even when the change is not listed. With an interval of 5 and a start at 100, 100
    // is listed, 104 and 108 are not, and 114 is, since it exceeds 108 + 5.
    m_nLast = t;
    return listed;
}

int IntervalOfCommand(int command) {
    static constexpr std::array<int, 6> kIntervals = {1, 3, 5, 10, 15, 25};
    return command >= 2312 && command <= 2317 ? kIntervals[static_cast<size_t>(command - 2312)] : 0;
}

int AnalyseStepOfCommand(int command) {
    static constexpr std::array<int, 10> kSteps = {1, 2, 3, 5, 10, 21, 22, 23, 25, 30};
    return command >= 2319 && command <= 2328 ? kSteps[static_cast<size_t>(command - 2319)] : 0;
}

int NavigationStepOfCommand(int command) {
    static constexpr std::array<int, 4> kSteps = {1, 3, 5, 10};
    return command >= 2306 && command <= 2309 ? kSteps[static_cast<size_t>(command - 2306)] : 0;
}

Progress ProgressOf(int64_t t, int64_t start, int64_t end) {
    if (end <= start) {
        return {1000, true};
    }
    // Multiplies first to keep the fraction: 30 s into a 120 s range gives 30000 / 120 = 250. A
    // report before the start goes negative and is clamped to 0.
    const int64_t position = (t - start) * 1000 / (end - start);
    return {static_cast<int>(std::clamp<int64_t>(position, 0, 1000)), t >= end};
}

void TintPixel(uint8_t* bgr) {
    // Saturates instead of wrapping: blue 40 becomes 0, and red 200 becomes 255.
    bgr[0] = static_cast<uint8_t>(std::max(0, bgr[0] - 56));
    bgr[1] = static_cast<uint8_t>(std::max(0, bgr[1] - 56));
    bgr[2] = static_cast<uint8_t>(std::min(255, bgr[2] + 128));
}

} // namespace motiondlg
