#pragma once

#include "client/video/BaseWndCore.h"
#include "client/video/BaseWndSurface.h"
#include "ui/Window.h"

#include <QBrush>
#include <QFont>
#include <QImage>
#include <QWidget>

#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <utility>

class QPainter;

// Base of every window that shows a camera picture (camera windows, the large
// window, full-screen tiles, remote playback windows): the shared picture state
// of CBaseWndCore plus the window, its black background brush and its overlay
// font.
//
// Pictures are drawn on worker threads (a session's thread draws every live
// frame) as well as on the user-interface thread, and only the latter may touch
// the widget, which it may also destroy at any time. So a worker never keeps
// the window: it keeps Surface(), a shared drawing surface that outlives the
// window. A drawing composes a whole new frame off-screen (RenderPicture on the
// surface, or NewFrame + Present), the finished frame replaces the shown one,
// and a coalesced repaint request brings it to the screen. Destroying the
// window waits for a drawing in progress and drops every later one.
//
// Lock order: tile lock, picture lock, slot lock, then the surface (see
// ui::DrawingSurface). The frame-drawing members below forward to the surface
// for code that runs while the window surely exists (its own thread).
//
// Derived windows handle their messages in WindowProc and pass what they do not
// handle to CBaseWnd::WindowProc.
class CBaseWnd : public QWidget, public ui::Window, public CBaseWndCore {
public:
    // Posted to the window when a new frame waits to be shown.
    static constexpr ui::UINT kFrameReadyMessage = plat::WM_USER + 0x7F1;

    explicit CBaseWnd(QWidget* parent = nullptr);
    ~CBaseWnd() override;

    // The main view's "MaintainAspectRatio" setting (on by default), read by
    // DrawDIB on every drawing thread; the view sets it when it loads its
    // settings.
    static void SetMaintainAspectRatio(bool on);
    static bool IsMaintainAspectRatio();

    // Draws a 24-bit bottom-up picture into target: letterboxed into the fitted
    // rectangle with bars of the given brush when the aspect setting is on, else
    // the whole picture over the whole target. Smooth scaling is the caller's
    // choice (the painter's render hints). Returns the rectangle drawn into.
    static CRect DrawDIB(QPainter& painter, const CRect& target, const CRect& source,
                         std::span<const uint8_t> pixels, const BITMAPINFOHEADER& header, const QBrush& bars);

    // Scales a picture to the target header's width; the height follows the
    // aspect ratio and is written into the target header. False, with the
    // target untouched, when the result does not fit targetPixels.
    static bool ScaleFrame(const BITMAPINFOHEADER& sourceHeader, std::span<const uint8_t> sourcePixels,
                           BITMAPINFOHEADER& targetHeader, std::span<uint8_t> targetPixels);

    // Solid black: the letterbox bars and the derived window's background.
    const QBrush& GetBackgroundBrush() const { return m_brBackground; }

    // What workers draw into; hand it out on the user-interface thread (or
    // under the owner's lock) and keep it instead of the window.
    const std::shared_ptr<CBaseWndSurface>& Surface() const { return m_surface; }

    // The overlay font does not exist until the derived window creates it (on
    // the user-interface thread, before anything draws with it). A pixel height
    // and a weight of 100 to 900; "MS Sans Serif" falls back to a sans-serif face.
    void CreateOverlayFont(const char* face, int pixelHeight, int weight);
    bool HasOverlayFont() const { return m_surface->OverlayFont().has_value(); }
    // A copy, safe to use on any thread; the application's default font when
    // none was created.
    QFont GetOverlayFont() const;

    // The same as the surface's, for code on a thread that knows the window
    // lives. The size a new frame is drawn at: the client size of the window's
    // latest resize event, in device pixels (a hidden window gets its pending
    // one when it is shown).
    QSize FrameSize() const { return m_surface->FrameSize(); }
    // A black picture of FrameSize() to draw the next frame into (or one left
    // as it is, for drawings that cover every pixel); a null image while the
    // window has no area.
    QImage NewFrame(ui::DrawingSurface::FrameFill fill = ui::DrawingSurface::FrameFill::kBlack) {
        return m_surface->NewFrame(fill);
    }
    // The finished frame replaces the shown one and a repaint is requested (at
    // most one waits at a time, however many frames arrive).
    void PresentFrame(QImage frame) { m_surface->Present(std::move(frame)); }
    // User-interface thread, inside a paint handler: the frame replaces the
    // shown one without asking for another repaint.
    void ReplaceFrame(QImage frame) { m_surface->Replace(std::move(frame)); }
    // Draws a new frame with draw (given the frame's client rectangle, starting
    // at 0, 0) and presents it. Nothing happens while the window has no area.
    // With FrameFill::kNone the frame is not cleared first: draw covers every pixel.
    void RenderFrame(const std::function<void(QPainter&, const CRect& client)>& draw,
                     ui::DrawingSurface::FrameFill fill = ui::DrawingSurface::FrameFill::kBlack);
    // User-interface thread: as RenderFrame, with the repaint asked for at
    // once instead of through a message posted to this same thread.
    void RenderFrameHere(const std::function<void(QPainter&, const CRect& client)>& draw,
                         ui::DrawingSurface::FrameFill fill = ui::DrawingSurface::FrameFill::kBlack);

    // A copy of the frame shown now (clipboard, tests).
    QImage ShownFrame() const { return m_surface->Snapshot(); }

protected:
    ui::LRESULT WindowProc(ui::UINT message, ui::WPARAM wParam, ui::LPARAM lParam) override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    QBrush m_brBackground{Qt::black};
    std::shared_ptr<CBaseWndSurface> m_surface;
};
