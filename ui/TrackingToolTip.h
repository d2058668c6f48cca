#pragma once

#include <QObject>
#include <QPoint>

#include <functional>
#include <memory>
#include <string>

class QLabel;
class QWidget;

namespace ui {

// A tool tip that follows the pointer over one window (a time line, a grid
// of cells): on every move over the window the text source is asked for the
// text at that client point; the tip shows it just below and right of the
// pointer, or hides for an empty text. It hides when the pointer leaves.
class TrackingToolTip : public QObject {
public:
    using TextSource = std::function<std::string(int x, int y)>;

    TrackingToolTip(QWidget& area, TextSource source);
    ~TrackingToolTip() override;

    // An inactive tip never shows.
    void Activate(bool active);
    // Moves the tip as a pointer move at this client point would.
    void TrackPosition(int x, int y);
    void Hide();

    bool IsShown() const;
    std::string Text() const;
    // The tip's top-left corner in screen coordinates.
    QPoint ScreenPosition() const;

    // The tip's offset from the pointer.
    static constexpr int kOffsetX = 12;
    static constexpr int kOffsetY = 18;

private:
    bool eventFilter(QObject* watched, QEvent* event) override;

    QWidget& m_area;
    TextSource m_source;
    std::unique_ptr<QLabel> m_tip;
    bool m_active = true;
};

} // namespace ui
