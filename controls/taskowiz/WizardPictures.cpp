/*
 * Draws the wizard's pictures with QPainter, so that no image files are needed, and hands out the
 * bytes of the progress animation. The sheet's bitmap is painted once and then shared; the markers
 * and icons are painted anew on each call.
 */
#include "controls/taskowiz/WizardPictures.h"

#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

#include <span>

namespace taskowiz {

std::span<const unsigned char> BusyAnimationBytes();

namespace {

// The half-pixel offsets put the one-pixel outline on pixel centres, which keeps it sharp under
// antialiasing.
QPixmap IconPixmap(const QColor& body, const QString& label) {
    QPixmap pixmap(32, 32);
    // A new pixmap's contents are undefined, so it is cleared before painting.
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(QColor(40, 40, 40), 1));
    p.setBrush(body);
    p.drawRoundedRect(QRectF(3.5, 5.5, 25, 21), 3, 3);
    p.setPen(Qt::white);
    QFont font = p.font();
    font.setPixelSize(9);
    font.setBold(true);
    p.setFont(font);
    p.drawText(QRect(3, 5, 26, 22), Qt::AlignCenter, label);
    return pixmap;
}

} // namespace

QImage WizardBitmap() {
    // Painted on the first call; later calls return the same picture, which QImage shares instead
    // of copying its pixels.
    static const QImage picture = [] {
        QImage image(49, 49, QImage::Format_RGB32);
        image.fill(QColor(255, 255, 255));
        QPainter p(&image);
        p.setRenderHint(QPainter::Antialiasing);
        // A film frame with a clock hand: video by time.
        p.setPen(QPen(QColor(40, 40, 40), 2));
        p.setBrush(QColor(60, 90, 160));
        p.drawRoundedRect(QRectF(6, 10, 37, 29), 4, 4);
        p.setBrush(Qt::white);
        // Four holes above and four below, at x 10, 18, 26 and 34; the last ends at 38, inside the
        // frame's right edge at 43.
        for (int i = 0; i < 4; ++i) {
            p.drawRect(QRectF(10 + i * 8, 13, 4, 3));
            p.drawRect(QRectF(10 + i * 8, 33, 4, 3));
        }
        p.setPen(QPen(Qt::white, 2));
        p.drawEllipse(QPointF(24.5, 24.5), 7, 7);
        p.drawLine(QPointF(24.5, 24.5), QPointF(24.5, 19.5));
        p.drawLine(QPointF(24.5, 24.5), QPointF(28.5, 24.5));
        return image;
    }();
    return picture;
}

QImage MarkerPicture(MarkerKind kind) {
    QImage image(13, 12, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    // Grey stays for the neutral marker.
    QColor colour(128, 128, 128);
    if (kind == MarkerKind::Recording) {
        colour = QColor(255, 0, 0);
    } else if (kind == MarkerKind::Archive) {
        colour = QColor(0, 0, 255);
    }
    // A triangle pointing down, its tip at 6.5, the middle of the 13-pixel width.
    QPainterPath arrow;
    arrow.moveTo(0.5, 0.5);
    arrow.lineTo(12.5, 0.5);
    arrow.lineTo(6.5, 11.5);
    arrow.closeSubpath();
    p.setPen(QPen(QColor(30, 30, 30), 1));
    p.setBrush(colour);
    p.drawPath(arrow);
    return image;
}

QIcon ArchiveIcon() {
    return QIcon(IconPixmap(QColor(0, 0, 160), QStringLiteral("KXA")));
}

QIcon Mp4Icon() {
    return QIcon(IconPixmap(QColor(0, 120, 60), QStringLiteral("MP4")));
}

QByteArray BusyAnimationGif() {
    const std::span<const unsigned char> bytes = BusyAnimationBytes();
    // This constructor copies the bytes, so the result does not depend on the source array.
    return QByteArray(reinterpret_cast<const char*>(bytes.data()), static_cast<qsizetype>(bytes.size()));
}

} // namespace taskowiz
