#pragma once

#include <QImage>
#include <QWidget>

#include <functional>

namespace taskowiz {

// The strip above the time line, as wide as the line: the marker (a picture
// centred on the chosen minute's x) and the date-time picker riding on it.
// The marker can be dragged with the left button.
class MarkerTrack final : public QWidget {
public:
    static constexpr int kMarkerId = 214;
    explicit MarkerTrack(QWidget* parent);

    // The picker that rides on the marker (a child of the track).
    void SetRider(QWidget* rider);
    void SetMarkerPicture(const QImage& picture);
    // Centres the marker on x (clamped to the track) with the rider above it,
    // kept inside the track.
    void PlaceMarker(int x);
    int MarkerCentre() const { return m_centre; }
    QRect MarkerRect() const;
    bool IsDragging() const { return m_dragging; }

    std::function<void(int x)> onDrag;
    std::function<void()> onResized;

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    QWidget* m_rider = nullptr;
    QImage m_marker;
    int m_centre = 0;
    bool m_dragging = false;
};

} // namespace taskowiz
