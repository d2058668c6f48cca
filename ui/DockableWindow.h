#pragma once

#include "ui/Window.h"

#include <QPointer>
#include <QRect>
#include <QWidget>

namespace ui {

// A modeless window that someone owns and that is either docked (a child
// inside a host window, at a rectangle of the host's client area) or
// floating (a top-most tool window over its owner). Switching keeps its
// contents and remembers the floating place. It goes with its owner, or with
// its host while docked (float it first to keep it); hold it through a
// ModelessRef to learn that it is gone.
class DockableWindow : public QWidget, public Window {
public:
    explicit DockableWindow(QWidget* owner);

    void Dock(QWidget* host, const QRect& rectInHost);
    void Float();
    bool IsDocked() const { return m_host != nullptr; }
    QWidget* Host() const { return m_host.data(); }
    QWidget* Owner() const { return m_owner.data(); }
    // The place the window takes when it floats (screen coordinates).
    void SetFloatingGeometry(const QRect& rect) { m_floating = rect; }
    QRect FloatingGeometry() const { return m_floating; }

private:
    QPointer<QWidget> m_owner;
    QPointer<QWidget> m_host;
    QRect m_floating;
};

// A reference to a modeless window that someone else may close: null once
// the window is gone, so the owner never calls a destroyed window.
template <class T> class ModelessRef {
public:
    ModelessRef() = default;
    explicit ModelessRef(T* window) : m_window(window) {}
    T* Get() const { return m_window.data(); }
    explicit operator bool() const { return !m_window.isNull(); }
    T* operator->() const { return m_window.data(); }
    void Reset(T* window = nullptr) { m_window = window; }

private:
    QPointer<T> m_window;
};

} // namespace ui
