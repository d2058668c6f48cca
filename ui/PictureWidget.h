#pragma once

#include "ui/BackBuffer.h"
#include "ui/Window.h"

#include <QWidget>

namespace ui {

// A window that shows a picture drawn by a worker thread (see BackBuffer).
class PictureWidget : public QWidget, public Window {
public:
    // Sent to the window when the back buffer has new content.
    static constexpr UINT kRepaintMessage = plat::WM_USER + 0x7F0;

    explicit PictureWidget(QWidget* parent = nullptr);

    BackBuffer& Buffer() { return m_buffer; }
    // Any thread: draw, then ask for a repaint.
    void DrawFromWorker(const std::function<void(QImage&)>& draw);
    // How many repaint requests reached the window (tests watch coalescing).
    int RepaintRequests() const { return m_repaintRequests; }

protected:
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
    void paintEvent(QPaintEvent* event) override;

private:
    BackBuffer m_buffer;
    int m_repaintRequests = 0;
};

} // namespace ui
