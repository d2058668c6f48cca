/*
 * Paints a tool bar button's icon in code: ToolBarIcon fills a rounded tile on a transparent
 * pixmap, and DrawGlyph lays the command's white strokes on top. The glyph coordinates are pixels
 * of that 32 x 32 square, so the pixmap's size and the glyphs have to change together.
 */
#include "player/ToolBarIcons.h"

#include "player/ViewerView.h"

#include <QPainter>
#include <QPixmap>

namespace kxviewer {

namespace {

void DrawGlyph(QPainter& p, int commandId) {
    p.setPen(QPen(Qt::white, 2.2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(Qt::NoBrush);
    switch (commandId) {
    case ID_VIEWS: // a 2 x 2 layout
        p.drawRect(7, 7, 8, 8);
        p.drawRect(17, 7, 8, 8);
        p.drawRect(7, 17, 8, 8);
        p.drawRect(17, 17, 8, 8);
        break;
    case ID_CLIPBOARD: // clipboard with its clip
        p.drawRoundedRect(8, 8, 16, 18, 2, 2);
        p.setBrush(Qt::white);
        p.drawRect(12, 6, 8, 4);
        p.setBrush(Qt::NoBrush);
        p.drawLine(11, 15, 21, 15);
        p.drawLine(11, 20, 21, 20);
        break;
    case ID_SETUP: // wheel
        p.drawEllipse(QPointF(16, 16), 8, 8);
        p.drawEllipse(QPointF(16, 16), 3, 3);
        // Each turn of 45 degrees draws two opposite spokes from radius 8 to 11, so four turns
        // give eight.
        for (int i = 0; i < 4; ++i) {
            p.save();
            p.translate(16, 16);
            p.rotate(45.0 * i);
            p.drawLine(0, -11, 0, -8);
            p.drawLine(0, 8, 0, 11);
            p.restore();
        }
        break;
    case ID_VIEW_SIZE: // a small and a large screen
        p.drawRect(6, 14, 8, 7);
        p.drawRect(16, 8, 11, 15);
        break;
    case ID_HELP: // question mark
        // QPainter counts angles in sixteenths of a degree, anticlockwise from three o'clock. The
        // arc starts at the bottom (-90) and covers 270 degrees, which leaves the lower left
        // quarter open.
        p.drawArc(11, 6, 10, 10, -90 * 16, 270 * 16);
        p.drawLine(16, 16, 16, 20);
        p.drawPoint(16, 25);
        break;
    case ID_APP_EXIT: // door arrow
        p.drawRect(7, 7, 11, 18);
        p.drawLine(14, 16, 26, 16);
        p.drawLine(22, 12, 26, 16);
        p.drawLine(22, 20, 26, 16);
        break;
    // A command without a glyph keeps the plain tile.
    default:
        break;
    }
}

} // namespace

QIcon ToolBarIcon(int commandId) {
    QPixmap pixmap(32, 32);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(commandId == ID_APP_EXIT ? QColor(120, 40, 40) : QColor(30, 80, 140));
    painter.drawRoundedRect(1, 1, 30, 30, 6, 6);
    DrawGlyph(painter, commandId);
    painter.end();
    return QIcon(pixmap);
}

} // namespace kxviewer
