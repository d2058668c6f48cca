/*
 * Guards one image with a mutex held during drawing, resizing, painting and copying, so a painter
 * never shows a half-finished drawing.
 */
#include "ui/BackBuffer.h"

#include <QPainter>

namespace ui {

void BackBuffer::Draw(const std::function<void(QImage&)>& draw)
{
    std::lock_guard lock(m_lock);
    // The callback runs with this non-recursive lock held, so it must not call back into the
    // buffer.
    draw(m_image);
}

void BackBuffer::Resize(int width, int height)
{
    std::lock_guard lock(m_lock);
    m_image = QImage(width, height, QImage::Format_RGB32);
    m_image.fill(Qt::black);
}

void BackBuffer::PaintTo(QPainter& painter, const QRect& target, bool smooth) const
{
    std::lock_guard lock(m_lock);
    if (m_image.isNull()) {
        painter.fillRect(target, Qt::black);
        return;
    }
    painter.setRenderHint(QPainter::SmoothPixmapTransform, smooth);
    painter.drawImage(target, m_image);
}

QImage BackBuffer::Snapshot() const
{
    std::lock_guard lock(m_lock);
    return m_image.copy();
}

} // namespace ui
