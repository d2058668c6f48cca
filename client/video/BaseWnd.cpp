/*
 * Connects frames drawn on other threads to the Qt widget that shows them. A drawing goes into the
 * shared surface, which posts kFrameReadyMessage; WindowProc turns that into update(), and
 * paintEvent copies the latest frame to the screen. Resizes travel the other way: resizeEvent
 * tells the surface how large the next frame must be. The overlay font lives in the surface too,
 * so drawing threads can read it without touching the widget.
 */
#include "client/video/BaseWnd.h"

#include "client/video/DrawDIB.h"
#include "client/video/ScaleFrame.h"
#include "ui/PictureWidget.h"

#include <QPainter>
#include <QResizeEvent>

#include <algorithm>
#include <atomic>

namespace {

// One value for the whole process; a change affects pictures drawn afterwards, while frames
// already composed keep their layout.
std::atomic<bool> g_bMaintainAspectRatio{true};

} // namespace

CBaseWnd::CBaseWnd(QWidget* parent)
    : QWidget(parent), m_surface(std::make_shared<CBaseWndSurface>(GetTargetId(), kFrameReadyMessage)) {
    // Every paint copies a whole frame; nothing of the parent shows through.
    setAttribute(Qt::WA_OpaquePaintEvent);
    // Gives the surface a size before the first resize event arrives.
    m_surface->SetFrameSize(ui::DevicePixelSize(*this, size()));
}

CBaseWnd::~CBaseWnd() {
    // Workers that still hold the surface only see their drawings dropped.
    m_surface->Detach();
}

void CBaseWnd::SetMaintainAspectRatio(bool on) {
    g_bMaintainAspectRatio = on;
}

bool CBaseWnd::IsMaintainAspectRatio() {
    return g_bMaintainAspectRatio;
}

CRect CBaseWnd::DrawDIB(QPainter& painter, const CRect& target, const CRect& source,
                        std::span<const uint8_t> pixels, const BITMAPINFOHEADER& header, const QBrush& bars) {
    return ::DrawDIB(painter, target, source, pixels, header, bars, g_bMaintainAspectRatio);
}

bool CBaseWnd::ScaleFrame(const BITMAPINFOHEADER& sourceHeader, std::span<const uint8_t> sourcePixels,
                          BITMAPINFOHEADER& targetHeader, std::span<uint8_t> targetPixels) {
    // The leading :: is essential: without it the call would find this member, which takes the
    // same arguments, and recurse without end.
    return ::ScaleFrame(sourceHeader, sourcePixels, targetHeader, targetPixels);
}

void CBaseWnd::CreateOverlayFont(const char* face, int pixelHeight, int weight) {
    QFont font(QString::fromUtf8(face));
    font.setStyleHint(QFont::SansSerif);
    font.setPixelSize(pixelHeight);
    // The cast does not check its value, so the clamp keeps the weight in range: 0 becomes 100 and
    // 1000 becomes 900.
    font.setWeight(static_cast<QFont::Weight>(std::clamp(weight, 100, 900)));
    m_surface->SetOverlayFont(font);
}

QFont CBaseWnd::GetOverlayFont() const {
    return m_surface->OverlayFont().value_or(QFont());
}

void CBaseWnd::RenderFrame(const std::function<void(QPainter&, const CRect& client)>& draw,
                           ui::DrawingSurface::FrameFill fill) {
    // The lambda holds draw by reference, so it must not be kept beyond this call.
    m_surface->Render(
        [&draw](QPainter& painter, const QRect& client) {
            draw(painter, CRect{0, 0, client.width(), client.height()});
        },
        fill);
}

void CBaseWnd::RenderFrameHere(const std::function<void(QPainter&, const CRect& client)>& draw,
                               ui::DrawingSurface::FrameFill fill) {
    const bool presented = m_surface->Render(
        [&draw](QPainter& painter, const QRect& client) {
            draw(painter, CRect{0, 0, client.width(), client.height()});
        },
        fill, false);
    // The false above turns off the surface's own repaint request; update() takes its place, and
    // only when a frame was really presented.
    if (presented) {
        update();
    }
}

ui::LRESULT CBaseWnd::WindowProc(ui::UINT message, ui::WPARAM wParam, ui::LPARAM lParam) {
    if (message == kFrameReadyMessage) {
        update();
        return 0;
    }
    return ui::Window::WindowProc(message, wParam, lParam);
}

void CBaseWnd::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    // A frame drawn before the last resize is stretched until the next one comes.
    m_surface->PaintTo(painter, rect(), true);
}

void CBaseWnd::resizeEvent(QResizeEvent* event) {
    m_surface->SetFrameSize(ui::DevicePixelSize(*this, event->size()));
    QWidget::resizeEvent(event);
}
