#include "client/view/gui/MenuPanelIcons.h"

#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

namespace {

// Everything is drawn on a 32 x 32 grid and scaled to the asked size.
void DrawGlyph(QPainter& p, uint32_t id) {
    const QPen line(QColor(40, 60, 90), 2.0, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    p.setPen(line);
    switch (id) {
    case 268: { // play back: a film frame with a play mark
        p.setBrush(QColor(200, 220, 245));
        p.drawRoundedRect(4, 6, 24, 20, 3, 3);
        QPainterPath play;
        play.moveTo(13, 11);
        play.lineTo(21, 16);
        play.lineTo(13, 21);
        play.closeSubpath();
        p.setBrush(QColor(40, 140, 60));
        p.drawPath(play);
        break;
    }
    case 226: // spare picture of the task folder
    case 225: // archive: a box with a lid
        p.setBrush(QColor(230, 200, 140));
        p.drawRect(6, 13, 20, 14);
        p.drawRect(4, 8, 24, 5);
        p.drawLine(13, 18, 19, 18);
        break;
    case 212: // disc
        p.setBrush(QColor(210, 210, 225));
        p.drawEllipse(QPointF(16, 16), 12, 12);
        p.setBrush(Qt::white);
        p.drawEllipse(QPointF(16, 16), 3, 3);
        break;
    case 257:
    case 258:
    case 259: // snapshot: a camera body
        p.setBrush(QColor(190, 200, 215));
        p.drawRoundedRect(4, 10, 24, 16, 2, 2);
        p.drawRect(11, 6, 10, 4);
        p.setBrush(Qt::white);
        p.drawEllipse(QPointF(16, 18), 5, 5);
        break;
    case 198: // host of the camera tree
    case 2058: // host: a recorder box with a light
        p.setBrush(QColor(200, 215, 235));
        p.drawRoundedRect(3, 9, 26, 14, 2, 2);
        p.setBrush(QColor(40, 170, 70));
        p.drawEllipse(QPointF(9, 16), 2, 2);
        p.drawLine(15, 16, 25, 16);
        break;
    case 2056: // group: two recorder boxes
        p.setBrush(QColor(225, 215, 180));
        p.drawRoundedRect(3, 5, 22, 10, 2, 2);
        p.drawRoundedRect(7, 17, 22, 10, 2, 2);
        break;
    case 2057: // camera
    case 199:
        p.setBrush(QColor(200, 215, 235));
        p.drawRoundedRect(3, 10, 18, 12, 2, 2);
        p.drawPolygon(QPolygonF({QPointF(21, 14), QPointF(29, 9), QPointF(29, 23), QPointF(21, 18)}));
        break;
    case 3097: // add
        p.setPen(QPen(QColor(30, 130, 50), 4, Qt::SolidLine, Qt::RoundCap));
        p.drawLine(16, 7, 16, 25);
        p.drawLine(7, 16, 25, 16);
        break;
    case 3098: // edit: a pencil
        p.setBrush(QColor(240, 200, 80));
        p.drawPolygon(QPolygonF({QPointF(8, 24), QPointF(10, 18), QPointF(22, 6), QPointF(26, 10),
                                 QPointF(14, 22)}));
        break;
    case 3099: // delete
        p.setPen(QPen(QColor(190, 40, 40), 4, Qt::SolidLine, Qt::RoundCap));
        p.drawLine(9, 9, 23, 23);
        p.drawLine(23, 9, 9, 23);
        break;
    default:
        p.setBrush(QColor(200, 200, 200));
        p.drawRect(6, 6, 20, 20);
        break;
    }
}

} // namespace

QIcon MenuPanelIcon(uint32_t resourceId, int sizePx) {
    QPixmap pixmap(sizePx, sizePx);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    p.scale(sizePx / 32.0, sizePx / 32.0);
    DrawGlyph(p, resourceId);
    return QIcon(pixmap);
}
