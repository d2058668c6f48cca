/*
 * Creates, configures and closes IPv4 sockets while keeping a process-wide set of the descriptors
 * it created. Creation adds to that set, and closing, preserving or cleanup takes out of it, each
 * under the same mutex. What is still in the set at unload gets closed by the record's destructor.
 */
#include "nodara/net/Uninetwork.h"

#include "nodara/base/Logger.h"
#include "nodara/types/Guid.h"
#include "platform/net/NetInfo.h"

#include <fcntl.h>
#include <mutex>
#include <netinet/tcp.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

namespace nodaralib {

bool Uninetwork::WSA_IS_STARTED = false;
int Uninetwork::DUBUG_VALUE = 0;

namespace {

// Every thread of the library creates and closes sockets, so the record is guarded.
struct SocketRecord {
    std::mutex mutex;
    // A descriptor in this set is owned by the library; one that has been taken out is not closed
    // at unload.
    std::set<SOCKET> sockets;

    // Sockets the library still holds when it is unloaded are closed with it.
    ~SocketRecord() {
        for (SOCKET s : sockets) {
            ::close(s);
        }
    }
};

SocketRecord& Live() {
    // A function-local static is built on first use, and thread-safely, so sockets can be created
    // even during static initialization elsewhere.
    static SocketRecord live;
    return live;
}

SOCKET CreateSocket(int type) {
    Uninetwork::InitNetwork();
    // SOCK_CLOEXEC keeps the descriptor from leaking into programs that the process starts with
    // exec.
    const SOCKET s = ::socket(AF_INET, type | SOCK_CLOEXEC, 0);
    if (s < 0) {
        return INVALID_SOCKET;
    }
    Uninetwork::setSocketReuse(s);
    SocketRecord& live = Live();
    std::lock_guard<std::mutex> lock(live.mutex);
    live.sockets.insert(s);
    return s;
}

} // namespace

void Uninetwork::InitNetwork() {
    // Nothing to start on this system; the flag is kept for callers that look at it.
    static std::once_flag started;
    std::call_once(started, [] { WSA_IS_STARTED = true; });
}

unsigned short Uninetwork::GetRandomPort() {
    const Guid guid = Guid::NewGuid();
    const uint8_t* b = guid.ToByteArray();
    uint16_t sum = 0;
    for (int i = 0; i < 16; i += 2) {
        // Adds the Guid as eight little-endian 16-bit words, wrapping at 65536; the bytes 0x34,
        // 0x12 count as 0x1234.
        sum = static_cast<uint16_t>(sum + (b[i] | (b[i + 1] << 8)));
    }
    // The remainder lies in 0 to 65534, and values below 1024 are moved up: 80 becomes 1104. Ports
    // 1024 to 2047 can therefore come from two remainders each.
    unsigned port = sum % 65535u;
    if (port < 1024) {
        port += 1024;
    }
    return static_cast<unsigned short>(port);
}

bool Uninetwork::setSocketBlockingMode(SOCKET socket, bool blocking) {
    // FIONBIO expects the non-blocking flag, the inverse of the parameter.
    int nonBlocking = blocking ? 0 : 1;
    return ::ioctl(socket, FIONBIO, &nonBlocking) == 0;
}

bool Uninetwork::setSocketReceiveTimeout(SOCKET socket, int milliseconds) {
    // An all-zero timeval means no time-out, so 0 or a negative value makes reads wait
    // indefinitely. 1500 ms becomes 1 s and 500000 µs.
    timeval tv{};
    if (milliseconds > 0) {
        tv.tv_sec = milliseconds / 1000;
        tv.tv_usec = (milliseconds % 1000) * 1000;
    }
    return ::setsockopt(socket, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof(tv)) == 0;
}

bool Uninetwork::setSocketReuse(SOCKET socket) {
    const int on = 1;
    return ::setsockopt(socket, SOL_SOCKET, SO_REUSEADDR, &on, sizeof(on)) == 0;
}

bool Uninetwork::setTCPSocketLinger(SOCKET socket, bool on, int seconds) {
    linger value{};
    // On with 0 seconds makes close discard unsent data and reset the connection.
    value.l_onoff = on ? 1 : 0;
    value.l_linger = static_cast<uint16_t>(seconds);
    return ::setsockopt(socket, SOL_SOCKET, SO_LINGER, &value, sizeof(value)) == 0;
}

bool Uninetwork::setTCPSocketNoDelay(SOCKET socket, bool on) {
    const int value = on ? 1 : 0;
    return ::setsockopt(socket, IPPROTO_TCP, TCP_NODELAY, &value, sizeof(value)) == 0;
}

int Uninetwork::setSockTTL(SOCKET socket, int ttl) {
    if (socket == INVALID_SOCKET || socket == 0) {
        return -1;
    }
    if (ttl <= 0) {
        return 0;
    }
    return ::setsockopt(socket, IPPROTO_IP, IP_TTL, &ttl, sizeof(ttl)) == 0 ? 0 : -1;
}

SOCKET Uninetwork::createTCPSocket() {
    return CreateSocket(SOCK_STREAM);
}

SOCKET Uninetwork::createUDPSocket() {
    return CreateSocket(SOCK_DGRAM);
}

bool Uninetwork::bindSocket(SOCKET socket, const sockaddr_in& address) {
    return ::bind(socket, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) == 0;
}

void Uninetwork::SocketClose(SOCKET socket) {
    {
        SocketRecord& live = Live();
        std::lock_guard<std::mutex> lock(live.mutex);
        // The entry must go before the close: once closed, the number can be reused for a socket
        // created on another thread, and a later erase would drop that new socket's record.
        live.sockets.erase(socket);
    }
    if (socket != INVALID_SOCKET) {
        ::close(socket);
    }
}

void Uninetwork::preserveSocketForOtherProcess(SOCKET socket) {
    SocketRecord& live = Live();
    std::lock_guard<std::mutex> lock(live.mutex);
    // From here on the new holder must close the descriptor; neither cleanup nor unload will.
    live.sockets.erase(socket);
}

std::set<SOCKET> Uninetwork::LiveSockets() {
    auto& live = Live();
    std::lock_guard<std::mutex> lock(live.mutex);
    return live.sockets;
}

void Uninetwork::cleanup() {
    std::set<SOCKET> sockets;
    {
        auto& live = Live();
        std::lock_guard<std::mutex> lock(live.mutex);
        // Swapping the set out under the lock lets the closing run without it, and leaves nothing
        // for a second cleanup or the unload to close again.
        sockets.swap(live.sockets);
    }
    for (SOCKET s : sockets) {
        ::close(s);
    }
}

IP4Address Uninetwork::getDefaultGateway() {
    InitNetwork();
    const std::optional<uint32_t> gateway = plat::GetDefaultGateway();
    if (!gateway) {
        Logger::WriteLogEntry("Uninetwork::getDefaultGateway", "No default gateway in the routing table");
        return IP4Address();
    }
    return IP4Address(*gateway);
}

} // namespace nodaralib
