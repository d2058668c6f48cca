/*
 * Turns a resource id into a Qt cursor. One id gives the stock size-all cursor, the ids in the
 * angle table give an arrow painted at that angle, and the rest fall back to the standard arrow.
 * Arrows are painted anew on each call; only the table is kept.
 */
#include "ui/Cursors.h"

#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

#include <map>

namespace ui {

namespace {

constexpr int kNeutral = 2365;
constexpr int kSizePx = 32;

// An arrow pointing at angleDegrees (0 = right, counter-clockwise), its hot
// spot in the middle.
QCursor ArrowCursor(qreal angleDegrees)
{
    QPixmap pixmap(kSizePx, kSizePx);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.translate(kSizePx / 2.0, kSizePx / 2.0);
    // Positive angles turn clockwise in QPainter because y grows downward, hence the minus: for 90
    // the tip at (14, 0) lands at (0, -14), above the centre.
    painter.rotate(-angleDegrees);
    QPainterPath arrow;
    arrow.moveTo(14, 0);
    arrow.lineTo(2, -9);
    arrow.lineTo(2, -4);
    arrow.lineTo(-12, -4);
    arrow.lineTo(-12, 4);
    arrow.lineTo(2, 4);
    arrow.lineTo(2, 9);
    arrow.closeSubpath();
    painter.setPen(QPen(Qt::black, 1.5));
    painter.setBrush(Qt::white);
    painter.drawPath(arrow);
    painter.end();
    return QCursor(pixmap, kSizePx / 2, kSizePx / 2);
}

} // namespace

QCursor CursorById(int resourceId)
{
    static const std::map<int, qreal> kDirections = {
        {2004, 180}, {2355, 0}, {2358, 90}, {2356, 270}, {2361, 135}, {2363, 45}, {2359, 225}, {2360, 315},
    };
    if (resourceId == kNeutral) {
        return QCursor(Qt::SizeAllCursor);
    }
    const auto it = kDirections.find(resourceId);
    return it == kDirections.end() ? QCursor(Qt::ArrowCursor) : ArrowCursor(it->second);
}

} // namespace ui
