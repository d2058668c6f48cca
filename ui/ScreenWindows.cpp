/*
 * Keeps a list of screens with the full-screen window the factory made for each. Start runs on the
 * user-interface thread, connects to Qt's screen signals and then adds the screens already there;
 * later signals go through the same Add and Remove. The list owns the windows, so erasing an entry
 * destroys its window. The change handler runs after a single addition or removal, but not when
 * Stop clears the list.
 */
#include "ui/ScreenWindows.h"

#include "ui/UiThread.h"

#include <QGuiApplication>
#include <QPointer>
#include <QScreen>
#include <QWidget>

#include <algorithm>

namespace ui {

ScreenWindows::ScreenWindows(Factory factory, QObject* parent) : QObject(parent), m_factory(std::move(factory)) {}

ScreenWindows::~ScreenWindows()
{
    Stop();
}

void ScreenWindows::Start()
{
    // If the call is handed to another thread, the object may be gone before the lambda runs; the
    // guard then makes it do nothing.
    const QPointer<ScreenWindows> guarded(this);
    if (!RunOnUiThread([guarded] {
            if (guarded) {
                guarded->Start();
            }
        })) {
        return;
    }
    Stop();
    m_connections.push_back(
        connect(qGuiApp, &QGuiApplication::screenAdded, this, [this](QScreen* screen) { Add(screen); }));
    m_connections.push_back(
        connect(qGuiApp, &QGuiApplication::screenRemoved, this, [this](QScreen* screen) { Remove(screen); }));
    for (QScreen* screen : QGuiApplication::screens()) {
        Add(screen);
    }
}

void ScreenWindows::Stop()
{
    for (const auto& connection : m_connections) {
        disconnect(connection);
    }
    m_connections.clear();
    m_windows.clear();
}

QWidget* ScreenWindows::WindowOn(const QScreen* screen) const
{
    for (const Entry& entry : m_windows) {
        if (entry.screen == screen) {
            return entry.window.get();
        }
    }
    return nullptr;
}

QWidget* ScreenWindows::WindowOfMonitor(int monitorIndex) const
{
    const QList<QScreen*> screens = QGuiApplication::screens();
    return monitorIndex >= 0 && monitorIndex < screens.size() ? WindowOn(screens[monitorIndex]) : nullptr;
}

void ScreenWindows::Cover(QWidget& window, QScreen* screen)
{
    window.setScreen(screen);
    window.setGeometry(screen->geometry());
}

void ScreenWindows::Add(QScreen* screen)
{
    if (WindowOn(screen)) {
        return;
    }
    // Counted over all screens, not over m_windows: when the factory refuses the second of three
    // screens, the third still gets index 2.
    const int index = static_cast<int>(QGuiApplication::screens().indexOf(screen));
    std::unique_ptr<QWidget> window = m_factory ? m_factory(index, screen) : nullptr;
    if (!window) {
        return;
    }
    window->setWindowFlags(Qt::Window | Qt::FramelessWindowHint);
    Cover(*window, screen);
    QWidget* shown = window.get();
    // The window is the context object, so the connection ends with it.
    connect(screen, &QScreen::geometryChanged, shown, [shown, screen] { Cover(*shown, screen); });
    m_windows.push_back(Entry{screen, std::move(window)});
    shown->showFullScreen();
    if (m_onChanged) {
        m_onChanged();
    }
}

void ScreenWindows::Remove(QScreen* screen)
{
    const auto it = std::find_if(m_windows.begin(), m_windows.end(),
                                 [screen](const Entry& entry) { return entry.screen == screen; });
    if (it == m_windows.end()) {
        return;
    }
    m_windows.erase(it);
    if (m_onChanged) {
        m_onChanged();
    }
}

} // namespace ui
