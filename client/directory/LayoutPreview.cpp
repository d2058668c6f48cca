/*
 * Holds the state of a layout preview: which camera sits in which cell, where the cells lie, and
 * what is selected or dragged. SetLayout fixes the cell count and grid, LayoutCells turns them
 * into rectangles, and CellAtPoint maps mouse positions back to cells for drops and drags. An
 * occupied cell's Index equals its position in m_cells, and -1 marks an empty one; the methods
 * that place or move cameras keep this true.
 */
#include "client/directory/LayoutPreview.h"

#include "client/video/FullScreenGrid.h"
#include "client/video/LayoutInfo.h"

CLayoutPreview::CLayoutPreview(int32_t width, int32_t height) : m_width(width), m_height(height) {}

bool CLayoutPreview::IsOccupied(int cell) const {
    return cell >= 0 && cell < m_cellCount && m_cells[static_cast<size_t>(cell)].Index != -1;
}

void CLayoutPreview::SetLayout(int32_t layoutType) {
    const CLayoutInfo info;
    // Clamped to 64 because the count bounds every loop over the fixed arrays.
    const int32_t count = std::clamp(info.GetWindowCount(layoutType), 0, kMaxCells);
    if (count == m_cellCount) {
        return;
    }
    // The records of every position stay in m_cells, so cameras beyond the
    // new count come back with a larger layout.
    m_gridType = layoutType == 0 ? info.GetLayoutType(count) : layoutType;
    m_cellCount = count;
    // Going from 16 cells to 4 with cell 9 selected leaves no selection. A running drag is dropped
    // in any case, as its source may no longer be shown.
    if (m_selected >= m_cellCount) {
        m_selected = -1;
    }
    m_dragSource = -1;
    LayoutCells();
}

void CLayoutPreview::Resize(int32_t width, int32_t height) {
    m_width = width;
    m_height = height;
    LayoutCells();
}

void CLayoutPreview::LayoutCells() {
    // Cleared first so that positions beyond the current count keep no rectangle from a larger
    // layout.
    m_rects = {};
    if (m_cellCount <= 0) {
        return;
    }
    const fullscreen::TileRects rects = fullscreen::ComputeTileRects(m_gridType, CRect(0, 0, m_width, m_height), false);
    for (int i = 0; i < m_cellCount; ++i) {
        m_rects[static_cast<size_t>(i)] = rects[static_cast<size_t>(i)];
    }
}

int CLayoutPreview::CellAtPoint(int32_t x, int32_t y) const {
    for (int i = 0; i < m_cellCount; ++i) {
        if (m_rects[static_cast<size_t>(i)].PtInRect(x, y)) {
            return i;
        }
    }
    return -1;
}

// The camera's own Index is ignored and replaced by the target. With nothing selected the target
// is -1, which the range check turns into false.
bool CLayoutPreview::DropCamera(int32_t x, int32_t y, tagCAMERAENTRY camera, bool intoSelected) {
    const int target = intoSelected ? m_selected : CellAtPoint(x, y);
    if (target < 0 || target >= m_cellCount) {
        return false;
    }
    camera.Index = target;
    m_cells[static_cast<size_t>(target)] = std::move(camera);
    return true;
}

void CLayoutPreview::PlaceCamera(const tagCAMERAENTRY& camera) {
    if (camera.Index >= 0 && camera.Index < m_cellCount) {
        m_cells[static_cast<size_t>(camera.Index)] = camera;
    }
}

// Looks at shown cells only: after a change from 16 cells to 4, a camera kept at position 9 counts
// as free.
bool CLayoutPreview::IsCameraFree(const std::string& hostName, int32_t cameraId) const {
    for (int i = 0; i < m_cellCount; ++i) {
        const tagCAMERAENTRY& c = m_cells[static_cast<size_t>(i)];
        if (c.Index != -1 && c.ID == cameraId && c.HostName == hostName) {
            return false;
        }
    }
    return true;
}

bool CLayoutPreview::HasAnyCamera() const {
    for (int i = 0; i < m_cellCount; ++i) {
        if (IsOccupied(i)) {
            return true;
        }
    }
    return false;
}

// kAllCells is 999, above any cell number, so the two cases cannot clash. It empties the shown
// cells; records kept beyond the count remain.
void CLayoutPreview::ClearCell(int cell) {
    if (cell == kAllCells) {
        for (int i = 0; i < m_cellCount; ++i) {
            m_cells[static_cast<size_t>(i)] = tagCAMERAENTRY{};
        }
    } else if (cell >= 0 && cell < m_cellCount) {
        m_cells[static_cast<size_t>(cell)] = tagCAMERAENTRY{};
    }
}

void CLayoutPreview::SelectCell(int cell) {
    m_selected = cell >= 0 && cell < m_cellCount ? cell : -1;
}

void CLayoutPreview::RefreshCellNames(
    const std::function<std::string(const std::string& hostName, int32_t id)>& nameOf) {
    for (int i = 0; i < m_cellCount; ++i) {
        tagCAMERAENTRY& c = m_cells[static_cast<size_t>(i)];
        if (c.Index == -1) {
            continue;
        }
        std::string name = nameOf(c.HostName, c.ID);
        if (name.empty()) {
            c = tagCAMERAENTRY{};
        } else {
            c.CameraName = std::move(name);
        }
    }
}

bool CLayoutPreview::BeginDrag(int cell) {
    SelectCell(cell);
    m_dragSource = IsOccupied(cell) ? cell : -1;
    return m_dragSource >= 0;
}

// Leaves out a strip at the right and bottom edges: with a width of 320, x may run from 0 to 310.
bool CLayoutPreview::IsDropPoint(int32_t x, int32_t y) const {
    return x >= 0 && y >= 0 && x <= m_width - 10 && y <= m_height - 10;
}

void CLayoutPreview::EndDrag(int32_t x, int32_t y) {
    const int source = m_dragSource;
    // Cleared before anything else so the drag is over whichever way the method returns.
    m_dragSource = -1;
    if (source < 0) {
        return;
    }
    const int target = CellAtPoint(x, y);
    if (target < 0) {
        ClearCell(source);
    } else if (target != source) {
        // Dragging from cell 2 to cell 5 gives the moved camera Index 5 and the other one Index 2;
        // if cell 5 was empty, cell 2 now holds the empty record.
        std::swap(m_cells[static_cast<size_t>(source)], m_cells[static_cast<size_t>(target)]);
        // Each record's Index follows its cell (an empty one stays -1).
        for (int cell : {source, target}) {
            tagCAMERAENTRY& c = m_cells[static_cast<size_t>(cell)];
            if (c.Index != -1) {
                c.Index = cell;
            }
        }
        m_selected = target;
    }
}

std::string EllipsisText(std::string_view text, int maxWidth, const std::function<int(std::string_view)>& width) {
    if (width(text) <= maxWidth) {
        return std::string(text);
    }
    std::string cut(text);
    while (!cut.empty()) {
        // Drop one whole UTF-8 character from the end.
        size_t end = cut.size() - 1;
        // UTF-8 continuation bytes have the form 10xxxxxx, so the loop steps back to the lead
        // byte. For a final C3 A9 it moves from A9 to C3, and both bytes go.
        while (end > 0 && (static_cast<unsigned char>(cut[end]) & 0xC0) == 0x80) {
            --end;
        }
        cut.resize(end);
        const std::string candidate = cut + "...";
        if (width(candidate) <= maxWidth) {
            return candidate;
        }
    }
    // Reached when no shortened text fits; the dots are returned even if they are wider than
    // maxWidth.
    return "...";
}
