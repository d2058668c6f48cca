#pragma once

#include <QImage>

#include <functional>
#include <mutex>

class QPainter;
class QRect;

namespace ui {

// How worker threads draw: widgets belong to the user-interface thread, so a
// worker never touches one. It draws into the window's back buffer under the
// buffer's lock and then asks the window to repaint (a coalesced post, so a fast
// camera does not flood the queue). The window's paint handler copies the buffer
// to the screen under the same lock. Camera windows and tiles follow this model;
// PictureWidget is the example.
class BackBuffer {
public:
    // Runs draw on the buffer from any thread, under the lock.
    void Draw(const std::function<void(QImage&)>& draw);
    // (Re)allocates the buffer; contents are cleared to black.
    void Resize(int width, int height);
    // User-interface thread: paints the buffer scaled into target.
    void PaintTo(QPainter& painter, const QRect& target, bool smooth) const;
    QImage Snapshot() const;

private:
    mutable std::mutex m_lock;
    QImage m_image;
};

} // namespace ui
