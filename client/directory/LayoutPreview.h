#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "client/directory/GroupEntry.h"
#include "client/video/Rect.h"

// The rules of the connection wizard's layout preview (CConnectionFullWnd):
// the cells of one monitor's layout, the camera each holds, the cameras kept
// by position while the layout changes, the selected cell and the drag of a
// camera between cells. The window only draws this state and forwards input.
class CLayoutPreview {
public:
    static constexpr int kMaxCells = 64;
    // ClearCell's "every cell".
    static constexpr int kAllCells = 999;

    CLayoutPreview(int32_t width, int32_t height);

    // Rebuilds the cells for a layout type (0: the main view's camera count).
    // Nothing changes when the cell count stays the same. Cameras keep their
    // position number; positions beyond the new count are kept, not shown.
    void SetLayout(int32_t layoutType);
    // A new size keeps the cells and their cameras and lays them out again.
    void Resize(int32_t width, int32_t height);

    int CellCount() const { return m_cellCount; }
    int32_t Width() const { return m_width; }
    int32_t Height() const { return m_height; }
    const CRect& CellRect(int cell) const { return m_rects[static_cast<size_t>(cell)]; }
    // The camera a cell holds (Index -1: empty).
    const tagCAMERAENTRY& Cell(int cell) const { return m_cells[static_cast<size_t>(cell)]; }
    bool IsOccupied(int cell) const;
    int SelectedCell() const { return m_selected; }

    int CellAtPoint(int32_t x, int32_t y) const;
    // Into the selected cell when asked, else into the cell under the point;
    // without such a cell nothing happens. False when nothing was placed.
    bool DropCamera(int32_t x, int32_t y, tagCAMERAENTRY camera, bool intoSelected);
    // Into the cell its Index names, when that is a cell of the layout.
    void PlaceCamera(const tagCAMERAENTRY& camera);
    bool IsCameraFree(const std::string& hostName, int32_t cameraId) const;
    bool HasAnyCamera() const;
    // A cell number, or kAllCells; other numbers do nothing.
    void ClearCell(int cell);
    void SelectCell(int cell);
    // Current names of the cameras (empty when a camera is gone, which
    // empties its cell).
    void RefreshCellNames(const std::function<std::string(const std::string& hostName, int32_t id)>& nameOf);

    // Dragging a camera from one cell: true when the press starts a drag
    // (the cell holds a camera); the cell is selected either way.
    bool BeginDrag(int cell);
    bool IsDragging() const { return m_dragSource >= 0; }
    // Whether the drop cursor shows at this point while dragging.
    bool IsDropPoint(int32_t x, int32_t y) const;
    // Release at a point: another cell swaps cameras with the source (and is
    // selected), the source's own cell changes nothing, outside every cell
    // clears the source.
    void EndDrag(int32_t x, int32_t y);

private:
    void LayoutCells();

    int32_t m_width = 0;
    int32_t m_height = 0;
    int m_cellCount = 0;
    int32_t m_gridType = 0;
    std::array<tagCAMERAENTRY, kMaxCells> m_cells{};
    std::array<CRect, kMaxCells> m_rects{};
    int m_selected = -1;
    int m_dragSource = -1;
};

// A text cut from its end, one character at a time, with "..." appended until
// its width fits maxWidth; a fitting text stays as it is. width measures a
// text in pixels. Never splits a UTF-8 character.
std::string EllipsisText(std::string_view text, int maxWidth, const std::function<int(std::string_view)>& width);
