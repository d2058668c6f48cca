/*
 * Shows a camera layout as a grid of child widgets and turns mouse actions, drops and menu
 * commands into calls on one shared CLayoutPreview model. Cells keep no camera of their own: each
 * reads the model by its index when it paints, so a change to the model has to be followed by
 * Update or UpdateCells to be shown. A resize or a new layout goes through RebuildCells, which
 * makes, places or destroys the widgets. The owner page supplies camera names and the selected
 * camera, and is asked to refresh its marks after drops and clears.
 */
#include "client/directory/gui/ConnectionFullWnd.h"

#include <QDataStream>
#include <QFontMetrics>
#include <QIODevice>
#include <QMouseEvent>
#include <QPainter>
#include <qdrawutil.h>

#include "ui/DragDrop.h"
#include "ui/PopupMenu.h"

namespace {

const QColor kEmpty(128, 128, 128);
const QColor kFrame(255, 0, 0);
const QColor kText(0, 255, 0);
constexpr int kTextMargin = 4;

} // namespace

// --- cell ---

CConnectionSmallWnd::CConnectionSmallWnd(CConnectionFullWnd& preview, int cell)
    : QWidget(&preview), m_preview(preview), m_cell(cell) {
    // Moves arrive even with no button held; mouseMoveEvent ignores them unless the model is
    // dragging.
    setMouseTracking(true);
    QFont small = font();
    small.setPixelSize(10);
    setFont(small);
}

void CConnectionSmallWnd::Update() {
    const tagCAMERAENTRY& camera = m_preview.m_model.Cell(m_cell);
    const bool occupied = m_preview.m_model.IsOccupied(m_cell);
    // An empty cell gets an empty tip, so a cleared cell does not keep showing its former camera.
    setToolTip(occupied ? QString::fromStdString(camera.HostName + "->" + camera.CameraName) : QString());
    update();
}

void CConnectionSmallWnd::paintEvent(QPaintEvent*) {
    QPainter p(this);
    const CLayoutPreview& model = m_preview.m_model;
    const bool occupied = model.IsOccupied(m_cell);
    const int w = width();
    const int h = height();
    p.fillRect(rect(), occupied ? Qt::black : kEmpty);
    // Each cell has its own sunken edge: empty cells are all the same grey
    // and without it a layout of them reads as one blank area.
    qDrawWinPanel(&p, rect(), palette(), true);
    if (occupied) {
        const tagCAMERAENTRY& camera = model.Cell(m_cell);
        const QFontMetrics metrics(font());
        const auto measure = [&](std::string_view t) {
            return metrics.horizontalAdvance(QString::fromUtf8(t.data(), static_cast<int>(t.size())));
        };
        p.setPen(kText);
        const int textWidth = w - kTextMargin;
        p.drawText(QRect(2, 0, textWidth - 2, 30), Qt::AlignCenter,
                   QString::fromStdString(EllipsisText(camera.HostName, textWidth, measure)));
        p.drawText(QRect(2, h - 20, textWidth - 2, 20), Qt::AlignCenter,
                   QString::fromStdString(EllipsisText(camera.CameraName, textWidth, measure)));
        // The camera mark in the middle.
        p.setPen(kText);
        p.drawRect(w / 2 - 6, h / 2 - 6, 12, 9);
        p.drawLine(w / 2 - 2, h / 2 + 3, w / 2 + 2, h / 2 + 6);
    }
    if (model.SelectedCell() == m_cell) {
        // Drawn last, so the frame lies over the sunken edge and the text. Without a pen each bar
        // covers exactly the size given; a pen would make it a pixel larger.
        p.setPen(Qt::NoPen);
        p.setBrush(kFrame);
        // Two pixels of red all round.
        p.drawRect(0, 0, w, 2);
        p.drawRect(0, h - 2, w, 2);
        p.drawRect(0, 0, 2, h);
        p.drawRect(w - 2, 0, 2, h);
    }
}

