#pragma once

#include "orqcomm/OrqInterfaces.h"
#include "platform/net/SockAddrV4.h"
#include "platform/net/Socket.h"

#include <atomic>
#include <cstdint>
#include <deque>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace orq {

// A frame is u32 total length (its own four bytes included) and the command's
// stream form. Longer announced frames end the connection.
inline constexpr uint32_t kMaxFrameBytes = 16u * 1024 * 1024;

// SocketErrorToHResult: the thread's last socket error as an HRESULT.
HRESULT SocketErrorToHResult();

// The IPv4 address of host (dotted form, else the first address of the name)
// with port; nullopt with WSAEADDRNOTAVAIL set when the name does not resolve.
std::optional<plat::SockAddrV4> ResolveHostV4(const std::string& host, uint16_t port);

// Opens a blocking TCP connection to host (dotted address, else the first IPv4
// address of the name) and port. A name that does not resolve fails with
// WSAEADDRNOTAVAIL.
bool ConnectSocket(plat::Socket& socket, const std::string& host, uint16_t port);

// Persists command and sends it as one frame. On a partial send the unsent
// rest of the frame is left in remainder; would-block before any byte went
// leaves remainder empty.
HRESULT SendFramedCommand(plat::Socket& socket, IOrqNetworkCommand* command, std::vector<uint8_t>& remainder);

// The receiving and sending state of one connection, and the loop that drives
// both from socket readiness, a queue wake-up and the owner's stop request.
class Channel {
public:
    class Owner {
    public:
        virtual void FireReceived(IOrqNetworkCommand* command) = 0;

    protected:
        ~Owner() = default;
    };

    Channel();
    ~Channel();
    Channel(const Channel&) = delete;
    Channel& operator=(const Channel&) = delete;

    // Drops a partial frame and every queued command.
    void Reset();
    HRESULT Enqueue(IOrqNetworkCommand* command);
    int32_t Unsent();

    // Connects socket to address without blocking past timeoutMs: S_OK when
    // connected (the socket is left non-blocking), S_FALSE when Stop came
    // first, else the connect's error (WSAETIMEDOUT when no answer came).
    HRESULT Connect(plat::Socket& socket, const plat::SockAddrV4& address, uint32_t timeoutMs);

    // Asks Run and Connect to return; callable from any thread, sticky until Rearm.
    void Stop();
    void Rearm();
    bool StopRequested() const { return stop_.load(); }

    // Runs until the stop request (S_OK), the peer's close (0x80072746) or a
    // failure. The socket is switched to non-blocking mode.
    HRESULT Run(plat::Socket& socket, Owner& owner);

    // Reads what the socket holds now into frames and hands each complete
    // command to the owner.
    HRESULT Receive(plat::Socket& socket, Owner& owner);

private:
    HRESULT Drain(plat::Socket& socket);
    HRESULT FinishRemainder(plat::Socket& socket);
    HRESULT ReadSome(plat::Socket& socket, void* into, uint32_t bytes, uint32_t& got);
    void Wake();

    // receive state
    std::mutex receiveLock_;
    uint32_t received_ = 0;
    uint8_t lengthWord_[4] = {};
    uint32_t frameLength_ = 0;
    std::vector<uint8_t> body_;

    // send state
    std::mutex sendLock_;
    std::deque<ComPtr<IOrqNetworkCommand>> queue_;
    std::vector<uint8_t> remainder_; // the unsent rest of a frame, sent before the next one

    std::atomic<bool> stop_{false};
    int wakeFd_ = -1;
};

} // namespace orq
