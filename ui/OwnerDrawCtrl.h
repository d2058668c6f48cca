#pragma once

#include "ui/ControlBase.h"
#include "ui/Window.h"

#include <QWidget>

#include <functional>

class QPainter;

namespace ui {

// A control its owner draws: each paint calls the paint handler with a
// painter on the control and its client rectangle, and the control's mouse
// and key input reaches the input handler as the product's messages
// (InputMapping.h: WM_LBUTTONDOWN with the client point, WM_MOUSEMOVE, keys),
// followed by the control's WindowProc. While the control holds the capture
// every mouse message comes to it, wherever the pointer is (points outside
// the client area included, negative ones too).
class OwnerDrawCtrl : public ControlBase<QWidget>, public Window {
public:
    using PaintHandler = std::function<void(QPainter& painter, int width, int height)>;
    // True when the message was handled.
    using InputHandler = std::function<bool(UINT message, WPARAM wParam, LPARAM lParam)>;

    explicit OwnerDrawCtrl(QWidget* parent = nullptr);

    void SetPaintHandler(PaintHandler handler) { m_paint = std::move(handler); }
    void SetInputHandler(InputHandler handler) { m_input = std::move(handler); }
    // Asks for a paint (coalesced with others before the next one).
    void Invalidate() { update(); }

    void SetCapture();
    void ReleaseCapture();
    bool HasCapture() const { return m_captured; }
    // The size the owner would like (what the layout is told).
    void SetPreferredSize(int width, int height);
    QSize sizeHint() const override;

protected:
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
    void paintEvent(QPaintEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    // While captured: the mouse events of every other widget come here.
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    PaintHandler m_paint;
    InputHandler m_input;
    bool m_captured = false;
    QSize m_preferred{100, 30};
};

} // namespace ui
