#include "ui/ResizablePropertySheet.h"

#include <QPushButton>
#include <QResizeEvent>
#include <QShowEvent>
#include <QSizeGrip>

namespace ui {

ResizablePropertySheet::ResizablePropertySheet(const std::string& caption, QWidget* parent, bool embedded)
    : PropertySheet(caption, parent) {
    if (embedded) {
        setWindowFlags(Qt::Widget);
        // The sheet's own buttons have nothing to close in another window.
        for (int id : {1, 2, ID_APPLY_NOW}) {
            if (auto* button = findChild<QPushButton*>(QStringLiteral("ctl%1").arg(id))) {
                button->hide();
            }
        }
    }
    m_grip = new QSizeGrip(this);
    m_grip->setObjectName(QStringLiteral("sizeGrip"));
}

void ResizablePropertySheet::showEvent(QShowEvent* event) {
    PropertySheet::showEvent(event);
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
    m_grip->raise();
}

} // namespace ui
