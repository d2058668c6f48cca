#pragma once

#include <string>

struct udev;
struct udev_monitor;

namespace plat::disc {

// Watches the kernel's notices about block devices through libudev. The
// owner waits for its descriptor to become readable (a socket notifier, poll)
// and then calls TakeNotices, which says whether a notice concerned the
// medium of an optical drive (a disc inserted or removed). Without udev (a
// container) the monitor is inactive and Fd() is -1. One thread.
class MediaMonitor {
public:
    MediaMonitor();
    ~MediaMonitor();

    MediaMonitor(const MediaMonitor&) = delete;
    MediaMonitor& operator=(const MediaMonitor&) = delete;

    int Fd() const;
    // Reads every waiting notice; true when one concerned a medium.
    bool TakeNotices();

private:
    udev* m_udev = nullptr;
    udev_monitor* m_monitor = nullptr;
};

} // namespace plat::disc
