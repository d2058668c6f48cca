#pragma once

#include "tools/testhost/HostSession.h"
#include "tools/testhost/TestHost.h"

#include <atomic>
#include <cstdint>
#include <thread>
#include <vector>

namespace testhost {

// A host that keeps a client busy as a recorder with live cameras does: it
// answers the login, system and camera questions (HostSession) and, once the
// client has asked for its cameras, sends every camera's picture at a steady
// rate until the client goes; then it waits for the next client.
class LiveHost {
public:
    struct Options {
        int cameras = 4;
        int width = 704; // D1
        int height = 576;
        int framesPerSecond = 25;
        uint32_t systemId = 4711;
        // Each camera's picture has a colour of its own, starting from this one.
        int colour = 0;
    };

    explicit LiveHost(Options options);
    ~LiveHost();
    LiveHost(const LiveHost&) = delete;
    LiveHost& operator=(const LiveHost&) = delete;

    uint16_t Port() const { return m_host.Port(); }
    uint64_t FramesSent() const { return m_framesSent.load(); }
    TestHost& Host() { return m_host; }

private:
    void Run();
    // Waits until the current client asked about every camera; false when it
    // went or the host stops.
    bool WaitForCameraQuestions(int connection);
    void Stream(int connection);

    Options m_options;
    TestHost m_host;
    HostSession m_session;
    std::vector<std::vector<uint8_t>> m_pictures;
    std::atomic<bool> m_stop{false};
    std::atomic<uint64_t> m_framesSent{0};
    std::thread m_thread;
};

} // namespace testhost
