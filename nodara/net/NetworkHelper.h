#pragma once

#include "nodara/net/Uninetwork.h"
#include "nodara/types/IP4Address.h"
#include "nodara/types/IPEndPoint.h"

namespace nodaralib {

// Which local address reaches a remote host, what a socket is bound to, whether the local
// interface accepts TCP, bytes waiting.
class NetworkHelper {
public:
    // The local interface address the routing table uses towards remote. Throws
    // nodara_exception 9944 (probe socket not bound), 9943 (connect failed) or 9942 (local name
    // unreadable or not IPv4).
    static IP4Address getBindAddressForRemoteAddress(const IP4Address& remote);
    // Resolves the text first (2000 when it cannot be); 0.0.0.0 gives 0.0.0.0 without a probe.
    static IP4Address getBindAddressForRemoteAddress(const char* remoteHost);

    // The socket's local address and port; ANY when unreadable or not IPv4.
    static IPEndPoint getSocketBindingPoint(SOCKET& socket);

    // Listens on (address, a random port) and connects to itself; false on any failure.
    static bool getInterfaceCanTcpAccept(const IP4Address& address);

    // Bytes waiting to be read, -1 when the query fails.
    static int dataAvailable(SOCKET socket);
};

} // namespace nodaralib
