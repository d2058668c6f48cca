/*
 * Turns Qt's current screen list into monitor records and installs itself as the provider the
 * platform's monitor functions use; each query reads the list anew, so nothing is kept between
 * calls.
 */
#include "ui/ScreenMonitorProvider.h"

#include <QGuiApplication>
#include <QScreen>

namespace ui {

std::vector<plat::MonitorInfo> ScreenMonitorProvider::EnumerateMonitors() const {
    std::vector<plat::MonitorInfo> monitors;
    const QScreen* primary = QGuiApplication::primaryScreen();
    for (QScreen* screen : QGuiApplication::screens()) {
        const QRect geometry = screen->geometry();
        plat::MonitorInfo info;
        // The handle is the QScreen's own address, so it means something only while that screen
        // exists.
        info.handle = reinterpret_cast<plat::MonitorHandle>(screen);
        // Monitor rectangles are exclusive at the right and bottom.
        info.rect = plat::MonitorRect{geometry.left(), geometry.top(), geometry.left() + geometry.width(),
                                geometry.top() + geometry.height()};
        // Without a primary screen, none is marked.
        info.primary = screen == primary;
        monitors.push_back(info);
    }
    return monitors;
}

uint32_t ScreenMonitorProvider::CountAttachedDisplays() const {
    return static_cast<uint32_t>(QGuiApplication::screens().size());
}

void ScreenMonitorProvider::Install() {
    plat::SetMonitorProvider(std::make_shared<ScreenMonitorProvider>());
}

} // namespace ui
