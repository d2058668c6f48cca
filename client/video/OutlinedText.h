#pragma once

#include <QColor>
#include <QFont>
#include <QImage>
#include <QPoint>
#include <QString>

class QPainter;

// One line of overlay text (a camera name, a frame time, a speed note) drawn
// over pictures many times a second while it rarely changes. It is laid out
// and rendered once, onto a small transparent image, and drawn from that
// image until its text, font or colour change.
//
// With an outline, the text is drawn first in black at its four diagonal
// neighbours (x +- 1, y +- 1), then in its colour at (x, y), as the overlays of
// the picture windows do; without one only the text is drawn. Drawing the
// image over a picture gives the same pixels as drawing the text on it
// directly, since blending the layers one by one onto a transparent image and
// then onto the picture is the same operation as blending them onto the
// picture in turn.
//
// Not thread-safe: one drawing thread (or one window) keeps its own.
class COutlinedText {
public:
    explicit COutlinedText(bool outline = true) : m_outline(outline) {}

    // Sets what is drawn; renders it again only when something changed.
    void Set(const QString& text, const QFont& font, const QColor& colour);

    // The text's advance width and line height in its font, as placement
    // formulas use them.
    int Width() const { return m_width; }
    int Height() const { return m_height; }

    // Draws the text with the top of its line at (x, y).
    void Draw(QPainter& painter, int x, int y) const;

    // How often the text was rendered, and the size of the rendered image (tests).
    int RenderCount() const { return m_renders; }
    QSize RenderedSize() const { return m_image.size(); }

private:
    void Render();

    bool m_outline;
    bool m_valid = false;
    QString m_text;
    QFont m_font;
    QColor m_colour;
    int m_width = 0;
    int m_height = 0;
    // The image and where its top left lies from the top left of the line.
    QImage m_image;
    QPoint m_offset;
    int m_renders = 0;
};
