#pragma once

#include "client/video/Rect.h"

#include <array>
#include <cstdint>

// Where the tiles of a full-screen layout window go: plain arithmetic over the
// tile area, kept apart from the window so that it can be checked headless.
namespace fullscreen {

inline constexpr int kMaxTiles = 64;
using TileRects = std::array<CRect, kMaxTiles>;

// Columns (and rows) of a square grid of n cells.
int32_t GridColumns(int32_t cells);

// Pixels left unused at the sides so that a wide area shows 4:3 cells: with the
// ratio kept and width / height above 1.4, |w - h x 1.33| truncated; else 0.
int32_t GetAspectMargin(const CRect& area, bool maintainRatio);

// Fills rects[first .. first + cells - 1] with a centred square grid over area.
// Integer divisions throughout: leftover pixels stay at the right and bottom.
void LayoutGrid(TileRects& rects, const CRect& area, int32_t cells, int32_t first, bool maintainRatio);

// The rectangles of every tile of a layout type 1..16 (type 0 must have been
// resolved by the caller); tiles the type does not use stay empty.
TileRects ComputeTileRects(int32_t layoutType, const CRect& area, bool maintainRatio);

// What sits around the tiles of a window.
struct PanelMargins {
    int32_t top = 3;
    int32_t right = 3;
    int32_t bottom = 0;
};

// The client area less the panels' margins (none on the left).
CRect GetVideoRect(const CRect& client, const PanelMargins& margins);

} // namespace fullscreen
