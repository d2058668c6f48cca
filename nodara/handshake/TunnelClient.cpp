/*
 * Shared base of the traversal strategies: it holds the wait flags and the deadline, sends probes
 * and reports to the handshake server through the client. A strategy moves on with Next and ends
 * in doComplete, which raises onComplete, or in doFailure, which reports the failure or first puts
 * it off by moving the deadline. Delay and Aside bring later work back to the strategy only while
 * it is still the client's current one. The repeat number ties a report to its attempt, so an
 * outdated strategy does not report failure for a newer one.
 */
#include "nodara/handshake/TunnelClient.h"

#include "nodara/handshake/HandshakeClient.h"
#include "nodara/handshake/ProbePacket.h"
#include "nodara/net/NetworkHelper.h"
#include "nodara/net/UTIL.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>

namespace nodaralib {

TunnelClient::TunnelClient(HandshakeClient& client, const HandshakeMessage& instruction, int repeatValue)
    : client_(client), side_(static_cast<TunnelOpenSide>(instruction.side)), ports_(instruction.ports) {
    // base_init also sets repeat to 0, so the real value has to be assigned after it.
    base_init();
    repeat = repeatValue;
}

TunnelClient::~TunnelClient() = default;

void TunnelClient::base_init() {
    waitForData = false;
    waitForConnect = false;
    deadline = 0;
    expired = false;
    repeat = 0;
}

bool TunnelClient::registerSocketForAsyncRead(SOCKET socket) {
    if (socket == 0 || socket == INVALID_SOCKET) {
        return false;
    }
    // Only raises the flag; the socket itself is not stored. Here and in the send methods a socket
    // of 0 counts as no socket.
    waitForData = true;
    return true;
}

void TunnelClient::unregisterSocketForAsyncRead(SOCKET) {
    waitForData = false;
}

void TunnelClient::doExpiration() {
    if (!expired) {
        // Set before the call, so that doFailure takes its reporting path and a second expiration
        // does nothing.
        expired = true;
        doFailure(0);
    }
}

void TunnelClient::doFailure(int delayMs) {
    // Once expired is true a delay no longer helps, and even doFailure(1800) goes on to report.
    if (!expired && delayMs != 0) {
        deadline = UTIL::GetMonotonicMilisec() + static_cast<uint64_t>(delayMs);
        return;
    }
    // An outdated attempt sends nothing and leaves the client's step alone, but is still marked
    // expired below.
    if (IsCurrentAttempt()) {
        waitForData = false;
        waitForConnect = false;
        client_.SetCurrentStep(HandshakeMessage::StepEnd);
        HandshakeMessage report;
        report.messageType = 3;
        report.handshakeId = client_.HandshakeId();
        report.side = side_;
        report.repeat = repeat;
        report.step = HandshakeMessage::StepEnd;
        client_.send_hmessage(report);
        WriteLogEntry("Traversal method failure signaled to handshake");
    }
    expired = true;
}

bool TunnelClient::IsCurrentAttempt() const {
    return repeat == client_.CurrentRepeat();
}

void TunnelClient::Next(const std::vector<uint16_t>* ports) {
    if (done_ || resultPort_ != 0) {
        return;
    }
    // The step is raised before the report is built, so a strategy at step 3 reports step 4.
    // Without a port list the report's ports are left untouched.
    client_.SetCurrentStep(client_.CurrentStep() + 1);
    HandshakeMessage report;
    report.messageType = 2;
    report.handshakeId = client_.HandshakeId();
    report.side = side_;
    report.step = client_.CurrentStep();
    report.repeat = repeat;
    if (ports != nullptr) {
        report.ports = *ports;
    }
    client_.send_hmessage(report);
}

void TunnelClient::ReportPorts(int messageType, int step, int inviterPort, int passerPort) {
    HandshakeMessage report;
    report.messageType = messageType;
    report.publicAddress = client_.OwnPublicAddress();
    report.handshakeId = client_.HandshakeId();
    report.repeat = repeat;
    report.side = side_;
    report.step = step;
    report.ports = {static_cast<uint16_t>(inviterPort), static_cast<uint16_t>(passerPort)};
    client_.send_hmessage(report);
}

// The remote end point is left unnamed because the report carries only the two ports.
void TunnelClient::InformComplete(int inviterPort, int passerPort, const IPEndPoint&) {
    ReportPorts(5, HandshakeMessage::StepEnd, inviterPort, passerPort);
}

void TunnelClient::doComplete(int inviterPort, int passerPort, const IPEndPoint& remote, bool inform) {
    waitForData = false;
    waitForConnect = false;
    client_.SetCurrentStep(HandshakeMessage::StepEnd);
    WriteLogEntry("Successfull end of procedure!");
    if (inform) {
        InformComplete(inviterPort, passerPort, remote);
    }
    WriteLogEntry(std::string(client_.GetConnectionType() == ConnectionType::TCP ? "TCP" : "UDP") + " " + SideText() +
                  " - information about successfull operation has been signaled");
    // Raised last, so handlers find the wait flags cleared, the step at StepEnd and any requested
    // report already handed to the client.
    onComplete.Raise(this, static_cast<unsigned>(client_.OperatingSocket()), remote, true);
}

void TunnelClient::Delay(std::function<void()> step, int delayMs) {
    // Needs a shared pointer that already owns this object. In a constructor weak_from_this is
    // empty, so the step would silently never run.
    std::weak_ptr<TunnelClient> self = weak_from_this();
    client_.Delay(
        [self, step = std::move(step)] {
            // The client's Delay has checked that the client lives and holds its lock.
            const std::shared_ptr<TunnelClient> strategy = self.lock();
            // The locked pointer lives until the step returns, so the strategy cannot be destroyed
            // in the middle of it, even if the client drops it.
            if (strategy && strategy->client_.IsCurrent(strategy.get())) {
                step();
            }
        },
        delayMs);
}

void TunnelClient::Aside(std::function<void()> job, std::function<void()> then) {
    std::weak_ptr<TunnelClient> self = weak_from_this();
    // Only `then` is guarded by the check. The job runs without it, so it must not count on the
    // strategy still being there.
    client_.RunAside(std::move(job), [self, then = std::move(then)] {
        const std::shared_ptr<TunnelClient> strategy = self.lock();
        if (strategy && strategy->client_.IsCurrent(strategy.get())) {
            then();
        }
    });
}

int TunnelClient::ReadProbe(SOCKET socket, uint8_t* buffer, IPEndPoint* source) {
    sockaddr_in from{};
    socklen_t fromLength = sizeof(from);
    // The buffer must hold 24 bytes. The rest of a longer datagram is discarded, and a failed read
    // comes back as -1.
    const ssize_t n = ::recvfrom(socket, buffer, ProbePacket::Size, 0, reinterpret_cast<sockaddr*>(&from), &fromLength);
    if (source != nullptr) {
        *source = IPEndPoint(from);
        // A stream socket need not fill in the sender's address, which then stays zeroed; the
        // connected peer is used instead.
        if (*source == IPEndPoint::ANY) {
            sockaddr_in peer{};
            socklen_t peerLength = sizeof(peer);
            if (::getpeername(socket, reinterpret_cast<sockaddr*>(&peer), &peerLength) == 0) {
                *source = IPEndPoint(peer);
            }
        }
    }
    return static_cast<int>(n);
}

int TunnelClient::sendProbePacketTo(SOCKET socket, const uint8_t* data, int length, int ttl, const IPEndPoint& to) {
    return SendLocked(socket, data, length, ttl, &to);
}

int TunnelClient::sendProbePacket(SOCKET socket, const uint8_t* data, int length, int ttl) {
    return SendLocked(socket, data, length, ttl, nullptr);
}

int TunnelClient::SendLocked(SOCKET socket, const uint8_t* data, int length, int ttl, const IPEndPoint* to) {
    // A lock that could not be had, an invalid socket and a failed send all give -1, so callers
    // cannot tell them apart.
    if (!sendLock.PatientAcquire()) {
        return -1;
    }
    BusyLockGuard guard(&sendLock);
    if (socket == 0 || socket == INVALID_SOCKET) {
        return -1;
    }
    // The TTL is set and the packet sent under one lock, so another sender here cannot change the
    // TTL in between. The value stays on the socket, and a later send with ttl 0 goes out with it.
    if (ttl != 0) {
        setSockTTL(socket, ttl);
    }
    if (to == nullptr) {
        // MSG_NOSIGNAL turns a write to a closed connection into an error return instead of a
        // SIGPIPE that could end the process.
        return static_cast<int>(::send(socket, data, static_cast<size_t>(length), MSG_NOSIGNAL));
    }
    const sockaddr_in address = to->get_sockaddr_in();
    return static_cast<int>(::sendto(socket, data, static_cast<size_t>(length), MSG_NOSIGNAL,
                                     reinterpret_cast<const sockaddr*>(&address), sizeof(address)));
}

int TunnelClient::setSockTTL(SOCKET socket, int ttl) {
    if (socket == 0 || socket == INVALID_SOCKET) {
        return -1;
    }
    // Reports 0 without touching the socket, since there is nothing to change.
    if (ttl <= 0) {
        return 0;
    }
    return Uninetwork::setSockTTL(socket, ttl);
}

bool TunnelClient::setSocketBlockingMode(SOCKET socket, bool blocking) {
    return Uninetwork::setSocketBlockingMode(socket, blocking);
}

// Takes an int because side_ is cast from the instruction's number without a range check; values
// outside the enum give "Unknown".
std::string TunnelClient::SideName(int side) {
    switch (side) {
    case NoSide:
        return "None";
    case Inviter:
        return "Inviter";
    case Passer:
        return "Passer";
    default:
        return "Unknown";
    }
}

std::string TunnelClient::MethodName(int method) {
    switch (method) {
    case None:
        return "None";
    case OpenInternet:
        return "OpenInternet";
    case EqualPublicIP:
        return "EqualPublicIP";
    case UPNP:
        return "UPNP";
    case CyclicShot:
        return "CyclicShot";
    case Relay:
        return "Relay";
    default:
        return "Unknown";
    }
}

} // namespace nodaralib
