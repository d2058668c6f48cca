#pragma once

#include <QObject>

#include <functional>
#include <memory>
#include <vector>

class QScreen;
class QWidget;

namespace ui {

// One borderless top-level window per monitor (the full-screen layout
// windows), kept in step with the screens: a screen that goes takes its
// window with it, a screen that comes gets a new one. Monitor n is the n-th
// screen in the monitor provider's order (QGuiApplication::screens(), as
// ScreenMonitorProvider enumerates them).
//
// DPI rule: geometry is in Qt's logical pixels (a window covers its screen's
// geometry); pictures are drawn in device pixels (DrawingSurface frames are
// the client size times the device pixel ratio and are painted 1:1).
class ScreenWindows : public QObject {
public:
    // Makes the window for monitor index (counted from 0) on screen; a null
    // result leaves that monitor without one (a disabled monitor).
    using Factory = std::function<std::unique_ptr<QWidget>(int monitorIndex, QScreen* screen)>;

    explicit ScreenWindows(Factory factory, QObject* parent = nullptr);
    ~ScreenWindows() override;

    // Creates the windows of the screens there are and follows changes.
    void Start();
    // Destroys every window and stops following.
    void Stop();

    int Count() const { return static_cast<int>(m_windows.size()); }
    // The window on this screen, or null.
    QWidget* WindowOn(const QScreen* screen) const;
    // The window of monitor index in the current screen order, or null.
    QWidget* WindowOfMonitor(int monitorIndex) const;
    // Called after a window was added or removed.
    void OnChanged(std::function<void()> handler) { m_onChanged = std::move(handler); }

private:
    struct Entry {
        QScreen* screen;
        std::unique_ptr<QWidget> window;
    };
    void Add(QScreen* screen);
    void Remove(QScreen* screen);
    static void Cover(QWidget& window, QScreen* screen);

    Factory m_factory;
    std::vector<Entry> m_windows;
    std::vector<QMetaObject::Connection> m_connections;
    std::function<void()> m_onChanged;
};

} // namespace ui
