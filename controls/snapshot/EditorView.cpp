/*
 * Shows the picture scaled inside a scroll area and carries out the mouse tools for zooming and
 * magnifying. The view keeps the picture, zoom and tool, while the inner canvas paints them along
 * with the drag outline and the magnifier. Mouse events on the canvas pass through eventFilter
 * first, which updates those marks or changes the zoom. Every zoom change goes through
 * SetZoomPercent, which limits it, resizes the canvas and reports it through onZoom.
 */
#include "controls/snapshot/EditorView.h"

#include "controls/snapshot/EditorRules.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScrollBar>

#include <algorithm>
#include <cmath>

namespace kxsnap {

constexpr double kZoomFactor = 1.2;

// Its size is the scaled picture's size, so painting simply fills rect(), and mouse positions on
// it divided by the zoom give picture positions.
class EditorView::Canvas : public QWidget {
public:
    explicit Canvas(EditorView& view) : QWidget(nullptr), view_(view) {
        // Without tracking, move events arrive only while a button is held, which is what the drag
        // tools need.
        setMouseTracking(false);
        setFocusPolicy(Qt::StrongFocus);
    }
    // A null rectangle means that no drag is in progress.
    QRect band;
    // A negative x means that the magnifier is hidden.
    QPoint glass{-1, -1};

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.fillRect(rect(), QColor(0x80, 0x80, 0x80));
        if (view_.picture_.isNull()) {
            return;
        }
        // Smooth scaling, as a halftone stretch.
        painter.setRenderHint(QPainter::SmoothPixmapTransform, true);
        painter.drawImage(rect(), view_.picture_);
        if (!band.isNull()) {
            painter.setPen(QPen(Qt::white, 1, Qt::DashLine));
            painter.drawRect(band.normalized());
        }
        if (glass.x() >= 0) {
            const MagnifierOptions& m = view_.magnifier_;
            const QRect target(glass.x() - m.width / 2, glass.y() - m.height / 2, m.width, m.height);
            // The picture around the pointer at the glass's zoom.
            const double scale = view_.zoom_ / 100.0;
            const double glassScale = m.zoomPercent / 100.0;
            // Canvas positions are divided by the view's zoom to find the picture point. At 200 %,
            // a pointer at (300, 200) is over (150, 100). The magnifier's own zoom is relative to
            // the picture, not the view: a glass 100 wide at 400 % shows 25 picture pixels.
            const QPointF centre(glass.x() / scale, glass.y() / scale);
            const QSizeF sourceSize(m.width / glassScale, m.height / glassScale);
            const QRectF source(centre - QPointF(sourceSize.width() / 2, sourceSize.height() / 2), sourceSize);
            QPainterPath clip;
            clip.addEllipse(target);
            // The clip is undone before the border is drawn, or the outer half of its 2-pixel line
            // would be cut off.
            painter.save();
            painter.setClipPath(clip);
            painter.drawImage(QRectF(target), view_.picture_, source);
            painter.restore();
            painter.setPen(QPen(QColor::fromRgb(m.borderRgb), 2));
            painter.drawEllipse(target);
        }
    }

private:
    EditorView& view_;
};

EditorView::EditorView(QWidget* parent) : QScrollArea(parent), canvas_(new Canvas(*this)) {
    setBackgroundRole(QPalette::Dark);
    setAlignment(Qt::AlignCenter);
    setWidget(canvas_);
    // Resize sets the canvas size itself, so the scroll area must not stretch it to the viewport.
    setWidgetResizable(false);
    canvas_->installEventFilter(this);
    Resize();
}

void EditorView::SetPicture(const QImage& picture) {
    picture_ = picture;
    if (autoPaint_) {
        Repaint();
    }
}

void EditorView::SetZoomPercent(int percent) {
    zoom_ = std::clamp(percent, kMinZoomPercent, kMaxZoomPercent);
    Resize();
    ReportZoom();
}

void EditorView::ZoomIn() {
    SetZoomPercent(static_cast<int>(std::lround(zoom_ * kZoomFactor)));
}

void EditorView::ZoomOut() {
    SetZoomPercent(static_cast<int>(std::lround(zoom_ / kZoomFactor)));
}

