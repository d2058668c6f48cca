/*
 * Finds out how the local network looks from outside: the NAT type and public end point through
 * STUN, and whether a gateway offers port mapping. The results go into localPeer and the two port
 * mapping flags, which the connection code reads before a handshake. Both probes copy the shared
 * settings under a lock first and do the slow network work without it.
 */
#include "nodara/manager/ConnectionManager.h"

#include "nodara/base/nodara_exception.h"
#include "nodara/manager/PortControlCheck.h"
#include "nodara/net/NetworkHelper.h"

#include <ctime>
#include <netinet/in.h>

namespace nodaralib {

// Asks the servers in turn over one socket until one gives a known NAT type. Without servers, a
// socket or a free port, localPeer stays unchanged.
void ConnectionManager::RunStunQuery() {
    std::vector<IPEndPoint> servers;
    {
        std::lock_guard<std::mutex> lock(sessionMutex_);
        servers = stunServers_;
    }
    if (servers.empty()) {
        return;
    }
    SOCKET socket = Uninetwork::createUDPSocket();
    if (socket == INVALID_SOCKET) {
        return;
    }
    bool bound = false;
    // A random port may be taken, so up to five are tried.
    for (int attempt = 0; attempt < 5 && !bound; ++attempt) {
        const IPEndPoint local(localPeer.localEndPoint.GetAddress(), Uninetwork::GetRandomPort());
        bound = Uninetwork::bindSocket(socket, local.get_sockaddr_in());
    }
    WriteLogEntry("Executing STUN query");
    if (bound) {
        for (const IPEndPoint& server : servers) {
            if (terminating_) {
                break;
            }
            try {
                const StunResponse answer =
                    services_.stun->Query(socket, server.GetAddress(), server.GetPort(), 1400);
                if (answer.natType == STUN::Unknown) {
                    continue;
                }
                localPeer.natType = answer.natType;
                // Only fills an address that is still empty; one already known is kept, while the
                // NAT type is always replaced.
                if (localPeer.publicEndPoint.GetAddress() == IP4Address()) {
                    localPeer.publicEndPoint = answer.publicEndPoint;
                }
                WriteLogEntry("STUN response is OK, NAT behavior is like:" + STUN::NATTypeName(answer.natType) +
                              ", public end point returned by STUN is:" + answer.publicEndPoint.ToString());
                WriteLogEntry("STUN query completed");
                break;
            } catch (const std::exception& e) {
                // One server failing must not end the thread (nor the process): ask the next.
                WriteLogEntry(std::string("STUN query failed:") + e.what());
            }
        }
    }
    Uninetwork::SocketClose(socket);
}

// Starts the check on its own thread and returns at once. A call during a running check does
// nothing.
void ConnectionManager::CheckForExternalPortControl() {
    WriteLogEntry("UPnP existence check...");
    if (portControlThread_.IsRunning() || terminating_) {
        return;
    }
    portControlThread_.Start(
        [](void* self) {
            auto* manager = static_cast<ConnectionManager*>(self);
            IP4Address local;
            IPEndPoint primary;
            {
                std::lock_guard<std::mutex> lock(manager->checkpointMutex_);
                local = manager->localAddress_;
                primary = manager->primaryCheckpoint_;
            }
            // The address is chosen by the route to the primary checkpoint, which matters on
            // machines with several interfaces.
            const IPEndPoint internal(NetworkHelper::getBindAddressForRemoteAddress(primary.GetAddress()),
                                      Uninetwork::GetRandomPort());
            const auto result =
                CheckPortControl(*manager->services_.portControl, local, internal, Uninetwork::GetRandomPort(),
                                 std::time(nullptr), [manager](const std::string& text) { manager->WriteLogEntry(text); });
            _CanUseUPNP = result.upnp;
            _CanUseNATPNP = result.natPmp;
        },
        this);
}

} // namespace nodaralib
