#pragma once

#include "platform/messages/Message.h"

#include <QFont>
#include <QImage>

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>

class QPainter;
class QRect;

namespace ui {

// Where worker threads draw the picture of a window. Widgets belong to the
// user-interface thread and may be destroyed there at any moment, so a worker
// never holds the widget: it holds a std::shared_ptr to the window's surface,
// which outlives the widget. The worker composes a frame and presents it under
// the surface's lock; the surface posts one coalesced repaint request to the
// window; the window's paint handler shows the newest frame.
//
// Destroying the window detaches the surface: Detach() waits for a draw in
// progress to end, and every draw after that is dropped (Render and Draw
// return false without calling back). A worker may keep its pointer as long
// as it likes; it only stops seeing its pictures.
//
// Lock order: a full-screen window's tile lock, then a camera window's
// picture lock, then the view manager's slot lock, then the surface's draw
// lock, then its frame lock. A draw callback therefore takes none of the
// first three (take them before calling Render) and never waits for the
// user-interface thread (a window being destroyed there waits for the draw).
//
// Sizes are in device pixels: a frame is as large as the window's client area
// times its device pixel ratio, and is painted 1:1 onto those pixels.
class DrawingSurface {
public:
    // What a new frame holds before it is drawn on.
    enum class FrameFill {
        // Black.
        kBlack,
        // Whatever a reused frame held (an older picture) or uninitialised
        // pixels: only for drawings that cover every pixel themselves.
        kNone,
    };

    // owner: the window's message target; repaintMessage: what it is sent
    // (coalesced) when a new frame waits.
    DrawingSurface(plat::TargetId owner, plat::UINT repaintMessage);
    virtual ~DrawingSurface() = default;

    DrawingSurface(const DrawingSurface&) = delete;
    DrawingSurface& operator=(const DrawingSurface&) = delete;

    // Any thread. False once the window is gone.
    bool IsAttached() const { return m_attached.load(); }
    // The size a new frame is drawn at (set by the window when it resizes).
    QSize FrameSize() const;
    // A picture of FrameSize(), black unless told otherwise; a null image
    // while there is no area.
    QImage NewFrame(FrameFill fill = FrameFill::kBlack);

    // Any thread: draws a new frame and presents it. The callback gets the
    // frame's rectangle (starting at 0, 0) on a frame as NewFrame(fill) gives
    // it. False, without calling draw, when the surface is detached or has no
    // area. postRepaint false: no repaint is posted, the caller (on the
    // window's own thread) asks for it itself.
    bool Render(const std::function<void(QPainter&, const QRect& client)>& draw,
                FrameFill fill = FrameFill::kBlack, bool postRepaint = true);
    // Any thread: draws in place on the shown frame (for pictures that change
    // a part at a time), then asks for a repaint. False when detached.
    bool Draw(const std::function<void(QImage&)>& draw);
    // Any thread: the finished frame replaces the shown one and a repaint is
    // requested. False (frame dropped) when detached.
    bool Present(QImage frame);

    // User-interface thread, from the window.
    void SetFrameSize(QSize devicePixels);
    // Replaces the shown frame without asking for a repaint (inside a paint
    // handler that redraws its own frame).
    void Replace(QImage frame);
    // (Re)allocates the shown frame, cleared to black.
    void Resize(int width, int height);
    // Paints the shown frame scaled into target; black when there is none.
    void PaintTo(QPainter& painter, const QRect& target, bool smooth) const;
    // Waits for a draw in progress, then drops every later one. Called by the
    // window's destructor; idempotent.
    void Detach();

    // Any thread: a copy of the frame shown now (clipboard, tests).
    QImage Snapshot() const;
    // The overlay font the window created for its drawings, if any; a copy,
    // so that drawing threads never share the window's.
    void SetOverlayFont(const QFont& font);
    std::optional<QFont> OverlayFont() const;

private:
    bool PresentLocked(QImage frame, bool postRepaint = true);

    const plat::TargetId m_owner;
    const plat::UINT m_repaintMessage;
    std::atomic<bool> m_attached{true};
    // Width in the high half, height in the low half: one resize, read whole.
    std::atomic<uint64_t> m_frameSize{0};
    // Held for the whole of a worker's draw; Detach takes it to wait for one.
    mutable std::mutex m_drawLock;
    // Held only to swap or copy frames.
    mutable std::mutex m_frameLock;
    QImage m_shown;
    // The frame replaced last, reused for the next one of the same size so that
    // steady drawing does not allocate.
    QImage m_spare;
    std::optional<QFont> m_overlayFont;
};

} // namespace ui
