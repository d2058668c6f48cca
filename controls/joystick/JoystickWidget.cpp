/*
 * Paints a one-pixel frame around a fixed picture and passes each resize on to a callback that the
 * owner of the widget sets.
 */
#include "controls/joystick/JoystickWidget.h"

#include <QPainter>

namespace tamblex {

JoystickWidget::JoystickWidget() {
    setObjectName(QStringLiteral("TamblexJoystick"));
}

void JoystickWidget::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setClipRect(rect());
    painter.setBrush(Qt::NoBrush);
    // A one-pixel outline reaches one past the rectangle's width and height, so 34 x 34 is drawn
    // as 33 x 33 to keep the right and bottom edges inside the clip.
    painter.drawRect(rect().adjusted(0, 0, -1, -1));
    painter.drawImage(QPoint(1, 1), JoystickPicture());
}

void JoystickWidget::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // The callback may be unset; if it resizes the widget, this handler is entered again.
    if (onResized) {
        onResized();
    }
}

QImage JoystickPicture() {
    // Drawn on the first call only; later calls return the same shared image.
    static const QImage picture = [] {
        QImage image(32, 32, QImage::Format_RGB888);
        image.fill(QColor(192, 192, 192));
        QPainter p(&image);
        p.setRenderHint(QPainter::Antialiasing);
        // Base.
        p.setPen(QPen(QColor(32, 32, 32), 1));
        p.setBrush(QColor(64, 64, 64));
        p.drawEllipse(QRectF(5, 22, 22, 7));
        // Stick.
        p.setPen(QPen(QColor(96, 96, 96), 3, Qt::SolidLine, Qt::RoundCap));
        p.drawLine(QPointF(16, 25), QPointF(19, 10));
        // Knob and fire button.
        p.setPen(QPen(QColor(96, 0, 0), 1));
        p.setBrush(QColor(208, 32, 32));
        p.drawEllipse(QRectF(15, 3, 9, 9));
        p.setBrush(QColor(240, 200, 0));
        p.setPen(QPen(QColor(96, 72, 0), 1));
        p.drawEllipse(QRectF(7, 21, 4, 3));
        return image;
    }();
    return picture;
}

} // namespace tamblex
