/*
 * Opens a tunnel through a relay over UDP or TCP. Start prepares the socket and sets the deadline;
 * over UDP it sends the hello at once and HelloStep repeats it, while over TCP
 * operating_socket_connect sends it once connected. operating_socket_receive gathers and checks
 * the answer, and Complete passes the relay's end point on as the tunnel's remote end. The
 * inherited resultPort_ and accepted_ record what the relay has said and also stop further hellos.
 */
#include "nodara/handshake/RelayClient.h"

#include "nodara/base/nodara_exception.h"
#include "nodara/handshake/HandshakeClient.h"
#include "nodara/handshake/ProbePacket.h"
#include "nodara/handshake/TunnelClientFactory.h"
#include "nodara/net/UTIL.h"

#include <cerrno>
#include <sys/socket.h>

namespace nodaralib {

namespace {

const TunnelClientRegistration kRelayRegistration(Relay, MakerOf<RelayClient>());

} // namespace

// The relay's port is the instruction's first one, or 0 if the list is empty. The hello is built
// once, so each repeat sends the same bytes.
RelayClient::RelayClient(HandshakeClient& client, const HandshakeMessage& instruction, int repeat)
    : TunnelClient(client, instruction, repeat),
      relay_(instruction.publicAddress, instruction.ports.empty() ? 0 : instruction.ports.front()),
      hello_(RelayHello::Bytes(instruction.relaySession, client.HandshakeId())) {}

RelayClient::~RelayClient() {
    done_ = true;
    WriteLogEntry("Relay client disposed");
}

void RelayClient::Start() {
    WriteLogEntry("Initialising Relay Client...");
    try {
        const IPEndPoint bind(client_.GetBestBindAddress(), static_cast<uint16_t>(client_.GetGoodBindPort()));
        WriteLogEntry("Relay end point is:" + relay_.ToString());
        if (client_.GetConnectionType() == ConnectionType::UDP) {
            client_.RecreateUDPSocket(bind, false);
            registerSocketForAsyncRead(client_.OperatingSocket());
            // Datagrams can get lost, so the hello is repeated every 400 ms, which leaves room for
            // about 35 within the 14000 ms deadline.
            Delay([this] { HelloStep(); }, HelloIntervalMs);
            sendProbePacketTo(client_.OperatingSocket(), hello_.data(), RelayHello::Size, 255, relay_);
            WriteLogEntry("Connectiong to UDP relay : " + relay_.ToString() + " ....");
        } else {
            client_.RecreateTCPSocket(bind, false);
            const SOCKET s = client_.OperatingSocket();
            registerSocketForAsyncRead(s);
            // The outcome of the connect below is judged later, in operating_socket_connect.
            waitForConnect = true;
            const sockaddr_in address = relay_.get_sockaddr_in();
            ::connect(s, reinterpret_cast<const sockaddr*>(&address), sizeof(address));
            WriteLogEntry("Connectiong to TCP relay : " + relay_.ToString() + " ....");
        }
        deadline = UTIL::GetMonotonicMilisec() + DeadlineMs;
    } catch (const nodara_exception& e) {
        // Nothing is reported yet: while expired is false, a delay only makes doFailure set the
        // deadline 1800 ms ahead. The server hears of the failure when doExpiration runs.
        doFailure(1800);
        WriteLogEntry(std::string("Error initialisiing Relay Client! ") + e.what());
        return;
    }
    WriteLogEntry("Client initialised");
}

void RelayClient::HelloStep() {
    // Returning without a new Delay ends the chain of repeats.
    if (done_ || resultPort_ != 0 || accepted_ || client_.Completed()) {
        return;
    }
    sendProbePacketTo(client_.OperatingSocket(), hello_.data(), RelayHello::Size, 255, relay_);
    Delay([this] { HelloStep(); }, HelloIntervalMs);
}

void RelayClient::operating_socket_connect(SOCKET socket) {
    if (!done_ && resultPort_ == 0) {
        sockaddr_in peer{};
        socklen_t length = sizeof(peer);
        // getpeername succeeds only on a connected socket, so it tells a finished connect from a
        // failed one.
        if (::getpeername(socket, reinterpret_cast<sockaddr*>(&peer), &length) == 0) {
            sendProbePacket(socket, hello_.data(), RelayHello::Size, 255);
        } else {
            // The connect failed; a dead socket would stay ready until the deadline.
            waitForData = false;
        }
    }
    waitForConnect = false;
}

void RelayClient::operating_socket_receive(SOCKET socket) {
    if (done_) {
        return;
    }
    if (client_.GetConnectionType() == ConnectionType::UDP) {
        IPEndPoint source;
        // A datagram is taken as a whole, so its length replaces answerLength_ instead of adding
        // to it. A short one is dropped by the size check below.
        const int n = ReadProbe(socket, answer_.data(), &source);
        answerLength_ = n > 0 ? static_cast<size_t>(n) : 0;
    } else {
        // A stream may deliver 10 bytes now and 14 later, so new bytes go behind those already
        // held. The room asked for is at least one byte, because the count returns to 0 once 24
        // are reached; a request for 0 bytes would return 0 and look like a closed connection.
        const ssize_t n = ::recv(socket, answer_.data() + answerLength_, answer_.size() - answerLength_, MSG_DONTWAIT);
        if (n == 0 || (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR)) {
            // The relay closed or failed: nothing more will come on this socket.
            waitForData = false;
            return;
        }
        if (n > 0) {
            answerLength_ += static_cast<size_t>(n);
        }
    }
    if (answerLength_ < RelayAnswer::Size) {
        return;
    }
    answerLength_ = 0;
    const auto answer = RelayAnswer::Parse(answer_.data(), answer_.size());
    // The id check drops answers that belong to another handshake.
    if (resultPort_ != 0 || !answer || !(answer->handshakeId == client_.HandshakeId())) {
        return;
    }
    WriteLogEntry("Response from relay received");
    resultPort_ = answer->port;
    if (answer->status <= 1) {
        // Registered; the relay pairs us when the other peer arrives.
        return;
    }
    accepted_ = true;
    WriteLogEntry("Relay tunnel accepted");
    const bool udp = client_.GetConnectionType() == ConnectionType::UDP;
    if (!udp) {
        Uninetwork::setTCPSocketLinger(socket, true, 5);
    }
    Complete(udp);
}

void RelayClient::advance(HandshakeMessage message) {
    if (done_ || client_.GetConnectionType() != ConnectionType::UDP || message.step != HandshakeMessage::StepEnd ||
        (message.messageType != 4 && message.messageType != 5)) {
        return;
    }
    WriteLogEntry("Message indicating successfull end of procedure has been received!");
    Complete(true);
}

void RelayClient::Complete(bool inform) {
    // Ports are passed as inviter's, then passer's. With result port 5000 and relay port 6000 the
    // inviter gives 5000, 6000 and the other side 6000, 5000.
    if (side_ == Inviter) {
        doComplete(resultPort_, relay_.GetPort(), relay_, inform);
    } else {
        doComplete(relay_.GetPort(), resultPort_, relay_, inform);
    }
}

} // namespace nodaralib
