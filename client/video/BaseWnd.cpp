#include "client/video/BaseWnd.h"

#include "client/video/DrawDIB.h"
#include "client/video/ScaleFrame.h"

#include <QPainter>
#include <QResizeEvent>

#include <algorithm>
#include <utility>

namespace {

std::atomic<bool> g_bMaintainAspectRatio{true};

uint64_t PackSize(const QSize& size) {
    const auto width = static_cast<uint32_t>(std::max(size.width(), 0));
    const auto height = static_cast<uint32_t>(std::max(size.height(), 0));
    return (uint64_t{width} << 32) | height;
}

} // namespace

CBaseWnd::CBaseWnd(QWidget* parent) : QWidget(parent) {
    // Every paint copies a whole frame; nothing of the parent shows through.
    setAttribute(Qt::WA_OpaquePaintEvent);
    m_frameSize = PackSize(size());
}

CBaseWnd::~CBaseWnd() = default;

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
    return ::ScaleFrame(sourceHeader, sourcePixels, targetHeader, targetPixels);
}

void CBaseWnd::CreateOverlayFont(const char* face, int pixelHeight, int weight) {
    QFont font(QString::fromUtf8(face));
    font.setStyleHint(QFont::SansSerif);
    font.setPixelSize(pixelHeight);
    font.setWeight(static_cast<QFont::Weight>(std::clamp(weight, 100, 900)));
    m_overlayFont = font;
}

QFont CBaseWnd::GetOverlayFont() const {
    return m_overlayFont.value_or(QFont());
}

QSize CBaseWnd::FrameSize() const {
    const uint64_t packed = m_frameSize;
    return {static_cast<int>(packed >> 32), static_cast<int>(packed & 0xFFFFFFFFu)};
}

QImage CBaseWnd::NewFrame() {
    const QSize size = FrameSize();
    if (size.isEmpty()) {
        return {};
    }
    QImage frame;
    {
        std::lock_guard lock(m_spareLock);
        if (m_spare.size() == size) {
            frame.swap(m_spare);
        }
    }
    if (frame.isNull()) {
        frame = QImage(size, QImage::Format_RGB32);
        if (frame.isNull()) {
            return {};
        }
    }
    frame.fill(Qt::black);
    return frame;
}

void CBaseWnd::StoreFrame(QImage frame) {
    m_buffer.Draw([&frame](QImage& shown) { shown.swap(frame); });
    // frame now holds the picture that was shown.
    std::lock_guard lock(m_spareLock);
    m_spare.swap(frame);
}

void CBaseWnd::PresentFrame(QImage frame) {
    StoreFrame(std::move(frame));
    plat::PostMessageCoalesced(GetTargetId(), kFrameReadyMessage);
}

void CBaseWnd::ReplaceFrame(QImage frame) {
    StoreFrame(std::move(frame));
}

void CBaseWnd::RenderFrame(const std::function<void(QPainter&, const CRect& client)>& draw) {
    QImage frame = NewFrame();
    if (frame.isNull()) {
        return;
    }
    {
        QPainter painter(&frame);
        draw(painter, CRect{0, 0, frame.width(), frame.height()});
    }
    PresentFrame(std::move(frame));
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
    m_buffer.PaintTo(painter, rect(), true);
}

void CBaseWnd::resizeEvent(QResizeEvent* event) {
    m_frameSize = PackSize(event->size());
    QWidget::resizeEvent(event);
}
