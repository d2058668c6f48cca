/*
 * Stamps the text by copying the bottom-up pixels into a top-down QImage, painting there and
 * copying the rows back. The caller's buffer is written only in the last loop, so a false return
 * leaves the picture unchanged.
 */
#include "client/video/DrawTimeStamp.h"

#include <QFont>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>

#include <cstring>
#include <utility>

bool DrawTimeStamp(std::span<uint8_t> pixels, const char* text, int32_t width, int32_t height) {
    if (width <= 0 || height <= 0 ||
        pixels.size() < static_cast<size_t>(width) * static_cast<size_t>(height) * 3) {
        return false;
    }
    if (text == nullptr || *text == '\0') {
        return true;
    }
    // Fonts need the application object.
    if (QGuiApplication::instance() == nullptr) {
        return false;
    }

    const size_t rowBytes = static_cast<size_t>(width) * 3;
    QImage image(width, height, QImage::Format_BGR888);
    if (image.isNull()) {
        return false;
    }
    // Rows are copied one by one because QImage pads its scan lines to 4 bytes: at width 5 a row
    // holds 15 bytes in the caller's buffer and takes 16 in the image.
    for (int32_t y = 0; y < height; ++y) {
        std::memcpy(image.scanLine(y), pixels.data() + static_cast<size_t>(height - 1 - y) * rowBytes,
                    rowBytes);
    }

    QFont font(QStringLiteral("MS Sans Serif"));
    font.setStyleHint(QFont::SansSerif);
    font.setPixelSize(12);
    font.setWeight(QFont::DemiBold);
    const QString stamp = QString::fromUtf8(text);
    const QFontMetrics metrics(font);
    const int x = width - metrics.horizontalAdvance(stamp) - 2;
    // With a font 15 high and an ascent of 12, a picture 100 high gets baseline 95, so descenders
    // end 2 pixels above the bottom edge.
    const int baseline = height - metrics.height() - 2 + metrics.ascent();
    {
        // The inner scope ends the painter before the image's rows are read back.
        QPainter painter(&image);
        painter.setFont(font);
        painter.setPen(Qt::black);
        // The outline goes first, so that the light text lies on top of it.
        for (const auto& [dx, dy] :
             {std::pair{-1, -1}, std::pair{-1, 1}, std::pair{1, -1}, std::pair{1, 1}}) {
            painter.drawText(x + dx, baseline + dy, stamp);
        }
        painter.setPen(QColor(255, 255, 240));
        painter.drawText(x, baseline, stamp);
    }

    for (int32_t y = 0; y < height; ++y) {
        std::memcpy(pixels.data() + static_cast<size_t>(height - 1 - y) * rowBytes, image.constScanLine(y),
                    rowBytes);
    }
    return true;
}
