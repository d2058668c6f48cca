/*
 * Runs the direct exchange in which the passer reaches the inviter at a known address, with a
 * Profile supplying the timings and texts. The inviter prepares its socket in Start and signals
 * the peer through Next; the passer acts when advance delivers StepStart, sending UDP probes or
 * starting a TCP connect. Socket events then lead to operating_socket_receive and
 * operating_socket_connect, where packets are matched by handshake id. A non-zero resultPort_
 * marks the exchange as settled, and later events and probe steps return early on it.
 */
#include "nodara/handshake/OpenInternetClient.h"

#include "nodara/base/nodara_exception.h"
#include "nodara/handshake/HandshakeClient.h"
#include "nodara/handshake/ProbePacket.h"
#include "nodara/handshake/TunnelClientFactory.h"
#include "nodara/net/UTIL.h"

#include <cerrno>
#include <cstring>
#include <poll.h>
#include <sys/socket.h>

namespace nodaralib {

namespace {

// With these values the passer's UDP probes leave at about 0, 500, 1500 and 3000 ms after
// StepStart, and the failure step follows at 5000 ms: the waits after the delayed probes grow as
// 1000, 1500 and 2000.
const OpenInternetClient::Profile kOpenInternet{
    "Initialising Open Internet Client...", "Error initialisiing Open Internet Client! ", "Open Internet client disposed",
    5000, 500, 3, 500, true, 1800, true, "Invtiter failed to send probe packet", true, false};

// Here the steps are fixed: probes at about 0, 400 and 800 ms, then the failure step at 1200 ms.
const OpenInternetClient::Profile kEqualPublicIP{
    "Initialising Equal Public IP Client...", "Error initialisiing Equal Public IP Client! ",
    "Equal Public IP client disposed", 4600, 400, 2, 400, false, 300, false,
    "Invtiter failed to send probe packet - method termination", false, true};

// How long an accepted connection has to present its probe before it counts as a stray.
constexpr int kProbeWaitMs = 500;

// Compares just the leading id, so a read that is shorter than a full probe can still match. The
// length check comes first because the Guid is built from the raw bytes.
bool IdMatches(const uint8_t* data, int length, const Guid& id) {
    return length >= Guid::ByteLength && Guid(data, 0) == id;
}

// getpeername fails on a socket that is not connected, so ANY doubles as the sign of a failed
// connect.
IPEndPoint PeerOf(SOCKET socket) {
    sockaddr_in peer{};
    socklen_t length = sizeof(peer);
    if (::getpeername(socket, reinterpret_cast<sockaddr*>(&peer), &length) != 0) {
        return IPEndPoint::ANY;
    }
    return IPEndPoint(peer);
}

const TunnelClientRegistration kOpenInternetRegistration(OpenInternet, MakerOf<OpenInternetClient>());
const TunnelClientRegistration kEqualPublicIPRegistration(EqualPublicIP, MakerOf<EqualPublicIPClient>());

} // namespace

OpenInternetClient::OpenInternetClient(HandshakeClient& client, const HandshakeMessage& instruction, int repeat)
    : OpenInternetClient(client, instruction, repeat, kOpenInternet, instruction.publicAddress) {}

// The profile is held by reference and must outlive the client. The target is the address that
// probes and connects go to; the derived classes choose it.
OpenInternetClient::OpenInternetClient(HandshakeClient& client, const HandshakeMessage& instruction, int repeat,
                                       const Profile& profile, const IP4Address& target)
    : TunnelClient(client, instruction, repeat), profile_(profile), target_(target) {}

OpenInternetClient::~OpenInternetClient() {
    done_ = true;
    WriteLogEntry(profile_.disposed);
}

// The passer has nothing to send yet: it sets its deadline and waits for StepStart. On the inviter
// the deadline starts after the socket has been prepared, and an exception reports the failure
// without setting one.
void OpenInternetClient::Start() {
    WriteLogEntry(profile_.initialising);
    try {
        if (side_ == Inviter) {
            StartInviter();
        }
        deadline = UTIL::GetMonotonicMilisec() + static_cast<uint64_t>(profile_.deadlineMs);
    } catch (const nodara_exception& e) {
        doFailure(0);
        WriteLogEntry(std::string(profile_.initError) + e.what());
        return;
    }
    WriteLogEntry("Client initialised");
}

void OpenInternetClient::StartInviter() {
    if (client_.GetConnectionType() == ConnectionType::UDP) {
        // An existing UDP socket is kept, and with it the local port it is bound to; 0 stands for
        // no socket.
        if (client_.OperatingSocket() == 0) {
            client_.RecreateUDPSocket(IPEndPoint::ANY, false);
        }
        const uint16_t first = ports_.empty() ? 0 : ports_.front();
        // The probe names the inviter's own bind port first and the passer's first known port
        // second, or 0 when none is known.
        const auto probe = ProbePacket{client_.HandshakeId(), client_.OperatingBindPoint().GetPort(), first}.Bytes();
        registerSocketForAsyncRead(client_.OperatingSocket());
        // The peer is told to go on only after the probe has left; a failed send ends the attempt
        // instead.
        if (sendProbePacketTo(client_.OperatingSocket(), probe.data(), ProbePacket::Size, 0, IPEndPoint(target_, first)) > 0) {
            Next(nullptr);
        } else {
            WriteLogEntry(profile_.probeSendFailed);
            doFailure(0);
        }
        return;
    }
    client_.RecreateTCPSocket(IPEndPoint::ANY, false);
    const SOCKET s = client_.OperatingSocket();
    // Non-blocking mode keeps accept from stalling if a pending connection has vanished by the
    // time the read event is handled.
    setSocketBlockingMode(s, false);
    if (profile_.registerBeforeListen) {
        registerSocketForAsyncRead(s);
    }
    if (::listen(s, 5) == 0) {
        // Next comes after a successful listen, since the passer answers it by connecting and
        // would be refused by a socket that is not listening yet.
        registerSocketForAsyncRead(s);
        Next(nullptr);
    } else if (profile_.detailedListenFailure) {
        WriteLogEntry("Invtiter failed start listening on port " + std::to_string(client_.OperatingBindPoint().GetPort()) +
                      ", error: " + std::to_string(errno));
        doFailure(0);
    } else {
        WriteLogEntry("Invtiter start listening on socket");
        doFailure(0);
    }
}

// Handles two steps: StepStart makes the passer begin, and StepEnd carries the peer's result.
// Other message types, steps outside the range and anything after done_ are ignored.
void OpenInternetClient::advance(HandshakeMessage message) {
    if (done_ || (message.messageType != 4 && message.messageType != 5) || message.step < HandshakeMessage::StepStart ||
        message.step > HandshakeMessage::StepEnd) {
        return;
    }
    const bool udp = client_.GetConnectionType() == ConnectionType::UDP;
    const uint16_t first = ports_.empty() ? 0 : ports_.front();
    if (message.step == HandshakeMessage::StepStart && side_ == Passer) {
        const IPEndPoint to(target_, first);
        if (udp) {
            const auto probe = ProbePacket{client_.HandshakeId(), first, 0}.Bytes();
            // The first probe goes out at once, and ProbeStep sends the repeats, starting with
            // count 1 after firstProbeMs.
            sendProbePacketTo(client_.OperatingSocket(), probe.data(), ProbePacket::Size, 255, to);
            registerSocketForAsyncRead(client_.OperatingSocket());
            Delay([this, to, probe] { ProbeStep(to, 1, probe); }, profile_.firstProbeMs);
        } else if (client_.RecreateTCPSocket(IPEndPoint::ANY, false)) {
            const SOCKET s = client_.OperatingSocket();
            setSocketBlockingMode(s, false);
            registerSocketForAsyncRead(s);
            // The connect is non-blocking, so its return value says little: usually it is still in
            // progress. This flag asks for the event that ends in operating_socket_connect, where
            // the outcome is examined.
            waitForConnect = true;
            const sockaddr_in address = to.get_sockaddr_in();
            ::connect(s, reinterpret_cast<const sockaddr*>(&address), sizeof(address));
        }
        return;
    }
    if (message.step == HandshakeMessage::StepEnd) {
        WriteLogEntry("Message indicating successfull end of procedure has been received!");
        // A UDP side that has seen no valid probe can still finish from the peer's report. The
        // ports are the inviter's, then the passer's: with 50000 and 6000 the passer takes 6000 as
        // its own and 50000 as the remote port, and the inviter the reverse. TCP is left out
        // because it needs a connected socket, which a message cannot supply.
        if (udp && resultPort_ == 0 && message.ports.size() >= 2) {
            const int a = message.ports[0];
            const int b = message.ports[1];
            resultPort_ = side_ == Passer ? b : a;
            doComplete(a, b, IPEndPoint(message.publicAddress, static_cast<uint16_t>(side_ == Passer ? a : b)), false);
        }
    }
}

// count is the number of the delayed probe about to be sent. Once it exceeds delayedProbes nothing
// more is sent and the failure is reported with the profile's delay.
void OpenInternetClient::ProbeStep(const IPEndPoint& to, int count, std::array<uint8_t, 24> probe) {
    // An expired attempt has reported its failure already; a second report would be a duplicate.
    if (done_ || expired || resultPort_ != 0 || client_.Completed()) {
        return;
    }
    if (count <= profile_.delayedProbes) {
        sendProbePacketTo(client_.OperatingSocket(), probe.data(), ProbePacket::Size, 255, to);
        const int next = profile_.growingSteps ? (count + 1) * profile_.stepMs : profile_.stepMs;
        Delay([this, to, count, probe] { ProbeStep(to, count + 1, probe); }, next);
        return;
    }
    doFailure(profile_.failureDelayMs);
}

// Called when the listening socket becomes readable. The wait for the probe can hold the calling
// thread for up to kProbeWaitMs for a connection that sends nothing.
void OpenInternetClient::AcceptInviterConnection(SOCKET listener) {
    sockaddr_in from{};
    socklen_t fromLength = sizeof(from);
    const SOCKET accepted = ::accept(listener, reinterpret_cast<sockaddr*>(&from), &fromLength);
    if (accepted < 0) {
        return;
    }
    // Only a connection that presents this handshake's id becomes the tunnel; anything else is
    // closed and the listener keeps waiting for the peer.
    uint8_t buffer[ProbePacket::Size];
    pollfd p{accepted, POLLIN, 0};
    int n = -1;
    if (::poll(&p, 1, kProbeWaitMs) > 0) {
        // There is a single read, so the probe has to be available in one piece. A timeout, a
        // closed connection and a read error all reach Parse as length 0.
        n = static_cast<int>(::recv(accepted, buffer, sizeof(buffer), MSG_DONTWAIT));
    }
    const auto probe = ProbePacket::Parse(buffer, n > 0 ? static_cast<size_t>(n) : 0);
    if (!probe || !(probe->handshakeId == client_.HandshakeId())) {
        WriteLogEntry("TCP inviter closed a connection without this handshake's probe");
        Uninetwork::SocketClose(accepted);
        return;
    }
    const IPEndPoint remote(from);
    // From here the accepted connection replaces the listener as the operating socket, so no
    // further connection can be taken for this handshake.
    Uninetwork::SocketClose(listener);
    client_.SetOperatingSocket(accepted);
    accepted_ = true;
    setSocketBlockingMode(accepted, true);
    resultPort_ = static_cast<int>(probe->p1);
    WriteLogEntry("TCP inviter has accepted breach through packet");
    // The passer learns its own visible port from the second value. If its probe named 50000 and
    // the connection comes from port 6000, the answer carries 50000 and 6000.
    const auto answer =
        ProbePacket{client_.HandshakeId(), static_cast<uint32_t>(resultPort_), remote.GetPort()}.Bytes();
    sendProbePacket(accepted, answer.data(), ProbePacket::Size, 255);
    doComplete(resultPort_, remote.GetPort(), remote, true);
}

void OpenInternetClient::operating_socket_receive(SOCKET socket) {
    if (done_ || resultPort_ != 0) {
        return;
    }
    const bool udp = client_.GetConnectionType() == ConnectionType::UDP;
    // On a TCP inviter a readable socket means a waiting connection, not data; the other roles
    // read a probe directly.
    if (side_ == Inviter && !udp) {
        AcceptInviterConnection(socket);
        return;
    }
    uint8_t buffer[ProbePacket::Size];
    IPEndPoint source;
    const int n = ReadProbe(socket, buffer, &source);
    if (n <= 0 || !IdMatches(buffer, n, client_.HandshakeId())) {
        return;
    }
    const auto probe = ProbePacket::Parse(buffer, static_cast<size_t>(n));
    if (side_ == Inviter) {
        WriteLogEntry("UDP inviter has detected breach through packet");
        if (profile_.exactProbe ? n != ProbePacket::Size : false) {
            return;
        }
        // The first value is the inviter port that the passer aimed at. A read that matches by id
        // but does not parse falls back to the sender's port.
        resultPort_ = probe ? static_cast<int>(probe->p1) : source.GetPort();
        WriteLogEntry("UDP inviter has accepted breach through packet");
        const auto answer =
            ProbePacket{client_.HandshakeId(), static_cast<uint32_t>(resultPort_), source.GetPort()}.Bytes();
        sendProbePacketTo(socket, answer.data(), ProbePacket::Size, 255, source);
        doComplete(resultPort_, source.GetPort(), source, true);
        return;
    }
    // A second value of 0 means the packet names no port for this side. resultPort_ then stays 0,
    // so the passer keeps listening and a later answer can still complete the exchange.
    resultPort_ = probe ? static_cast<int>(probe->p2) : 0;
    if (resultPort_ == 0) {
        return;
    }
    WriteLogEntry(udp ? "UDP passer has accepted packet" : "TCP passer successful connect");
    // doComplete takes the inviter's port first and the passer's second on both sides, which is
    // why the arguments are swapped compared with the inviter's call.
    doComplete(source.GetPort(), resultPort_, source, true);
}

// A successful connect does not finish the exchange: the passer sends its probe and completes when
// the inviter's answer is read. A failed one reports nothing here and leaves the attempt to its
// deadline.
void OpenInternetClient::operating_socket_connect(SOCKET socket) {
    if (done_ || resultPort_ != 0) {
        return;
    }
    const IPEndPoint peer = PeerOf(socket);
    if (!(peer == IPEndPoint::ANY)) {
        const auto probe = ProbePacket{client_.HandshakeId(), peer.GetPort(), 0}.Bytes();
        sendProbePacket(socket, probe.data(), ProbePacket::Size, 255);
    } else {
        // A refused connect stays writable: watching it would spin until the deadline.
        waitForData = false;
    }
    waitForConnect = false;
}

EqualPublicIPClient::EqualPublicIPClient(HandshakeClient& client, const HandshakeMessage& instruction, int repeat)
    : OpenInternetClient(client, instruction, repeat, kEqualPublicIP, instruction.privateAddress) {}

// The base class takes the remote address of a StepEnd result from publicAddress, so it is
// replaced in this method's own copy of the message. StepStart needs no change because it already
// uses target_.
void EqualPublicIPClient::advance(HandshakeMessage message) {
    // Both peers share the public address: the way to the other is its private one.
    if (message.step == HandshakeMessage::StepEnd) {
        message.publicAddress = target_;
    }
    OpenInternetClient::advance(message);
}

} // namespace nodaralib
