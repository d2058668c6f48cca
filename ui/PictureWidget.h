#pragma once

#include "ui/DrawingSurface.h"
#include "ui/Window.h"

#include <QWidget>

#include <memory>

namespace ui {

// A window that shows a picture drawn by worker threads through its drawing
// surface (see DrawingSurface). Hand workers Surface(), never the widget.
class PictureWidget : public QWidget, public Window {
public:
    // Sent to the window when the surface has a new frame.
    static constexpr UINT kRepaintMessage = plat::WM_USER + 0x7F0;

    explicit PictureWidget(QWidget* parent = nullptr);
    ~PictureWidget() override;

    const std::shared_ptr<DrawingSurface>& Surface() const { return m_surface; }
    // How many repaint requests reached the window (tests watch coalescing).
    int RepaintRequests() const { return m_repaintRequests; }

protected:
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    std::shared_ptr<DrawingSurface> m_surface;
    int m_repaintRequests = 0;
};

// The size in device pixels of a widget's client area (the surface's frame size).
QSize DevicePixelSize(const QWidget& widget, QSize logical);

} // namespace ui
