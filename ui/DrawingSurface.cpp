/*
 * Keeps two pictures, the shown one and a spare, and passes frames from drawing threads to the
 * painting thread. Render takes a frame from NewFrame, draws on it without holding the frame lock
 * and swaps it in, so painting waits only for the swap. Draw instead changes the shown picture in
 * place and holds the frame lock throughout. Both, like Present, hold the draw lock from the
 * attached check to the repaint post, which lets Detach wait them out.
 */
#include "ui/DrawingSurface.h"

#include "platform/messages/MessageTarget.h"

#include <QPainter>

#include <algorithm>
#include <utility>

namespace ui {

namespace {

// Puts both sizes into one value so that a reader never pairs a new width with an old height. 1920
// by 1080 becomes 1920 in the high 32 bits and 1080 in the low ones; negative sizes count as 0.
uint64_t PackSize(const QSize& size)
{
    const auto width = static_cast<uint32_t>(std::max(size.width(), 0));
    const auto height = static_cast<uint32_t>(std::max(size.height(), 0));
    return (uint64_t{width} << 32) | height;
}

} // namespace

DrawingSurface::DrawingSurface(plat::TargetId owner, plat::UINT repaintMessage)
    : m_owner(owner), m_repaintMessage(repaintMessage)
{
}

QSize DrawingSurface::FrameSize() const
{
    const uint64_t packed = m_frameSize;
    return {static_cast<int>(packed >> 32), static_cast<int>(packed & 0xFFFFFFFFu)};
}

void DrawingSurface::SetFrameSize(QSize devicePixels)
{
    m_frameSize = PackSize(devicePixels);
}

QImage DrawingSurface::NewFrame(FrameFill fill)
{
    const QSize size = FrameSize();
    if (size.isEmpty()) {
        return {};
    }
    QImage frame;
    {
        std::lock_guard lock(m_frameLock);
        if (m_spare.size() == size) {
            // Swapping takes the spare out of the surface, so two callers cannot get the same one.
            // A spare of another size stays until Replace pushes it out.
            frame.swap(m_spare);
        }
    }
    if (frame.isNull()) {
        frame = QImage(size, QImage::Format_RGB32);
        if (frame.isNull()) {
            return {};
        }
    }
    if (fill == FrameFill::kBlack) {
        frame.fill(Qt::black);
    }
    return frame;
}

bool DrawingSurface::Render(const std::function<void(QPainter&, const QRect& client)>& draw, FrameFill fill,
                            bool postRepaint)
{
    // The mutex is not recursive: the callback must not call Render, Draw, Present or Detach on
    // this surface.
    std::lock_guard drawing(m_drawLock);
    if (!m_attached) {
        return false;
    }
    QImage frame = NewFrame(fill);
    if (frame.isNull()) {
        return false;
    }
    {
        // The inner block ends the painter before the frame is moved away.
        QPainter painter(&frame);
        draw(painter, QRect(0, 0, frame.width(), frame.height()));
    }
    return PresentLocked(std::move(frame), postRepaint);
}

bool DrawingSurface::Draw(const std::function<void(QImage&)>& draw)
{
    std::lock_guard drawing(m_drawLock);
    if (!m_attached) {
        return false;
    }
    {
        std::lock_guard lock(m_frameLock);
        // The callback runs under the frame lock too, so it must not call Snapshot, PaintTo or the
        // overlay font methods here.
        draw(m_shown);
    }
    plat::PostMessageCoalesced(m_owner, m_repaintMessage);
    return true;
}

bool DrawingSurface::Present(QImage frame)
{
    std::lock_guard drawing(m_drawLock);
    return PresentLocked(std::move(frame));
}

// The caller holds m_drawLock, so Detach cannot come between the check and the post.
bool DrawingSurface::PresentLocked(QImage frame, bool postRepaint)
{
    if (!m_attached) {
        return false;
    }
    Replace(std::move(frame));
    // A post to a window that is gone fails harmlessly; one request waits at most.
    if (postRepaint) {
        plat::PostMessageCoalesced(m_owner, m_repaintMessage);
    }
    return true;
}

void DrawingSurface::Replace(QImage frame)
{
    std::lock_guard lock(m_frameLock);
    m_shown.swap(frame);
    // frame now holds the picture that was shown: keep it for the next one.
    m_spare.swap(frame);
}

void DrawingSurface::Resize(int width, int height)
{
    // Allocated and filled before locking, so that painting is not held up by it.
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(Qt::black);
    std::lock_guard lock(m_frameLock);
    m_shown.swap(image);
}

void DrawingSurface::PaintTo(QPainter& painter, const QRect& target, bool smooth) const
{
    std::lock_guard lock(m_frameLock);
    if (m_shown.isNull()) {
        painter.fillRect(target, Qt::black);
        return;
    }
    painter.setRenderHint(QPainter::SmoothPixmapTransform, smooth);
    painter.drawImage(target, m_shown);
}

void DrawingSurface::Detach()
{
    std::lock_guard drawing(m_drawLock);
    m_attached = false;
}

QImage DrawingSurface::Snapshot() const
{
    std::lock_guard lock(m_frameLock);
    // A deep copy, so later drawing in place neither alters it nor shares its pixels.
    return m_shown.copy();
}

void DrawingSurface::SetOverlayFont(const QFont& font)
{
    std::lock_guard lock(m_frameLock);
    m_overlayFont = font;
}

std::optional<QFont> DrawingSurface::OverlayFont() const
{
    std::lock_guard lock(m_frameLock);
    return m_overlayFont;
}

} // namespace ui
