#include "client/video/DrawDIB.h"

#include "client/video/BaseWndCore.h"

#include <QBrush>
#include <QImage>
#include <QPainter>
#include <QTransform>

namespace {

QRect ToQRect(const CRect& r) {
    return {r.left, r.top, r.Width(), r.Height()};
}

// Stretches the source part of the picture into r, turning it right side up.
void StretchPicture(QPainter& painter, const CRect& r, const CRect& source, const QImage& bottomUp) {
    painter.save();
    QTransform flip;
    flip.translate(r.left, r.bottom);
    flip.scale(1, -1);
    painter.setTransform(flip, true);
    painter.drawImage(QRectF(0, 0, r.Width(), r.Height()), bottomUp,
                      QRectF(source.left, source.top, source.Width(), source.Height()));
    painter.restore();
}

} // namespace

CRect DrawDIB(QPainter& painter, const CRect& target, const CRect& source, std::span<const uint8_t> pixels,
              const BITMAPINFOHEADER& header, const QBrush& bars, bool maintainAspectRatio) {
    const int32_t width = header.biWidth;
    const int32_t height = header.biHeight;
    if (width <= 0 || height <= 0 ||
        pixels.size() < static_cast<size_t>(width) * static_cast<size_t>(height) * 3) {
        return {};
    }
    // A view of the caller's rows, bottom row first: upside down to Qt.
    const QImage bottomUp(pixels.data(), width, height, static_cast<qsizetype>(width) * 3,
                          QImage::Format_BGR888);

    if (!maintainAspectRatio) {
        StretchPicture(painter, target, CRect{0, 0, width, height}, bottomUp);
        return target;
    }
    const CRect r = CBaseWndCore::FitPicture(source, target);
    if (r.top != 0) {
        painter.fillRect(ToQRect({0, 0, target.right, r.top}), bars);
        painter.fillRect(ToQRect({0, r.bottom, target.right, target.bottom}), bars);
    }
    if (r.left != 0) {
        painter.fillRect(ToQRect({0, 0, r.left, target.bottom}), bars);
        painter.fillRect(ToQRect({r.right, 0, target.right, target.bottom}), bars);
    }
    StretchPicture(painter, r, source, bottomUp);
    return r;
}
