/*
 * Paints a tool-bar button picture from a command id, without image files. A transparent pixmap
 * first gets a rounded tile in a colour chosen by the command, then a mostly white glyph on top of
 * it. Both choices are switches over the same ids, so a new command needs a case in the glyph
 * switch, and one in the colour switch only if blue does not suit it.
 */
#include "client/shell/ToolBarIcons.h"

#include "client/shell/MainFrame.h"

#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

namespace {

// Coordinates are pixels of the 32 x 32 picture, centre (16, 16). Pen and brush are set anew here
// because the caller leaves the tile's behind.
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
    case ID_PLAYBACK: { // play triangle
        QPainterPath path;
        path.moveTo(11, 8);
        path.lineTo(24, 16);
        path.lineTo(11, 24);
        path.closeSubpath();
        p.setBrush(Qt::white);
        p.drawPath(path);
        break;
    }
    case ID_SNAPSHOT: // camera
        p.drawRoundedRect(6, 11, 20, 13, 2, 2);
        p.drawEllipse(QPointF(16, 17.5), 4, 4);
        p.drawLine(12, 11, 14, 8);
        p.drawLine(14, 8, 18, 8);
        p.drawLine(18, 8, 20, 11);
        break;
    case ID_SETUP: // gear-like wheel
        p.drawEllipse(QPointF(16, 16), 8, 8);
        p.drawEllipse(QPointF(16, 16), 3, 3);
        // Each turn draws two opposite teeth, so four turns of 45 degrees make eight; save and
        // restore keep the turns from adding up.
        for (int i = 0; i < 4; ++i) {
            p.save();
            p.translate(16, 16);
            p.rotate(45.0 * i);
            p.drawLine(0, -11, 0, -8);
            p.drawLine(0, 8, 0, 11);
            p.restore();
        }
        break;
    case ID_RECORD:
        p.setBrush(QColor(230, 40, 40));
        p.drawEllipse(QPointF(16, 16), 8, 8);
        break;
    case ID_AUDIO: // speaker
        p.setBrush(Qt::white);
        p.drawRect(7, 13, 5, 6);
        p.drawPolygon(QPolygonF({QPointF(12, 13), QPointF(18, 8), QPointF(18, 24), QPointF(12, 19)}));
        p.setBrush(Qt::NoBrush);
        // Qt counts arc angles in sixteenths of a degree, anticlockwise from three o'clock: -60 to
        // +60 here, a sound wave opening to the right.
        p.drawArc(18, 11, 8, 10, -60 * 16, 120 * 16);
        break;
    case ID_HOST: // recorder box
        p.drawRoundedRect(6, 10, 20, 12, 2, 2);
        p.drawLine(9, 16, 18, 16);
        p.drawPoint(22, 16);
        break;
    case ID_CONNECT: // plug link
        p.drawLine(8, 24, 14, 18);
        p.drawLine(18, 14, 24, 8);
        p.drawRoundedRect(12, 12, 8, 8, 2, 2);
        break;
    case ID_LOCK:
        p.drawArc(11, 6, 10, 12, 0, 180 * 16);
        p.drawLine(11, 12, 11, 15);
        p.drawLine(21, 12, 21, 15);
        p.setBrush(Qt::white);
        p.drawRect(9, 15, 14, 10);
        break;
    case ID_TASKS: // check list
        p.drawLine(8, 10, 10, 12);
        p.drawLine(10, 12, 13, 8);
        p.drawLine(16, 10, 25, 10);
        p.drawLine(8, 18, 10, 20);
        p.drawLine(10, 20, 13, 16);
        p.drawLine(16, 18, 25, 18);
        p.drawLine(16, 25, 25, 25);
        break;
    case ID_APP_EXIT: // door arrow
        p.drawRect(7, 7, 11, 18);
        p.drawLine(14, 16, 26, 16);
        p.drawLine(22, 12, 26, 16);
        p.drawLine(22, 20, 26, 16);
        break;
    default:
        // An id without a glyph still gets its plain tile.
        break;
    }
}

QColor BackgroundOf(int commandId) {
    switch (commandId) {
    case ID_RECORD:
    case ID_APP_EXIT:
        return QColor(120, 40, 40);
    case ID_LOCK:
        return QColor(90, 90, 100);
    default:
        return QColor(30, 80, 140);
    }
}

} // namespace

QIcon ToolBarIcon(int commandId) {
    QPixmap pixmap(32, 32);
    // A new QPixmap has undefined contents, so the corners outside the rounded tile must be
    // cleared.
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(BackgroundOf(commandId));
    painter.drawRoundedRect(1, 1, 30, 30, 6, 6);
    DrawGlyph(painter, commandId);
    // Painting has to end before the pixmap is handed to the icon.
    painter.end();
    return QIcon(pixmap);
}
