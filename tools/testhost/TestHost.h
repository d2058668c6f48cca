#pragma once

#include "tools/testhost/ItemWriter.h"

#include <array>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <span>
#include <thread>
#include <vector>

namespace testhost {

// One frame as the host received it.
struct HostFrame {
    uint32_t length = 0;       // the length word
    uint8_t kind = 0;          // byte 4
    std::vector<uint8_t> body; // the L - 1 bytes after the kind byte
    // Command code of a kind-1 frame (body byte 0), or -1.
    int Code() const { return kind == 1 && !body.empty() ? body[0] : -1; }
};

// A host on a loopback port (a free one unless the options name one), for tests of the client's host connection.
// It accepts one client at a time (the next one after the previous closed),
// records every byte and frame it receives, answers commands through handlers,
// and can misbehave on purpose: send byte by byte, stop reading, send a
// length word of any size, close or reset in the middle of a frame.
//
// Sends may come from any thread; handlers run on the host's reader thread.
class TestHost {
public:
    struct Options {
        // SO_RCVBUF of accepted connections (0: the system's default).
        int receiveBufferBytes = 0;
        // Loopback port to listen on (0: any free port).
        uint16_t port = 0;
        // Loopback address to listen on, in host order (any of 127.0.0.0/8).
        uint32_t address = 0x7F000001;
    };
    using FrameHandler = std::function<void(TestHost& host, const HostFrame& frame)>;

    TestHost();
    explicit TestHost(Options options);
    ~TestHost();

    TestHost(const TestHost&) = delete;
    TestHost& operator=(const TestHost&) = delete;

    uint16_t Port() const { return m_port; }

    // Waits until a client is connected.
    bool WaitForClient(uint32_t timeoutMs);
    // Clients accepted so far.
    int ConnectionCount() const;
    // Waits until the current client's connection has ended (closed or reset).
    bool WaitForClientGone(uint32_t timeoutMs);

    // What the current client sent (a new client starts empty).
    std::vector<uint8_t> ReceivedBytes() const;
    std::vector<HostFrame> ReceivedFrames() const;
    bool WaitForBytes(size_t count, uint32_t timeoutMs) const;
    bool WaitForFrames(size_t count, uint32_t timeoutMs) const;

    // Scripted answers: `handler` runs for every command frame with that code.
    // Called from any thread but the reader's, it returns only once a run of
    // the handler it replaces has finished, so whatever that handler uses may go
    // away afterwards.
    void OnCommand(uint8_t code, FrameHandler handler);

    // Sending to the current client; false when there is none or the send failed.
    bool SendBytes(std::span<const uint8_t> bytes);
    // One send per byte with a pause after each, so the client sees the bytes
    // arrive one at a time.
    bool SendBytesOneByOne(std::span<const uint8_t> bytes, uint32_t pauseMs = 2);
    bool SendFrame(uint8_t kind, std::span<const uint8_t> body);
    // A command packet: code then the given data.
    bool SendCommand(uint8_t code, std::span<const uint8_t> data = {});
    // A tagged-item command.
    bool SendItems(uint8_t code, const ItemWriter& items);
    // The host's version command (23): the code and an 8-byte double.
    bool SendHostVersion(double version);
    // Login answers: accepted (5), or rejected (6) with a reason byte.
    bool SendLoginAccepted();
    bool SendLoginRejected(uint8_t reason);
    // `count` live frames (command 71) for `camera`: item 7 camera number, item
    // 288 the picture header (see PictureHeader), item 334 the MJPEG data, and
    // as a host sends them items 331 (integer), 332 and 287 (bytes) and 312,
    // the frame's time (a 16-byte SYSTEMTIME: the host's local time when
    // sent, unless SetFrameTime fixed one).
    bool StreamFrames(int count, int32_t camera, uint32_t width, uint32_t height,
                      std::span<const uint8_t> picture);
    // The time item 312 of the following frames carries: year, month, day of
    // week, day, hour, minute, second, milliseconds.
    void SetFrameTime(const std::array<uint16_t, 8>& time);
    // Only a length word (any value, oversized ones included).
    bool SendLengthWord(uint32_t length);

    // Longest frame (kind and body) a host reads; a longer length word ends
    // the connection and nothing of that frame is handled.
    static constexpr uint32_t kMaxFrameLength = 500000;
    // The current or last client sent a length word above the limit.
    bool RefusedOversizedFrame() const;

    // Stops or resumes reading from the client; unread bytes pile up in the
    // socket until the client can no longer send.
    void StopReading();
    void ResumeReading();
    // Ends the current connection in order, or with a reset.
    void CloseClient();
    void ResetClient();

private:
    void Run();
    void ServeClient(int fd);
    void ParseFrames();
    int CurrentFd() const;

    Options m_options;
    int m_listenFd = -1;
    uint16_t m_port = 0;
    std::thread m_thread;
    std::atomic<bool> m_stop{false};
    std::atomic<bool> m_reading{true};
    int m_wakeFd[2] = {-1, -1};

    mutable std::mutex m_mutex;
    std::optional<std::array<uint16_t, 8>> m_frameTime; // guarded by m_mutex
    mutable std::condition_variable m_changed;
    int m_clientFd = -1;
    bool m_clientGone = false;
    int m_connections = 0;
    bool m_oversized = false;
    std::vector<uint8_t> m_received;
    size_t m_parsed = 0;
    std::vector<HostFrame> m_frames;
    std::map<uint8_t, FrameHandler> m_handlers;
    // The code whose handler the reader thread is running (-1: none).
    int m_runningCode = -1;
    std::thread::id m_readerThread;

    std::mutex m_sendMutex;
};

} // namespace testhost
