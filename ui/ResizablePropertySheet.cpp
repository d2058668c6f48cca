/*
 * Adds a corner grip to a property sheet and lets the sheet stand inside another window. The size
 * at the first show becomes the minimum, and each show or resize puts the grip back into the
 * corner. The grip leaves the mouse to Qt while the sheet is a window of its own and otherwise
 * resizes the sheet itself.
 */
#include "ui/ResizablePropertySheet.h"

#include <QMouseEvent>
#include <QPushButton>
#include <QResizeEvent>
#include <QShowEvent>
#include <QSizeGrip>

namespace ui {

namespace {

// The standard grip resizes the top-level window it sits in; a sheet that
// stands inside another window is resized itself instead, never below its
// minimum size.
class SheetGrip final : public QSizeGrip {
public:
    explicit SheetGrip(QWidget* sheet) : QSizeGrip(sheet), m_sheet(sheet) {}

protected:
    void mousePressEvent(QMouseEvent* event) override {
        if (m_sheet->isWindow()) {
            QSizeGrip::mousePressEvent(event);
            return;
        }
        if (event->button() == Qt::LeftButton) {
            m_pressAt = event->globalPosition().toPoint();
            m_startSize = m_sheet->size();
            m_dragging = true;
        }
        event->accept();
    }
    void mouseMoveEvent(QMouseEvent* event) override {
        if (m_sheet->isWindow()) {
            QSizeGrip::mouseMoveEvent(event);
            return;
        }
        if (m_dragging && (event->buttons() & Qt::LeftButton) != 0) {
            const QPoint moved = event->globalPosition().toPoint() - m_pressAt;
            // Measured from the size at the press, not the last move, so a drag past the minimum
            // and back meets the pointer again. With start and minimum at 400 x 300, a move of
            // (50, -40) gives 450 x 300.
            m_sheet->resize((m_startSize + QSize(moved.x(), moved.y())).expandedTo(m_sheet->minimumSize()));
        }
        event->accept();
    }
    void mouseReleaseEvent(QMouseEvent* event) override {
        if (m_sheet->isWindow()) {
            QSizeGrip::mouseReleaseEvent(event);
            return;
        }
        m_dragging = false;
        event->accept();
    }

private:
    QWidget* m_sheet;
    QPoint m_pressAt;
    QSize m_startSize;
    bool m_dragging = false;
};

} // namespace

ResizablePropertySheet::ResizablePropertySheet(const std::string& caption, QWidget* parent, bool embedded)
    : PropertySheet(caption, parent) {
    if (embedded) {
        // A QDialog is a window even with a parent; this flag makes isWindow() false, which is
        // what SheetGrip tests.
        setWindowFlags(Qt::Widget);
        // The sheet's own buttons have nothing to close in another window.
        for (int id : {1, 2, ID_APPLY_NOW}) {
            if (auto* button = findChild<QPushButton*>(QStringLiteral("ctl%1").arg(id))) {
                button->hide();
            }
        }
    }
    m_grip = new SheetGrip(this);
    m_grip->setObjectName(QStringLiteral("sizeGrip"));
}

void ResizablePropertySheet::showEvent(QShowEvent* event) {
    PropertySheet::showEvent(event);
    // Only the first show sets the minimum; otherwise showing an enlarged sheet again would keep
    // it from shrinking. The base has fitted the height by now.
    if (m_initial.isEmpty()) {
        m_initial = size();
        setMinimumSize(m_initial);
    }
    PlaceGrip();
}

void ResizablePropertySheet::resizeEvent(QResizeEvent* event) {
    PropertySheet::resizeEvent(event);
    PlaceGrip();
}

void ResizablePropertySheet::PlaceGrip() {
    const QSize hint = m_grip->sizeHint();
    m_grip->setGeometry(width() - hint.width(), height() - hint.height(), hint.width(), hint.height());
    // The grip is in no layout, so it is placed by hand and raised above whatever shares the
    // corner.
    m_grip->raise();
}

} // namespace ui
