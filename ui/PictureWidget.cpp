#include "ui/PictureWidget.h"

#include <QPainter>

namespace ui {

PictureWidget::PictureWidget(QWidget* parent) : QWidget(parent)
{
    setAttribute(Qt::WA_OpaquePaintEvent);
}

void PictureWidget::DrawFromWorker(const std::function<void(QImage&)>& draw)
{
    m_buffer.Draw(draw);
    plat::PostMessageCoalesced(GetTargetId(), kRepaintMessage);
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
    m_buffer.PaintTo(painter, rect(), true);
}

} // namespace ui
