/*
 * Subscribes to udev's notices about whole disks and reduces those waiting to a single answer:
 * whether an optical medium may have changed. If any step of the setup fails, m_monitor stays
 * null, Fd() gives -1 and TakeNotices returns false.
 */
#include "platform/disc/MediaMonitor.h"

#include <libudev.h>

#include <cstring>

namespace plat::disc {

MediaMonitor::MediaMonitor()
{
    m_udev = udev_new();
    if (!m_udev)
        return;
    m_monitor = udev_monitor_new_from_netlink(m_udev, "udev");
    if (!m_monitor)
        return;
    if (udev_monitor_filter_add_match_subsystem_devtype(m_monitor, "block", "disk") < 0
        || udev_monitor_enable_receiving(m_monitor) < 0) {
        udev_monitor_unref(m_monitor);
        m_monitor = nullptr;
    }
}

MediaMonitor::~MediaMonitor()
{
    if (m_monitor)
        udev_monitor_unref(m_monitor);
    if (m_udev)
        udev_unref(m_udev);
}

int MediaMonitor::Fd() const
{
    return m_monitor ? udev_monitor_get_fd(m_monitor) : -1;
}

bool MediaMonitor::TakeNotices()
{
    bool media = false;
    if (!m_monitor)
        return false;
    // Runs until the queue is empty even after a match, since a notice left behind would keep the
    // descriptor readable.
    while (udev_device* device = udev_monitor_receive_device(m_monitor)) {
        const char* action = udev_device_get_action(device);
        const char* cdrom = udev_device_get_property_value(device, "ID_CDROM");
        const char* change = udev_device_get_property_value(device, "DISK_MEDIA_CHANGE");
        // For an optical drive "change" is enough by itself; another action, such as "add", needs
        // DISK_MEDIA_CHANGE=1.
        if (action && cdrom && std::strcmp(cdrom, "1") == 0
            && (std::strcmp(action, "change") == 0 || (change && std::strcmp(change, "1") == 0)))
            media = true;
        udev_device_unref(device);
    }
    return media;
}

} // namespace plat::disc
