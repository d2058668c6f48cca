/*
 * Draws the marker and keeps the rider above it, but leaves the meaning of a position to its
 * owner. A press on the marker starts a drag, and each move is only reported through onDrag; the
 * owner answers with PlaceMarker. onResized lets the owner place the marker again, since m_centre
 * is a pixel position that a new width makes stale.
 */
#include "controls/taskowiz/MarkerTrack.h"

#include "ui/ControlId.h"

#include <QMouseEvent>
#include <QPainter>

#include <algorithm>

namespace taskowiz {

MarkerTrack::MarkerTrack(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("ctl%1").arg(kMarkerId));
    ui::SetControlId(this, kMarkerId);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void MarkerTrack::SetRider(QWidget* rider) {
    m_rider = rider;
    m_rider->setParent(this);
    m_rider->resize(m_rider->sizeHint());
    m_rider->show();
    // sizeHint depends on the rider's height, so the layout has to ask again.
    updateGeometry();
}

void MarkerTrack::SetMarkerPicture(const QImage& picture) {
    m_marker = picture;
    update();
}

QSize MarkerTrack::sizeHint() const {
    const int riderHeight = m_rider ? m_rider->sizeHint().height() : 0;
    return {480, riderHeight + m_marker.height() + 2};
}

QRect MarkerTrack::MarkerRect() const {
    // The picture stands on the bottom edge. With a width of 10 and m_centre 100 it starts at x
    // 95.
    const int top = height() - m_marker.height();
    return QRect(m_centre - m_marker.width() / 2, top, m_marker.width(), m_marker.height());
}

void MarkerTrack::PlaceMarker(int x) {
    m_centre = std::clamp(x, 0, std::max(0, width()));
    if (m_rider) {
        const QSize size = m_rider->sizeHint();
        // With a track of 480 and a rider of 100, x 20 gives left 0 and x 470 gives left 380. The
        // inner max keeps the upper limit from falling below 0 when the rider is wider than the
        // track, which std::clamp does not allow.
        const int left = std::clamp(m_centre - size.width() / 2, 0, std::max(0, width() - size.width()));
        m_rider->setGeometry(left, 0, size.width(), size.height());
    }
    update();
}

void MarkerTrack::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.drawImage(MarkerRect().topLeft(), m_marker);
}

void MarkerTrack::mousePressEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton && MarkerRect().contains(event->position().toPoint())) {
        m_dragging = true;
        // Moves keep arriving when the pointer leaves the strip, so x in onDrag may be negative or
        // beyond the width; PlaceMarker clamps it.
        grabMouse();
    }
    QWidget::mousePressEvent(event);
}

void MarkerTrack::mouseMoveEvent(QMouseEvent* event) {
    if (m_dragging && (event->buttons() & Qt::LeftButton) && onDrag) {
        onDrag(event->position().toPoint().x());
    }
    QWidget::mouseMoveEvent(event);
}

void MarkerTrack::mouseReleaseEvent(QMouseEvent* event) {
    if (m_dragging && event->button() == Qt::LeftButton) {
        m_dragging = false;
        releaseMouse();
    }
    QWidget::mouseReleaseEvent(event);
}

void MarkerTrack::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    if (onResized) {
        onResized();
    }
}

} // namespace taskowiz