void CConnectionSmallWnd::mousePressEvent(QMouseEvent* event) {
    // Read before the model changes the selection, because the cell that loses the red frame has
    // to be repainted too.
    const int previous = m_preview.m_model.SelectedCell();
    if (event->button() == Qt::LeftButton) {
        if (m_preview.m_model.BeginDrag(m_cell)) {
            setCursor(Qt::DragMoveCursor);
        }
    } else if (event->button() == Qt::RightButton) {
        m_preview.m_model.SelectCell(m_cell);
    }
    if (CConnectionSmallWnd* old = m_preview.CellWindow(previous)) {
        old->Update();
    }
    Update();
    if (event->button() == Qt::RightButton) {
        m_preview.ShowCellMenu(m_cell, event->globalPosition().toPoint());
    }
}

void CConnectionSmallWnd::mouseMoveEvent(QMouseEvent* event) {
    if (m_preview.m_model.IsDragging()) {
        // The model works in preview coordinates, the event in those of this cell. Qt keeps
        // sending moves to the cell where the button went down, so positions may lie outside it:
        // in a cell placed at (100, 50), the position (-20, 10) becomes (80, 60).
        const QPoint at = mapTo(&m_preview, event->position().toPoint());
        setCursor(m_preview.m_model.IsDropPoint(at.x(), at.y()) ? Qt::DragMoveCursor : Qt::ForbiddenCursor);
    }
}

void CConnectionSmallWnd::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton || !m_preview.m_model.IsDragging()) {
        return;
    }
    const QPoint at = mapTo(&m_preview, event->position().toPoint());
    // Asks about the whole layout, not this cell, and has to be read before EndDrag changes the
    // model.
    const bool wasOccupied = m_preview.m_model.HasAnyCamera();
    m_preview.m_model.EndDrag(at.x(), at.y());
    unsetCursor();
    m_preview.UpdateCells();
    // The owner refreshes its marks when the layout gained its first camera or lost its last one,
    // or when the button was released outside the cells. Other drops on a cell do not call it.
    if (wasOccupied != m_preview.m_model.HasAnyCamera() || m_preview.m_model.CellAtPoint(at.x(), at.y()) < 0) {
        m_preview.m_owner.RefreshCameraMarks();
    }
}

// --- preview ---

CConnectionFullWnd::CConnectionFullWnd(IConnectionPreviewOwner& owner, QWidget* parent, const QColor& background)
    : QWidget(parent), m_owner(owner), m_model(0, 0) {
    // Auto fill paints the palette's Window colour, so the given background shows wherever no cell
    // lies.
    setAutoFillBackground(true);
    QPalette palette = this->palette();
    palette.setColor(QPalette::Window, background);
    setPalette(palette);
    // Bytes that do not decode are ignored, and the owner is called only when the model placed the
    // camera.
    ui::AcceptDrops(this, kCameraFormat, [this](const QByteArray& data, QPoint point) {
        tagCAMERAENTRY camera;
        if (DecodeCamera(data, camera) && DropCamera(point.x(), point.y(), camera, false)) {
            m_owner.RefreshCameraMarks();
        }
    });
}

// Each cell is a child of this widget and is also owned by m_cells. Members are destroyed before
// the QWidget base, and a dying cell leaves its parent's child list, so no cell is deleted twice.
CConnectionFullWnd::~CConnectionFullWnd() = default;

// Null for an index out of range and for a cell that the current layout does not use, so callers
// have to test the result.
CConnectionSmallWnd* CConnectionFullWnd::CellWindow(int cell) const {
    if (cell < 0 || cell >= CLayoutPreview::kMaxCells) {
        return nullptr;
    }
    return m_cells[static_cast<size_t>(cell)].get();
}

void CConnectionFullWnd::SetLayout(int32_t layoutType) {
    m_model.SetLayout(layoutType);
    RebuildCells();
}

void CConnectionFullWnd::resizeEvent(QResizeEvent*) {
    // The model needs the new size first, as RebuildCells takes the cell rectangles from it.
    m_model.Resize(width(), height());
    m_shownCells = -1;
    RebuildCells();
}

