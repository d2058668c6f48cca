#include "ui/OwnerDrawCtrl.h"

#include "ui/InputMapping.h"

#include <QApplication>
#include <QMouseEvent>
#include <QPainter>

namespace ui {

OwnerDrawCtrl::OwnerDrawCtrl(QWidget* parent) : ControlBase<QWidget>(parent)
{
    setFocusPolicy(Qt::StrongFocus);
    RouteInputToWindow(*this, *this);
}

void OwnerDrawCtrl::SetCapture()
{
    if (!m_captured) {
        // The application filter brings the pointer's messages from over
        // other widgets of the program, whether or not the platform grabs.
        qApp->installEventFilter(this);
        m_captured = true;
    }
}

void OwnerDrawCtrl::ReleaseCapture()
{
    if (m_captured) {
        qApp->removeEventFilter(this);
        m_captured = false;
    }
}

void OwnerDrawCtrl::SetPreferredSize(int width, int height)
{
    m_preferred = QSize(width, height);
    updateGeometry();
}

QSize OwnerDrawCtrl::sizeHint() const
{
    return m_preferred;
}

LRESULT OwnerDrawCtrl::WindowProc(UINT message, WPARAM wParam, LPARAM lParam)
{
    if (m_input && m_input(message, wParam, lParam)) {
        return 0;
    }
    return Window::WindowProc(message, wParam, lParam);
}

void OwnerDrawCtrl::paintEvent(QPaintEvent*)
{
    if (m_paint) {
        QPainter painter(this);
        m_paint(painter, width(), height());
    }
}

bool OwnerDrawCtrl::eventFilter(QObject* watched, QEvent* event)
{
    switch (event->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::MouseMove:
        break;
    default:
        return false;
    }
    // Our own events reach us through the input router as usual; a platform
    // window passes its event on to the widget under the pointer, whose
    // event is taken here.
    if (watched == this || !watched->isWidgetType()) {
        return false;
    }
    auto* mouse = static_cast<QMouseEvent*>(event);
    const QPointF local = mapFromGlobal(mouse->globalPosition());
    QMouseEvent mapped(mouse->type(), local, mouse->globalPosition(), mouse->button(), mouse->buttons(),
                       mouse->modifiers());
    if (const auto message = TranslateInput(mapped)) {
        OnMessage(message->message, message->wParam, message->lParam);
    }
    return true;
}

void OwnerDrawCtrl::hideEvent(QHideEvent* event)
{
    // A hidden control cannot keep the pointer.
    ReleaseCapture();
    QWidget::hideEvent(event);
}

} // namespace ui
