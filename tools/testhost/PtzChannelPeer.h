#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <thread>
#include <vector>

namespace testhost {

// One command object as the PTZ channel's peer read it off the wire.
struct ChannelCommand {
    int32_t code = 0;
    std::optional<int32_t> ptzCode;    // parameter 504, when a 32-bit integer
    std::optional<int32_t> hostCamera; // parameter 505, when a 32-bit integer
    std::optional<std::string> text;   // parameter 506, when a text (as UTF-8)
};

// Decodes one persisted command object (the body of a frame): tag 1, the
// 32-bit code, a 16-bit parameter count, then per parameter its 32-bit code
// and a value (16-bit type word and a body by type). Only single values are
// read; arrays, refused types and bytes left over give nothing.
std::optional<ChannelCommand> DecodeChannelCommand(std::span<const uint8_t> body);

// The host's end of the PTZ command channel: listens on a loopback address
// at the channel's port, takes one client at a time, and records the
// command objects it receives, framed as a 4-byte total length (counting
// itself) and the persisted command. A frame that does not decode ends
// that connection and is counted as refused.
class PtzChannelPeer {
public:
    static constexpr uint16_t kPort = 6109;

    // Throws std::runtime_error when the address and port cannot be had.
    explicit PtzChannelPeer(uint32_t address, uint16_t port = kPort);
    ~PtzChannelPeer();
    PtzChannelPeer(const PtzChannelPeer&) = delete;
    PtzChannelPeer& operator=(const PtzChannelPeer&) = delete;

    std::vector<ChannelCommand> Received() const;
    int ConnectionCount() const;
    int RefusedFrames() const;
    bool WaitForCommands(size_t count, uint32_t timeoutMs) const;

private:
    void Run();
    void Serve(int fd);

    int m_listenFd = -1;
    int m_wakeFd[2] = {-1, -1};
    std::atomic<bool> m_stop{false};
    std::thread m_thread;

    mutable std::mutex m_mutex;
    mutable std::condition_variable m_changed;
    std::vector<ChannelCommand> m_received; // guarded by m_mutex
    int m_connections = 0;                  // guarded by m_mutex
    int m_refused = 0;                      // guarded by m_mutex
};

} // namespace testhost
