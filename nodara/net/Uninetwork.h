#pragma once

#include "nodara/types/IP4Address.h"

#include <cstdint>
#include <netinet/in.h>
#include <set>

namespace nodaralib {

// A socket descriptor as the library hands it around.
using SOCKET = int;
inline constexpr SOCKET INVALID_SOCKET = -1;

// Socket creation with a process-wide record of the library's live sockets, socket options,
// random ports and the default gateway.
class Uninetwork {
public:
    static bool WSA_IS_STARTED;
    static int DUBUG_VALUE;

    // Called once before the library is used; every helper that needs sockets calls it too.
    static void InitNetwork();

    // Between 1024 and 65534, from a random Guid.
    static unsigned short GetRandomPort();

    static bool setSocketBlockingMode(SOCKET socket, bool blocking);
    static bool setSocketReceiveTimeout(SOCKET socket, int milliseconds);
    static bool setSocketReuse(SOCKET socket);
    static bool setTCPSocketLinger(SOCKET socket, bool on, int seconds);
    static bool setTCPSocketNoDelay(SOCKET socket, bool on);
    // -1 for a handle of -1 or 0; 0 without any change for ttl <= 0; otherwise 0 or -1.
    static int setSockTTL(SOCKET socket, int ttl);

    // New IPv4 sockets with address reuse, recorded as live; INVALID_SOCKET on failure.
    static SOCKET createTCPSocket();
    static SOCKET createUDPSocket();
    static bool bindSocket(SOCKET socket, const sockaddr_in& address);
    // Closes the socket and forgets it.
    static void SocketClose(SOCKET socket);
    // Forgets the socket without closing it, so that it outlives the library (a tunnel socket
    // handed to the application).
    static void preserveSocketForOtherProcess(SOCKET socket);
    // The sockets created here and not yet closed or preserved.
    static std::set<SOCKET> LiveSockets();
    // Closes every live socket (done at unload as well).
    static void cleanup();

    // The default gateway's address, 0.0.0.0 when there is none.
    static IP4Address getDefaultGateway();
};

} // namespace nodaralib
