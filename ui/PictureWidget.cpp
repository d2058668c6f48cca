/*
 * Shows frames from a shared drawing surface: the surface's repaint message leads to update(), and
 * the paint that follows copies the frame into the widget. The surface's frame size is kept in
 * device pixels and follows each resize.
 */
#include "ui/PictureWidget.h"

#include <QPainter>
#include <QResizeEvent>

#include <cmath>

namespace ui {

QSize DevicePixelSize(const QWidget& widget, QSize logical)
{
    const qreal ratio = widget.devicePixelRatioF();
    // Rounds to the nearest pixel: 101 at a ratio of 1.25 is 126.25 and gives 126.
    return {static_cast<int>(std::lround(logical.width() * ratio)),
            static_cast<int>(std::lround(logical.height() * ratio))};
}

PictureWidget::PictureWidget(QWidget* parent)
    : QWidget(parent), m_surface(std::make_shared<DrawingSurface>(GetTargetId(), kRepaintMessage))
{
    // Qt no longer clears the background, so PaintTo has to cover the whole rectangle.
    setAttribute(Qt::WA_OpaquePaintEvent);
    m_surface->SetFrameSize(DevicePixelSize(*this, size()));
}

PictureWidget::~PictureWidget()
{
    // Workers may still hold the shared surface after the widget is gone.
    m_surface->Detach();
}

LRESULT PictureWidget::WindowProc(UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == kRepaintMessage) {
        ++m_repaintRequests;
        update();
        return 0;
    }
    return Window::WindowProc(message, wParam, lParam);
}

void PictureWidget::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    m_surface->PaintTo(painter, rect(), true);
}

void PictureWidget::resizeEvent(QResizeEvent* event)
{
    m_surface->SetFrameSize(DevicePixelSize(*this, event->size()));
    QWidget::resizeEvent(event);
}

} // namespace ui
