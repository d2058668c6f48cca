/*
 * Turns a layout type and a tile area into pixel rectangles, keeping no state between calls.
 * ComputeTileRects picks a recipe per type: one plain LayoutGrid pass, a finer grid with some
 * cells merged into a big tile, or a 2 x 2 grid with quadrants split again. LayoutGrid takes its
 * column count from GridColumns and the width to give up from GetAspectMargin. GetVideoRect stands
 * apart and trims a client area by the panel margins.
 */
#include "client/video/FullScreenGrid.h"

#include <cmath>
#include <cstdlib>

namespace fullscreen {

int32_t GridColumns(int32_t cells) {
    switch (cells) {
    case 1:
        return 1;
    case 4:
        return 2;
    // Eight cells still need a 3 x 3 grid, with its last place empty; 24, 32 and 48 likewise use
    // the grid of the next square.
    case 8:
    case 9:
        return 3;
    case 24:
    case 25:
        return 5;
    case 32:
    case 36:
        return 6;
    case 48:
    case 49:
        return 7;
    case 64:
        return 8;
    default:
        return 4;
    }
}

int32_t GetAspectMargin(const CRect& area, bool maintainRatio) {
    const int32_t w = area.Width();
    const int32_t h = area.Height();
    // Testing the height here also keeps the division below from dividing by zero.
    if (!maintainRatio || h <= 0) {
        return 0;
    }
    if (static_cast<double>(w) / static_cast<double>(h) > 1.4) {
        // For 1920 x 1080 the ratio is 1.78, so the margin is 1920 - 1436.4 = 483.6, cut to 483.
        return static_cast<int32_t>(std::fabs(static_cast<double>(w) - static_cast<double>(h) * 1.33));
    }
    return 0;
}

void LayoutGrid(TileRects& rects, const CRect& area, int32_t cells, int32_t first, bool maintainRatio) {
    const int32_t margin = GetAspectMargin(area, maintainRatio);
    const int32_t w = area.Width() - margin;
    const int32_t h = area.Height();
    const int32_t c = GridColumns(cells);
    // The second bound stops the fill at the end of the array when first + cells would pass it.
    for (int32_t j = 0; j < cells && first + j < kMaxTiles; ++j) {
        CRect& r = rects[static_cast<size_t>(first + j)];
        // Cells run row by row. With four cells on 1920 x 1080 and margin 483, w is 1437 and a
        // cell 718 wide, so tile 1 spans 241 + 718 = 959 to 1677.
        r.left = area.left + margin / 2 + (j % c) * (w / c);
        r.right = r.left + w / c;
        r.top = area.top + (j / c) * (h / c);
        r.bottom = r.top + h / c;
    }
}

namespace {

// Splits the quadrants kept from a 2 x 2 grid into 2 x 2 grids of their own.
void SplitQuadrants(TileRects& rects, const CRect& area, bool maintainRatio,
                    std::initializer_list<std::pair<int, int>> quadrantToFirstTile) {
    // The quadrants need an array of their own, because a split writes over entries of rects that
    // a later split would still have to read.
    TileRects quadrants{};
    LayoutGrid(quadrants, area, 4, 0, maintainRatio);
    for (int q = 0; q < 4; ++q) {
        rects[static_cast<size_t>(q)] = quadrants[static_cast<size_t>(q)];
    }
    for (const auto& [quadrant, firstTile] : quadrantToFirstTile) {
        // With {3, 3}, quadrants 0 to 2 stay as tiles 0 to 2 and quadrant 3 becomes tiles 3 to 6,
        // its first cell replacing the whole quadrant stored above.
        LayoutGrid(rects, quadrants[static_cast<size_t>(quadrant)], 4, firstTile, maintainRatio);
    }
}

} // namespace

TileRects ComputeTileRects(int32_t layoutType, const CRect& area, bool maintainRatio) {
    TileRects rects{};
    switch (layoutType) {
    case 1:
        LayoutGrid(rects, area, 1, 0, maintainRatio);
        break;
    case 2:
        LayoutGrid(rects, area, 4, 0, maintainRatio);
        break;
    case 3: {
        TileRects cells{};
        LayoutGrid(cells, area, 9, 0, maintainRatio);
        // The big tile runs from the corner of cell 0 to the far corner of cell 4, covering cells
        // 0, 1, 3 and 4.
        rects[0] = {cells[0].left, cells[0].top, cells[4].right, cells[4].bottom};
        rects[1] = cells[2];
        rects[2] = cells[5];
        rects[3] = cells[6];
        rects[4] = cells[7];
        rects[5] = cells[8];
        break;
    }
    case 4: {
        TileRects cells{};
        LayoutGrid(cells, area, 16, 0, maintainRatio);
        // Cells 0 to 2, 4 to 6 and 8 to 10 merge into tile 0, leaving the right column and the
        // bottom row for tiles 1 to 7.
        rects[0] = {cells[0].left, cells[0].top, cells[2].right, cells[10].bottom};
        rects[1] = cells[3];
        rects[2] = cells[7];
        rects[3] = cells[11];
        for (int i = 0; i < 4; ++i) {
            rects[static_cast<size_t>(4 + i)] = cells[static_cast<size_t>(12 + i)];
        }
        break;
    }
    case 5:
        LayoutGrid(rects, area, 9, 0, maintainRatio);
        break;
    case 6:
        SplitQuadrants(rects, area, maintainRatio, {{3, 3}});
        break;
    case 7:
        SplitQuadrants(rects, area, maintainRatio, {{2, 2}, {3, 6}});
        break;
    case 8:
        SplitQuadrants(rects, area, maintainRatio, {{1, 1}, {2, 5}, {3, 9}});
        break;
    case 9:
        LayoutGrid(rects, area, 16, 0, maintainRatio);
        break;
    case 10:
    case 14:
        LayoutGrid(rects, area, 25, 0, maintainRatio);
        break;
    case 11:
    case 15:
        LayoutGrid(rects, area, 36, 0, maintainRatio);
        break;
    case 12:
    case 16:
        LayoutGrid(rects, area, 49, 0, maintainRatio);
        break;
    case 13:
        LayoutGrid(rects, area, 64, 0, maintainRatio);
        break;
    default:
        break;
    }
    return rects;
}

CRect GetVideoRect(const CRect& client, const PanelMargins& margins) {
    return {client.left, client.top + margins.top, client.right - margins.right, client.bottom - margins.bottom};
}

} // namespace fullscreen