void EditorView::SetAutoPaint(bool on) {
    autoPaint_ = on;
    if (on) {
        Repaint();
    }
}

void EditorView::Repaint() {
    Resize();
    canvas_->update();
}

void EditorView::Resize() {
    const QSize size = picture_.isNull() ? QSize(1, 1) : picture_.size() * (zoom_ / 100.0);
    // A small picture at a low zoom can round to nothing, such as 3 pixels at 10 %, so at least
    // one pixel is kept.
    canvas_->resize(size.expandedTo(QSize(1, 1)));
    canvas_->update();
}

void EditorView::ReportZoom() {
    if (onZoom) {
        onZoom(zoom_);
    }
}

void EditorView::ZoomToRect(const QRect& canvasRect) {
    const QRect r = canvasRect.normalized();
    // A drag this small is treated as a slip and leaves the zoom alone.
    if (r.width() < 4 || r.height() < 4) {
        return;
    }
    const double fx = viewport()->width() / static_cast<double>(r.width());
    const double fy = viewport()->height() / static_cast<double>(r.height());
    // The centre is converted to picture coordinates before zoom_ changes. The smaller factor
    // keeps the whole rectangle in view: 200 x 100 in an 800 x 600 viewport gives factors 4 and 6,
    // so 100 % becomes 400 %.
    const QPointF centre = QPointF(r.center()) / (zoom_ / 100.0);
    SetZoomPercent(static_cast<int>(std::lround(zoom_ * std::min(fx, fy))));
    ensureVisible(static_cast<int>(centre.x() * zoom_ / 100.0), static_cast<int>(centre.y() * zoom_ / 100.0),
                  viewport()->width() / 2, viewport()->height() / 2);
}

bool EditorView::eventFilter(QObject* watched, QEvent* event) {
    if (watched != canvas_) {
        return QScrollArea::eventFilter(watched, event);
    }
    switch (event->type()) {
    case QEvent::KeyPress:
        ReportZoom();
        break;
    case QEvent::MouseButtonPress: {
        auto* mouse = static_cast<QMouseEvent*>(event);
        const QPoint at = mouse->position().toPoint();
        if (tool_ == kToolZoomClick) {
            const double before = zoom_ / 100.0;
            mouse->button() == Qt::RightButton ? ZoomOut() : ZoomIn();
            const double after = zoom_ / 100.0;
            // The clicked point moves as the canvas grows: x 120 at 100 % lies at 144 after
            // zooming to 120 %. Margins of half the viewport bring it towards the middle.
            ensureVisible(static_cast<int>(at.x() / before * after), static_cast<int>(at.y() / before * after),
                          viewport()->width() / 2, viewport()->height() / 2);
        } else if (tool_ == kToolZoomRect && mouse->button() == Qt::LeftButton) {
            canvas_->band = QRect(at, at);
        } else if (tool_ == kToolMagnifier && mouse->button() == Qt::LeftButton) {
            canvas_->glass = at;
            canvas_->update();
        }
        ReportZoom();
        // With a tool active the press is consumed here and does not reach the canvas.
        return tool_ != kToolNone;
    }
    case QEvent::MouseMove: {
        auto* mouse = static_cast<QMouseEvent*>(event);
        if (!canvas_->band.isNull()) {
            canvas_->band.setBottomRight(mouse->position().toPoint());
            canvas_->update();
        } else if (canvas_->glass.x() >= 0) {
            canvas_->glass = mouse->position().toPoint();
            canvas_->update();
        }
        break;
    }
    case QEvent::MouseButtonRelease: {
        if (!canvas_->band.isNull()) {
            const QRect band = canvas_->band;
            // The outline is cleared before zooming so that the next paint no longer shows it.
            canvas_->band = QRect();
            ZoomToRect(band);
        }
        if (canvas_->glass.x() >= 0) {
            canvas_->glass = QPoint(-1, -1);
        }
        // ZoomToRect does nothing for a tiny drag, so this update is what erases its outline, and
        // the magnifier's.
        canvas_->update();
        break;
    }
    default:
        break;
    }
    // QScrollArea watches its widget through this same filter to keep the scroll bars in step with
    // its size, so other events must be passed on.
    return QScrollArea::eventFilter(watched, event);
}

} // namespace kxsnap
