#include "client/video/OutlinedText.h"

#include <QFontMetrics>
#include <QPainter>
#include <QRect>

#include <algorithm>
#include <array>
#include <utility>

void COutlinedText::Set(const QString& text, const QFont& font, const QColor& colour) {
    if (m_valid && text == m_text && font == m_font && colour == m_colour) {
        return;
    }
    m_text = text;
    m_font = font;
    m_colour = colour;
    m_valid = true;
    Render();
}

void COutlinedText::Render() {
    ++m_renders;
    const QFontMetrics metrics(m_font);
    m_width = metrics.horizontalAdvance(m_text);
    m_height = metrics.height();
    m_image = QImage();
    if (m_text.isEmpty()) {
        return;
    }
    // Every pixel the glyphs may touch, from the top left of the line: the
    // line itself and the ink's bounds, which can reach past it (overhangs),
    // widened by the outline and a pixel of antialiasing. A text of blanks or
    // control characters (a host's title of a tab) has no ink, and its empty
    // bounds lie far off at (100000, 100000): taken into the union they asked
    // for an image of 40 GB.
    const int ascent = metrics.ascent();
    QRect area(0, 0, std::max(m_width, 1), m_height);
    const QRect ink = metrics.boundingRect(m_text);
    if (!ink.isEmpty()) {
        area = area.united(ink.translated(0, ascent));
    }
    area.adjust(-2, -2, 2, 2);
    // No text drawn here comes near this; whatever bounds a font reports, an
    // image larger is not made.
    constexpr int kMaxSide = 16384;
    if (area.width() > kMaxSide || area.height() > kMaxSide) {
        return;
    }
    QImage image(area.size(), QImage::Format_ARGB32_Premultiplied);
    if (image.isNull()) {
        return;
    }
    image.fill(Qt::transparent);
    {
        QPainter painter(&image);
        painter.setFont(m_font);
        const int x = -area.left();
        const int y = -area.top() + ascent;
        if (m_outline) {
            painter.setPen(Qt::black);
            for (const auto& [ox, oy] :
                 std::array<std::pair<int, int>, 4>{{{-1, -1}, {1, -1}, {-1, 1}, {1, 1}}}) {
                painter.drawText(x + ox, y + oy, m_text);
            }
        }
        painter.setPen(m_colour);
        painter.drawText(x, y, m_text);
    }
    m_image = std::move(image);
    m_offset = area.topLeft();
}

void COutlinedText::Draw(QPainter& painter, int x, int y) const {
    if (!m_image.isNull()) {
        painter.drawImage(QPoint(x, y) + m_offset, m_image);
    }
}
