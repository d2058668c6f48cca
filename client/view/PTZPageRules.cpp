/*
 * Buffers host commands between threads under one mutex, and routes a keypad command by the
 * window's device type and session.
 */
#include "client/view/PTZPageRules.h"

#include "client/core/LogFile.h"

bool CPTZHostQueue::Push(uint32_t command, uint32_t camera, const std::string& text) {
    std::lock_guard lock(m_lock);
    if (m_queue.size() >= kCapacity) {
        if (!m_bDropLogged) {
            m_bDropLogged = true;
            g_ExceptionsLog.Write("PTZ commands from hosts dropped: %zu wait for the keypad", m_queue.size());
        }
        return false;
    }
    m_queue.push_back(std::make_unique<CPTZCmd>(command, camera, text.c_str()));
    // Three pushes into an empty queue return true, false, false, so the whole batch costs one
    // notice.
    return m_queue.size() == 1;
}

std::vector<std::unique_ptr<CPTZCmd>> CPTZHostQueue::TakeAll() {
    std::lock_guard lock(m_lock);
    std::vector<std::unique_ptr<CPTZCmd>> out;
    out.reserve(m_queue.size());
    for (auto& command : m_queue) {
        out.push_back(std::move(command));
    }
    m_queue.clear();
    // Rearms the log line: the next overflow after a drain is reported again, once.
    m_bDropLogged = false;
    return out;
}

size_t CPTZHostQueue::Size() const {
    std::lock_guard lock(m_lock);
    return m_queue.size();
}

PTZRoute RouteKeypadCommand(int deviceType, int command, bool hasSession) {
    constexpr int kFisheyeDevice = 12;
    if (deviceType == kFisheyeDevice) {
        switch (command) {
        case 21:
        case 60:
        case 61:
        case 62:
        case 68:
        // These commands go on to the session check even on a fisheye window; the others steer the
        // view and need no session.
        case 81: break;
        default: return PTZRoute::SteerView;
        }
    }
    return hasSession ? PTZRoute::Host : PTZRoute::Nowhere;
}
