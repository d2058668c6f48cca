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
// rate, each with the time it was taken, until the client goes; then it waits
// for the next client. While a client watches, alarms and host sound can be
// sent from any thread.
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
        // Loopback port (0: any free port).
        uint16_t port = 0;
        // Loopback address, in host order (any of 127.0.0.0/8).
        uint32_t address = 0x7F000001;
        // Non-zero: the access settings (command 61) grant the client local
        // recording (item 311) before the pictures start.
        uint8_t recordingRight = 0;
        // Non-zero: the cameras report this PTZ device type.
        uint32_t ptzDeviceType = 0;
        // Non-zero: the access settings also grant remote playback (item 293)
        // and the host archive (item 309).
        uint8_t remoteRights = 0;
    };

    // Alarm kinds as hosts report them.
    enum AlarmKind : uint8_t { kMotion = 1, kNoSignal = 2, kDryContact = 3, kCameraEvent = 4 };

    explicit LiveHost(Options options);
    ~LiveHost();
    LiveHost(const LiveHost&) = delete;
    LiveHost& operator=(const LiveHost&) = delete;

    uint16_t Port() const { return m_host.Port(); }
    uint64_t FramesSent() const { return m_framesSent.load(); }
    TestHost& Host() { return m_host; }
    // A client is logged in and receives pictures.
    bool IsStreaming() const { return m_streaming.load(); }

    // Reports an alarm of that kind on the camera (command 8); false when no
    // client is watching.
    bool RaiseAlarm(int camera, AlarmKind kind);
    // Sends one second of host sound, a tone in GSM 6.10 (command 107, format
    // 3); false when no client is watching.
    bool SendSound();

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
    std::vector<uint8_t> m_sound;
    std::atomic<bool> m_stop{false};
    std::atomic<bool> m_streaming{false};
    std::atomic<uint64_t> m_framesSent{0};
    std::thread m_thread;
};

} // namespace testhost
