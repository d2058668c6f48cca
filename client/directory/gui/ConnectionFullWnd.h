#pragma once

#include <QWidget>

#include <array>
#include <memory>
#include <string>

#include "client/directory/LayoutPreview.h"
#include "ui/Window.h"

class CConnectionFullWnd;

// What the layout preview asks of the page that owns it.
class IConnectionPreviewOwner {
public:
    virtual ~IConnectionPreviewOwner() = default;
    // Puts the page's selected camera into the preview's selected cell.
    virtual void AssignSelectedCamera() = 0;
    // Cells were cleared: the page marks its cameras again.
    virtual void RefreshCameraMarks() = 0;
    // The current name of a camera, empty when it is gone.
    virtual std::string GetCameraName(const std::string& hostName, int32_t id) = 0;
};

// One cell of the preview: grey when empty, black with the host and camera
// names in green when it holds a camera, a red frame when selected. Presses
// start a drag of its camera to another cell; the right button opens the
// cell menu.
class CConnectionSmallWnd : public QWidget {
public:
    CConnectionSmallWnd(CConnectionFullWnd& preview, int cell);

    int CellIndex() const { return m_cell; }
    // Shows the cell's camera (icon, tool tip, names).
    void Update();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    CConnectionFullWnd& m_preview;
    int m_cell;
};

// The layout preview of the connection wizard's last page: the rules live in
// CLayoutPreview, this widget shows them as cells and forwards the mouse.
class CConnectionFullWnd : public QWidget, public ui::Window {
public:
    static constexpr int kCmdAssign = 32810;
    static constexpr int kCmdClearSelected = 32811;
    static constexpr int kCmdClearAll = 32812;
    // The drag format of a camera taken from the page's camera tree.
    static constexpr const char* kCameraFormat = "application/x-kx-camera-entry";

    CConnectionFullWnd(IConnectionPreviewOwner& owner, QWidget* parent, const QColor& background);
    ~CConnectionFullWnd() override;

    CLayoutPreview& Model() { return m_model; }
    const CLayoutPreview& Model() const { return m_model; }

    void SetLayout(int32_t layoutType);
    bool DropCamera(int x, int y, const tagCAMERAENTRY& camera, bool intoSelected);
    void PlaceCamera(const tagCAMERAENTRY& camera);
    void ClearCell(int cell);
    void SelectCell(int cell);
    void AssignCamera();
    void RefreshCellNames();
    // The cell menu's commands (also the page's tool bar).
    void OnCellCommand(int commandId);
    // Opens the cell menu at a screen point.
    void ShowCellMenu(int cell, QPoint screenPoint);

    CConnectionSmallWnd* CellWindow(int cell) const;

    // A camera record as the page's drag carries it, and back.
    static QByteArray EncodeCamera(const tagCAMERAENTRY& camera);
    static bool DecodeCamera(const QByteArray& bytes, tagCAMERAENTRY& camera);

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    friend class CConnectionSmallWnd;
    void RebuildCells();
    void UpdateCells();

    IConnectionPreviewOwner& m_owner;
    CLayoutPreview m_model;
    std::array<std::unique_ptr<CConnectionSmallWnd>, CLayoutPreview::kMaxCells> m_cells;
    int m_shownCells = -1;
};
