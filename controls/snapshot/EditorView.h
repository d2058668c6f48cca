#pragma once

#include <QImage>
#include <QPoint>
#include <QRect>
#include <QScrollArea>

#include <functional>

namespace kxsnap {

// Tool types of the editor's view.
inline constexpr int kToolNone = 0;
inline constexpr int kToolZoomRect = 2;
inline constexpr int kToolZoomClick = 4;
inline constexpr int kToolMagnifier = 5;

// Options of the magnifying glass (pixels and percent).
struct MagnifierOptions {
    int width = 150;
    int height = 100;
    int zoomPercent = 250;
    unsigned borderRgb = 0x808080;
};

// The editor's picture view: the picture at a zoom between 10 and 500
// percent, drawn with smooth scaling, in a scrolling area. Zoom changes and
// the user's keys and clicks report the zoom to the owner. The picture is
// plain data; the view only shows it. User-interface thread only.
class EditorView : public QScrollArea {
public:
    explicit EditorView(QWidget* parent = nullptr);

    void SetPicture(const QImage& picture);
    const QImage& Picture() const { return picture_; }

    int ZoomPercent() const { return zoom_; }
    // Clamped into 10..500.
    void SetZoomPercent(int percent);
    // One zoom step (a factor of 1.2) in or out.
    void ZoomIn();
    void ZoomOut();

    int ToolType() const { return tool_; }
    void SetToolType(int tool) { tool_ = tool; }
    void SetMagnifierOptions(const MagnifierOptions& options) { magnifier_ = options; }
    const MagnifierOptions& Magnifier() const { return magnifier_; }

    // While off, picture changes are not drawn until Repaint or painting is
    // switched back on.
    void SetAutoPaint(bool on);
    void Repaint();

    // Called with the zoom whenever it changes or the user acts on the view.
    std::function<void(int percent)> onZoom;

private:
    class Canvas;
    void Resize();
    void ReportZoom();
    void ZoomToRect(const QRect& canvasRect);
    bool eventFilter(QObject* watched, QEvent* event) override;

    Canvas* canvas_;
    QImage picture_;
    int zoom_ = 100;
    int tool_ = kToolNone;
    MagnifierOptions magnifier_;
    bool autoPaint_ = true;
};

} // namespace kxsnap