// Keeps widgets that are still needed and destroys the rest: with a count of 4, cells 0 to 3 are
// made or reused and those from 4 on are reset.
void CConnectionFullWnd::RebuildCells() {
    const int count = m_model.CellCount();
    for (int i = 0; i < CLayoutPreview::kMaxCells; ++i) {
        auto& cell = m_cells[static_cast<size_t>(i)];
        if (i >= count) {
            cell.reset();
            continue;
        }
        if (!cell) {
            cell = std::make_unique<CConnectionSmallWnd>(*this, i);
        }
        const CRect& r = m_model.CellRect(i);
        cell->setGeometry(r.left, r.top, r.Width(), r.Height());
        // A child made after its parent became visible stays hidden until it is shown explicitly.
        cell->show();
        cell->Update();
    }
    m_shownCells = count;
}

void CConnectionFullWnd::UpdateCells() {
    for (int i = 0; i < m_model.CellCount(); ++i) {
        if (CConnectionSmallWnd* cell = CellWindow(i)) {
            cell->Update();
        }
    }
}

// Repaints even when the camera was not placed. The owner is not told here; the caller does that
// if the result is true.
bool CConnectionFullWnd::DropCamera(int x, int y, const tagCAMERAENTRY& camera, bool intoSelected) {
    const bool placed = m_model.DropCamera(x, y, camera, intoSelected);
    UpdateCells();
    return placed;
}

void CConnectionFullWnd::PlaceCamera(const tagCAMERAENTRY& camera) {
    m_model.PlaceCamera(camera);
    UpdateCells();
}

// Unlike DropCamera and PlaceCamera this tells the owner itself. The index may also be kAllCells,
// which OnCellCommand passes to clear the whole layout.
void CConnectionFullWnd::ClearCell(int cell) {
    m_model.ClearCell(cell);
    UpdateCells();
    m_owner.RefreshCameraMarks();
}

void CConnectionFullWnd::SelectCell(int cell) {
    m_model.SelectCell(cell);
    UpdateCells();
}

void CConnectionFullWnd::AssignCamera() {
    m_owner.AssignSelectedCamera();
}

void CConnectionFullWnd::RefreshCellNames() {
    m_model.RefreshCellNames(
        [this](const std::string& host, int32_t id) { return m_owner.GetCameraName(host, id); });
    UpdateCells();
}

// Assigning and clearing one camera act on the model's selected cell. Other ids are ignored, and
// ShowCellMenu relies on that, as it passes on the result of Track unchecked.
void CConnectionFullWnd::OnCellCommand(int commandId) {
    switch (commandId) {
    case kCmdAssign:
        AssignCamera();
        break;
    case kCmdClearSelected:
        ClearCell(m_model.SelectedCell());
        break;
    case kCmdClearAll:
        ClearCell(CLayoutPreview::kAllCells);
        break;
    default:
        break;
    }
}

void CConnectionFullWnd::ShowCellMenu(int cell, QPoint screenPoint) {
    // Selected before the menu opens, because the commands take their cell from the selection and
    // not from an argument.
    SelectCell(cell);
    ui::PopupMenu menu;
    menu.Add(kCmdAssign, "Assign Camera").Add(kCmdClearSelected, "Clear Selected Camera")
        .Add(kCmdClearAll, "Clear All Cameras");
    OnCellCommand(menu.Track(this, screenPoint));
}

// Writes the ID as 32 bits, then the host name and the camera name; DecodeCamera has to read the
// same types in the same order.
QByteArray CConnectionFullWnd::EncodeCamera(const tagCAMERAENTRY& camera) {
    QByteArray bytes;
    QDataStream out(&bytes, QIODevice::WriteOnly);
    out << static_cast<qint32>(camera.ID) << QString::fromStdString(camera.HostName)
        << QString::fromStdString(camera.CameraName);
    return bytes;
}

bool CConnectionFullWnd::DecodeCamera(const QByteArray& bytes, tagCAMERAENTRY& camera) {
    QDataStream in(bytes);
    qint32 id = -1;
    QString host;
    QString name;
    in >> id >> host >> name;
    // Short data changes the stream status. The caller's record is assigned only after this test,
    // so a failed decode leaves it as it was.
    if (in.status() != QDataStream::Ok) {
        return false;
    }
    // The first field is not part of the bytes and is set to -1.
    camera = tagCAMERAENTRY{-1, host.toStdString(), id, name.toStdString()};
    return true;
}
