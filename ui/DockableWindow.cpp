/*
 * Moves one widget between a child of a host and a tool window of its owner by changing its
 * parent. Dock saves the floating rectangle and sets m_host; Float clears m_host and restores that
 * rectangle. Calling Dock again while docked just moves the window to the new host or rectangle.
 */
#include "ui/DockableWindow.h"

namespace ui {

namespace {
constexpr Qt::WindowFlags kFloatingFlags = Qt::Tool | Qt::WindowStaysOnTopHint;
} // namespace

DockableWindow::DockableWindow(QWidget* owner) : QWidget(owner, kFloatingFlags), m_owner(owner) {}

void DockableWindow::Dock(QWidget* host, const QRect& rectInHost)
{
    if (!host) {
        return;
    }
    if (!IsDocked() && isWindow() && isVisible()) {
        m_floating = geometry();
    }
    // Read before setParent, because Qt hides a widget whose parent changes.
    const bool wasVisible = isVisible();
    // The docked window belongs to the host from now on; Float hands it back.
    setParent(host, Qt::Widget);
    m_host = host;
    setGeometry(rectInHost);
    if (wasVisible || host->isVisible()) {
        show();
    }
}

void DockableWindow::Float()
{
    if (!IsDocked() && isWindow()) {
        if (m_floating.isValid()) {
            setGeometry(m_floating);
        }
        return;
    }
    m_host = nullptr;
    const bool wasVisible = isVisible();
    setParent(m_owner.data(), kFloatingFlags);
    if (m_floating.isValid()) {
        setGeometry(m_floating);
    }
    if (wasVisible) {
        show();
    }
}

} // namespace ui
