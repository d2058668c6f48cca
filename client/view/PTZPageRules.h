#pragma once

#include "client/video/PTZCmd.h"

#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

// The PTZ commands hosts send for the PTZ keypad, queued on the sessions'
// threads until the user-interface thread hands them to the keypad. At most
// kCapacity wait; later ones are dropped (and the first drop logged) until
// the queue is emptied. Its lock is a leaf: nothing else is called under it.
class CPTZHostQueue {
public:
    static constexpr size_t kCapacity = 256;

    // True when the queue turned from empty to non-empty: the caller posts
    // the flush notice then (one notice brings all of them).
    bool Push(uint32_t command, uint32_t camera, const std::string& text);
    // Every waiting command, in order of arrival; the queue is empty after.
    std::vector<std::unique_ptr<CPTZCmd>> TakeAll();
    size_t Size() const;

private:
    mutable std::mutex m_lock;
    std::deque<std::unique_ptr<CPTZCmd>> m_queue;
    bool m_bDropLogged = false;
};

// Where an operator's keypad command for a camera window goes.
enum class PTZRoute {
    SteerView, // a fisheye window's dewarped view in the large window
    Nowhere,   // the window has no session
    Host,      // the window's host (PTZ channel, else the session)
};
// deviceType: the window's PTZ device type (12: fisheye steered by dewarping).
PTZRoute RouteKeypadCommand(int deviceType, int command, bool hasSession);
