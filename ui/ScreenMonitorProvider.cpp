#include "ui/ScreenMonitorProvider.h"

#include <QGuiApplication>
#include <QScreen>

namespace ui {

std::vector<MonitorInfo> ScreenMonitorProvider::EnumerateMonitors() const {
    std::vector<MonitorInfo> monitors;
    const QScreen* primary = QGuiApplication::primaryScreen();
    for (QScreen* screen : QGuiApplication::screens()) {
        const QRect geometry = screen->geometry();
        MonitorInfo info;
        info.handle = reinterpret_cast<MonitorHandle>(screen);
        // Monitor rectangles are exclusive at the right and bottom.
        info.rect = MonitorRect{geometry.left(), geometry.top(), geometry.left() + geometry.width(),
                                geometry.top() + geometry.height()};
        info.primary = screen == primary;
        monitors.push_back(info);
    }
    return monitors;
}

uint32_t ScreenMonitorProvider::CountAttachedDisplays() const {
    return static_cast<uint32_t>(QGuiApplication::screens().size());
}

void ScreenMonitorProvider::Install() {
    SetMonitorProvider(std::make_shared<ScreenMonitorProvider>());
}

} // namespace ui
