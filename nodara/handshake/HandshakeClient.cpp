/*
 * Runs one handshake from the connect to the server until a tunnel socket or a failure is
 * delivered. StartConnect and FinishConnect lead to Connected, which introduces this peer;
 * ReadHandshakeSocket then feeds onReceiveMessage and HandleMessage, which report the environment,
 * create the strategy and hand it later steps. The strategy's outcome passes through
 * TunnelClient_onComplete, for some TCP tunnels through the magic check, and then FinishTunnel.
 * TerminateHC is the common end and takes effect once. A socket field of 0 means none, and
 * clearing operatingSocket_ is how a socket leaves this client's ownership.
 */
#include "nodara/handshake/HandshakeClient.h"
#include "nodara/handshake/AsideJobs.h"

#include "nodara/base/config.h"
#include "nodara/base/nodara_exception.h"
#include "nodara/checkpoint/TimedConnect.h"
#include "nodara/handshake/HandshakeWorker.h"
#include "nodara/handshake/TunnelClient.h"
#include "nodara/handshake/TunnelClientFactory.h"
#include "nodara/manager/FunctionDelegate.h"
#include "nodara/net/NetworkHelper.h"
#include "nodara/net/UTIL.h"
#include "nodara/stun/STUN.h"

#include "platform/bytes/LittleEndian.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <poll.h>
#include <sys/socket.h>

namespace nodaralib {

namespace {

constexpr uint64_t kConnectTimeoutMs = HandshakeClient::ConnectTimeoutMs;

std::array<uint8_t, 16> BytesOf(const Guid& g) {
    std::array<uint8_t, 16> out{};
    g.WriteToByteArray(out.data(), 0);
    return out;
}

// The lower bound keeps the remainder operations from dividing by zero. A modulus of 256 leaves a
// byte as it is, and 1 turns it into 0.
int ByteModulus() {
    return std::clamp(config::HANDSHAKE_BYTE_MODULUS, 1, 256);
}

int SmallModulus() {
    return std::clamp(config::HANDSHAKE_SMALL_MODULUS, 1, 256);
}

// Adds the two 64-bit halves separately: no carry from the low half into the high one.
std::array<uint8_t, 16> AddHalves(const std::array<uint8_t, 16>& a, const std::array<uint8_t, 16>& b) {
    std::array<uint8_t, 16> out{};
    for (int half = 0; half < 2; ++half) {
        // If the low halves are 2^64 - 1 and 1, the low result is 0 and the high result is still
        // just the sum of the high halves.
        plat::StoreU64(out.data() + 8 * half, plat::LoadU64(a.data() + 8 * half) + plat::LoadU64(b.data() + 8 * half));
    }
    return out;
}

std::string ErrorText() {
    return std::to_string(errno);
}

} // namespace

HandshakeClient::HandshakeClient(HandshakeHost& host, std::shared_ptr<HandshakeCompletions> completions,
                                 const HandshakeRequest& request, HandshakeStarter::Done done)
    : host_(host), completions_(std::move(completions)), done_(std::move(done)), requestedBind_(request.requestedBind),
      connectionId_(request.transactionId), handshakeId_(request.handshakeId), remotePeer_(request.remotePeer),
      connectionType_(request.connectionType == 1 ? ConnectionType::TCP : ConnectionType::UDP), role_(request.role),
      startTime_(UTIL::GetMonotonicMilisec()), serverEndPoint_(request.handshakeEndPoint),
      ticket_(request.sessionToken) {
    // Kept for the whole handshake: Connected sends it mixed with the handshake id, and
    // RaiseComplete needs the unmixed value for the session key.
    ownExchange_ = OwnExchangePart(BytesOf(Guid::NewGuid()));
    // Holds a random value until the environment request brings the server's part.
    serverExchange_ = BytesOf(Guid::NewGuid());
    remotePeer_.triedMethods.clear();
}

HandshakeClient::~HandshakeClient() {
    if (!disposed_) {
        introduced_ = false;
        // Runs while disposed_ is still false, so a handshake destroyed without an outcome still
        // delivers a failure. The strategy goes next, while the client it refers to is still
        // whole.
        TerminateHC();
        strategy_.reset();
        WriteLogEntry("Handsake client is removed from list of active handshakes");
        disposed_ = true;
    }
    for (SOCKET s : heldSockets_) {
        Uninetwork::SocketClose(s);
    }
    // Still ours unless a tunnel took it.
    if (operatingSocket_ != 0) {
        Uninetwork::SocketClose(operatingSocket_);
    }
}

// ---------------------------------------------------------------------------------------------
// Connection to the handshake server

void HandshakeClient::InitCom() {
    communicationStarted_ = true;
    connectAttempts_ = 0;
    StartConnect();
}

void HandshakeClient::StartConnect() {
    // Every try has a socket of its own: a connect still pending on the old one would only
    // answer "already in progress".
    CloseHandshakeSocket();
    ++connectAttempts_;
    const SOCKET s = Uninetwork::createTCPSocket();
    if (s == INVALID_SOCKET) {
        WriteLogEntry("Could not create socket! SOCKET ERROR:" + ErrorText());
        TerminateHC();
        return;
    }
    // Stored before anything else can fail, because the error exits below rely on TerminateHC to
    // close it.
    handshakeSocket_ = s;
    if (!Uninetwork::bindSocket(s, IPEndPoint::ANY.get_sockaddr_in())) {
        WriteLogEntry("Could not bind to socket port! SOCKET ERROR:" + ErrorText());
        TerminateHC();
        return;
    }
    Uninetwork::setTCPSocketLinger(s, true, 10);
    Uninetwork::setTCPSocketNoDelay(s, true);
    // Non-blocking before the connect, so that the worker is not held. The outcome arrives later
    // through FinishConnect, or through CheckConnectDeadline if nothing happens in time.
    if (!Uninetwork::setSocketBlockingMode(s, false)) {
        WriteLogEntry("Could not connect to handshake server, ERROR:" + ErrorText());
        TerminateHC();
        return;
    }
    const sockaddr_in address = serverEndPoint_.get_sockaddr_in();
    if (::connect(s, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) == 0) {
        Connected();
        return;
    }
    if (errno != EINPROGRESS) {
        ConnectFailed();
        return;
    }
    // Set only when the connect is really pending; an immediate success or failure has already
    // been dealt with above.
    connecting_ = true;
    connectDeadline_ = UTIL::GetMonotonicMilisec() + kConnectTimeoutMs;
}

void HandshakeClient::FinishConnect() {
    if (!connecting_ || handshakeSocket_ == 0) {
        return;
    }
    int error = 0;
    socklen_t length = sizeof(error);
    // A non-blocking connect leaves its outcome in SO_ERROR. The socket becoming ready does not
    // tell success from failure.
    if (::getsockopt(handshakeSocket_, SOL_SOCKET, SO_ERROR, &error, &length) == 0 && error == 0) {
        connecting_ = false;
        Connected();
    } else {
        // ConnectFailed logs through ErrorText, which reads errno, so the socket's own error is
        // put there first. CheckConnectDeadline does the same with ETIMEDOUT.
        errno = error;
        ConnectFailed();
    }
}

void HandshakeClient::CheckConnectDeadline(uint64_t now) {
    if (connecting_ && now >= connectDeadline_) {
        errno = ETIMEDOUT;
        ConnectFailed();
    }
}

void HandshakeClient::ConnectFailed() {
    connecting_ = false;
    // StartConnect may fail at once and come back here. It raises connectAttempts_ first, so the
    // recursion ends after ConnectAttempts tries.
    if (connectAttempts_ < ConnectAttempts) {
        StartConnect();
        return;
    }
    WriteLogEntry("Could not connect to handshake server, ERROR:" + ErrorText());
    TerminateHC();
}

void HandshakeClient::CheckOverallDeadline(uint64_t now) {
    // completed_ stops this clock when the strategy reports its outcome; a magic check that
    // follows has its own deadline.
    if (!terminated_ && !completed_ && now >= startTime_ + HandshakeDeadlineMs) {
        WriteLogEntry("Handshake did not end within " + std::to_string(HandshakeDeadlineMs) + " ms");
        TerminateHC();
    }
}

void HandshakeClient::Connected() {
    const SOCKET s = handshakeSocket_;
    // Blocking while the ticket and the introduction go out, so that a briefly full buffer does
    // not count as a failure. It is switched back before the worker reads from the socket.
    Uninetwork::setSocketBlockingMode(s, true);
    uint8_t ticket[4];
    plat::StoreU32(ticket, static_cast<uint32_t>(ticket_));
    // The four ticket bytes go out ahead of the first message, little-endian and outside the
    // message format.
    if (!detail::SendAll(s, ticket, sizeof(ticket))) {
        WriteLogEntry("Could not connect to handshake server, ERROR:" + ErrorText());
        TerminateHC();
        return;
    }
    WriteLogEntry("Handsake client is connected to handshake server");
    HandshakeMessage introduction;
    introduction.messageType = 1;
    introduction.peer = host_.LocalPeer();
    introduction.handshakeId = handshakeId_;
    introduction.role = role_;
    // The server gets the sum of the own part and a value derived from the handshake id, not the
    // own part itself.
    const std::array<uint8_t, 16> exchange = ExchangeValue(handshakeId_, ownExchange_);
    introduction.exchange = Guid(exchange.data(), 0);
    introduced_ = true;
    if (send_hmessage(introduction)) {
        WriteLogEntry("Handsake client has sent introduction mesage to handshake server");
        Uninetwork::setSocketBlockingMode(s, false);
    } else {
        WriteLogEntry("Handsake client failed to sent introduction mesage to handshake server, socket error: " +
                      ErrorText());
        TerminateHC();
    }
}

bool HandshakeClient::send_hmessage(HandshakeMessage message) {
    if (handshakeSocket_ == 0) {
        return false;
    }
    std::vector<uint8_t> bytes(static_cast<size_t>(message.Length()));
    message.Write(bytes.data());
    // The socket is non-blocking after the introduction; messages are small, so a full send
    // buffer means a server that stopped reading.
    return ::send(handshakeSocket_, bytes.data(), bytes.size(), MSG_NOSIGNAL) > 0;
}

void HandshakeClient::ReadHandshakeSocket() {
    uint8_t buffer[HandshakeStreamReader::Capacity];
    // The read is limited to what the reader can still take, so bytes left from an incomplete
    // message and the new ones fit together.
    const size_t room = reader_.Room();
    bool closedAfterRead = false;
    const ssize_t n = ::recv(handshakeSocket_, buffer, room, 0);
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)) {
        return;
    }
    if (n < 1) {
        // Once there is an outcome, a closed connection is the normal end and only the socket is
        // closed. Before that it means the handshake has failed.
        if (!(completed_ || resultDelivered_ || disposed_)) {
            if (terminated_) {
                WriteLogEntry("HS Client HS session closed!");
            } else if (n == 0) {
                WriteLogEntry("Connection to handshake server has been lost(0)!");
            } else {
                WriteLogEntry("Connection to handshake server has been lost, err:" + ErrorText());
            }
            TerminateHC();
        } else {
            CloseHandshakeSocket();
        }
        return;
    }
    // A message may come in several segments: what follows within 10 ms belongs to this read,
    // so that a pause on an attribute boundary is what ends a message.
    size_t got = static_cast<size_t>(n);
    while (got < room) {
        pollfd more{handshakeSocket_, POLLIN, 0};
        if (::poll(&more, 1, 10) <= 0) {
            break;
        }
        const ssize_t m = ::recv(handshakeSocket_, buffer + got, room - got, 0);
        if (m <= 0) {
            if (m == 0 || (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR)) {
                WriteLogEntry("HS Client HS session closed[3]!");
                // Only noted here. Messages that arrived ahead of the close are handled first, and
                // one of them may still bring the outcome.
                closedAfterRead = true;
            }
            break;
        }
        got += static_cast<size_t>(m);
    }
    HandshakeStreamReader::Result result = reader_.Feed(buffer, got);
    // Every complete message now: a server that waits for our answer must not wait for more data.
    for (const auto& message : result.messages) {
        // A handler can end the handshake, and the remaining messages of this read must not start
        // anything new.
        if (terminated_) {
            return;
        }
        onReceiveMessage(message.data(), static_cast<int>(message.size()));
    }
    // Tested after the loop, so that whole messages received ahead of the bad bytes still count.
    if (result.error == HandshakeStreamReader::Error::InvalidSequence) {
        WriteLogEntry(nodara_exception::getCodeText(nodara_exception::HandshakeInvalidByteSequence));
        TerminateHC();
    } else if (result.error == HandshakeStreamReader::Error::Overflow) {
        WriteLogEntry("Handshake server sent 8192 bytes without a complete message!");
        TerminateHC();
    } else if (closedAfterRead && !(completed_ || resultDelivered_)) {
        TerminateHC();
    }
}

void HandshakeClient::CloseHandshakeSocket() {
    if (handshakeSocket_ != 0) {
        Uninetwork::SocketClose(handshakeSocket_);
        handshakeSocket_ = 0;
    }
}

void HandshakeClient::TerminateHC() {
    // Many paths lead here, some from inside others, such as a failed tunnel during a message. The
    // flag is set before any other work, so a nested or repeated call does nothing.
    if (terminated_) {
        return;
    }
    terminated_ = true;
    introduced_ = false;
    connecting_ = false;
    if (magic_.active) {
        // The tunnel that was waiting for its peer's proof is not handed out.
        magic_.active = false;
        Uninetwork::SocketClose(magic_.socket);
        // Without this the destructor would close the same descriptor number again, by then
        // perhaps another socket's.
        if (operatingSocket_ == magic_.socket) {
            operatingSocket_ = 0;
        }
    }
    if (handshakeSocket_ != 0) {
        CloseHandshakeSocket();
        WriteLogEntry("Handshake session has been terminated");
    }
    // FinishTunnel sets this flag on success, so the closing call from RaiseComplete does not add
    // a failure to the result.
    if (!resultDelivered_) {
        resultDelivered_ = true;
        if (!disposed_) {
            Deliver(false);
        }
    }
    // Sets the earliest time for removal; the object itself stays until its owner releases it.
    removalTime_ = UTIL::GetMonotonicMilisec() + RemovalDelayMs;
}

void HandshakeClient::Deliver(bool success) {
    if (!done_) {
        return;
    }
    Peer remote = remotePeer_;
    // The closure holds copies of the callback and the peer and no reference to this client, so it
    // can run after the client is gone.
    completions_->Post([done = done_, success, remote]() mutable { done(success, std::move(remote)); });
}

// ---------------------------------------------------------------------------------------------
// Messages

void HandshakeClient::onReceiveMessage(const uint8_t* data, int length) {
    try {
        HandshakeMessage message;
        const int parsed = message.Parse(data, length);
        WriteLogEntry("Message from handsake server has arived, HC[S/R]:" + std::to_string(currentStep_) + "/" +
                      std::to_string(currentRepeat_) + " ,MSG[S/R]: " + std::to_string(message.step) + "/" +
                      std::to_string(message.repeat));
        if (parsed <= 0) {
            WriteLogEntry("Handshake message could not be parsed!");
            return;
        }
        // Checked before any state changes, so that a message for another handshake cannot move
        // the step or repeat counters.
        if (!(message.handshakeId == handshakeId_)) {
            WriteLogEntry("Handshake message was discarded becuse reciver identitiy mismatch!");
            return;
        }
        // Read beforehand, because handling the instruction clears deferredPending_ and the held
        // message would be lost.
        const bool hadDeferred = deferredPending_;
        HandleMessage(message);
        if (hadDeferred && message.step == HandshakeMessage::StepInstruction && !terminated_) {
            deferredPending_ = false;
            // A copy, because HandleMessage may write to deferred_ while it still reads its
            // argument.
            HandshakeMessage deferred = deferred_;
            HandleMessage(deferred);
        }
    } catch (const nodara_exception& e) {
        WriteLogEntry(std::string("Messages handler exception:") + e.what());
        TerminateHC();
    }
}

void HandshakeClient::HandleMessage(HandshakeMessage& message) {
    const int s = message.step;
    const int r = message.repeat;
    // Normally the step must rise and the repeat must not fall: at step 6, repeat 0, another step
    // 6 or a step 5 of repeat 0 is ignored. An instruction with a higher repeat starts a new
    // attempt, whatever step the old one had reached.
    const bool accepted = (currentStep_ < s && currentRepeat_ <= r) || (s == HandshakeMessage::StepInstruction && currentRepeat_ < r);
    if (!accepted) {
        WriteLogEntry("Message ignored! STEP:" + std::to_string(s) + ",REPEAT:" + std::to_string(r));
        return;
    }
    currentStep_ = s;
    currentRepeat_ = r;
    if (s == HandshakeMessage::StepEnvironment) {
        WriteLogEntry("Message from handsake server is request to report environment");
        deferredPending_ = false;
        // This is the server's half of the session key, and it replaces the random value set by
        // the constructor.
        serverExchange_ = BytesOf(message.exchange);
        ReportEnvironment(message);
        return;
    }
    if (s == HandshakeMessage::StepInstruction) {
        if (completed_) {
            return;
        }
        deferredPending_ = false;
        WriteLogEntry("Message from handshake server is instruction how to create tunnel. Tunnel client is:" +
                      TunnelClient::MethodName(message.method) + ", side is: " + TunnelClient::SideName(message.side));
        remotePeer_.natType = message.peer.natType;
        CreateClient(message);
        return;
    }
    if (s >= HandshakeMessage::StepStart && s <= HandshakeMessage::StepEnd) {
        if (completed_) {
            return;
        }
        // Two cases wait: the first step while there is no strategy, and a step whose repeat is
        // newer than the strategy's. A later step without a strategy is dropped.
        if ((s == HandshakeMessage::StepStart && !strategy_) || (strategy_ && strategy_->repeat < r)) {
            // The instruction is still on its way: handle this right after it.
            deferred_ = message;
            deferredPending_ = true;
            // The step was already raised above. Setting it back lets the awaited instruction pass
            // the rising-step test; its repeat equals the current one, so the higher-repeat
            // exception would not help it.
            currentStep_ = HandshakeMessage::StepEnvironment;
            return;
        }
        if (strategy_) {
            WriteLogEntry("Message from handshake server is stage report of tunel client procedure.STEP:" +
                          std::to_string(s) + ",REPEAT:" + std::to_string(r));
            // This extra reference keeps the strategy alive until advance returns, even if
            // strategy_ is changed meanwhile.
            std::shared_ptr<TunnelClient> strategy = strategy_;
            strategy->advance(message);
        }
    }
}

void HandshakeClient::ReportEnvironment(const HandshakeMessage&) {
    try {
        accuireBindPoint();
    } catch (const nodara_exception& e) {
        WriteLogEntry(std::string("Could not prepare operating socket! ") + e.what());
        return;
    }
    // accuireBindPoint reports failure by ending the handshake, not through a return value.
    if (terminated_) {
        return;
    }
    // Same six places as in NatQueryResult. Only the local port is known at this point; the public
    // ones are filled in when a strategy calls natQuery.
    environmentPorts_ = {operatingBindPoint_.GetPort(), 0, 0, 0, 0, 0};
    HandshakeMessage report;
    report.messageType = 2;
    report.peer = host_.LocalPeer();
    report.handshakeId = handshakeId_;
    report.publicAddress = OwnPublicAddress();
    report.ports = environmentPorts_;
    report.step = currentStep_;
    report.repeat = currentRepeat_;
    report.role = role_;
    if (send_hmessage(report)) {
        WriteLogEntry("'Report environment message' has been sent to handsake server");
    } else {
        WriteLogEntry("Failed to send 'report environment message' to handsake server");
        TerminateHC();
    }
}

void HandshakeClient::CreateClient(const HandshakeMessage& instruction) {
    // The former strategy is released before the next one is built, so that its destructor has put
    // away its sockets and timers when the new one prepares the operating socket.
    strategy_.reset();
    std::shared_ptr<TunnelClient> created;
    try {
        created = TunnelClientFactory::Create(*this, instruction, currentRepeat_);
        if (!created) {
            WriteLogEntry("Failed to create tunnel client!");
            TerminateHC();
            return;
        }
        // The strategy and its completion handler are in place before Start, because Start may
        // already send to the server or report a failure.
        strategy_ = created;
        created->onComplete += (new FunctionDelegate<TunnelClient*, unsigned, IPEndPoint, bool>(
            [this](TunnelClient* strategy, unsigned socket, IPEndPoint remote, bool success) {
                TunnelClient_onComplete(strategy, socket, remote, success);
            },
            true));
        created->Start();
    } catch (const nodara_exception& e) {
        WriteLogEntry(std::string("Failed to create tunnel client:") + e.what());
        TerminateHC();
        return;
    } catch (const std::exception&) {
        WriteLogEntry("Failed to create tunnel client!");
        TerminateHC();
        return;
    }
    WriteLogEntry("Tunnel client created (" + TunnelClient::MethodName(instruction.method) + ").");
    remotePeer_.triedMethods.push_back(static_cast<uint32_t>(instruction.method));
}

// ---------------------------------------------------------------------------------------------
// Outcome

void HandshakeClient::TunnelClient_onComplete(TunnelClient* strategy, unsigned socketValue, IPEndPoint remote,
                                              bool success) {
    const SOCKET socket = static_cast<SOCKET>(socketValue);
    // From here later server steps are ignored and the overall deadline no longer applies, whether
    // the attempt succeeded or not.
    completed_ = true;
    success_ = success;
    if (success) {
        Uninetwork::setSockTTL(socket, 128);
        Uninetwork::setSocketBlockingMode(socket, true);
        // A cyclic-shot socket goes straight to FinishTunnel. Other methods either run the magic
        // check, for TCP, or have leftover probes drained, for UDP.
        if (strategy->GetTunnelOpenMethod() != CyclicShot) {
            if (connectionType_ == ConnectionType::TCP) {
                // The peer proves itself with the magic value; the worker waits for it without
                // blocking (CheckMagic), and the tunnel goes out or is closed then.
                StartMagicCheck(socket, remote, static_cast<int>(strategy->ExternalPort()));
                return;
            }
            cleanSocket(socket);
        }
        FinishTunnel(socket, remote, static_cast<int>(strategy->ExternalPort()), true);
        return;
    }
    WriteLogEntry("Warning! - Socket is not clean!");
    WriteLogEntry("Tunnel client has completed handshake procedure without success.");
    if (remotePeer_.socketHandle != 0 && IsCurrent(strategy)) {
        Uninetwork::SocketClose(remotePeer_.socketHandle);
    }
    remotePeer_.publicEndPoint = remote;
    remotePeer_.socketHandle = 0;
    TerminateHC();
}

void HandshakeClient::StartMagicCheck(SOCKET socket, const IPEndPoint& remote, int externalPort) {
    const std::array<uint8_t, 4> magic = config::HANDSHAKE_MAGIC_VALUE;
    magic_ = MagicCheck{};
    magic_.socket = socket;
    magic_.remote = remote;
    magic_.externalPort = externalPort;
    magic_.deadline = UTIL::GetMonotonicMilisec() + MagicWaitMs;
    // Sent without waiting, since the worker must not block here. Anything short of the full four
    // bytes counts as a failed tunnel.
    if (::send(socket, magic.data(), magic.size(), MSG_NOSIGNAL | MSG_DONTWAIT) != static_cast<ssize_t>(magic.size())) {
        FinishTunnel(socket, remote, externalPort, false);
        return;
    }
    // Set only after the send has worked. On the failure path above FinishTunnel closes the
    // socket, and an active check would make TerminateHC close it again.
    magic_.active = true;
}

void HandshakeClient::ReadMagic() {
    if (!magic_.active) {
        return;
    }
    const std::array<uint8_t, 4> magic = config::HANDSHAKE_MAGIC_VALUE;
    // The value may arrive in pieces, so each read continues where the last one stopped: three
    // bytes and then one make a full answer.
    const ssize_t n = ::recv(magic_.socket, magic_.answer.data() + magic_.got, magic_.answer.size() - magic_.got,
                             MSG_DONTWAIT);
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)) {
        return;
    }
    if (n <= 0) {
        // Cleared before FinishTunnel, which closes the socket and calls TerminateHC; with the
        // check still active the socket would be closed twice.
        magic_.active = false;
        FinishTunnel(magic_.socket, magic_.remote, magic_.externalPort, false);
        return;
    }
    magic_.got += static_cast<size_t>(n);
    if (magic_.got < magic_.answer.size()) {
        return;
    }
    // Answers are compared in whole groups of four bytes. After a wrong group the count starts
    // again from 0.
    magic_.got = 0;
    if (std::memcmp(magic_.answer.data(), magic.data(), magic.size()) == 0) {
        // Has to be cleared on success too, or the TerminateHC call at the end of RaiseComplete
        // would close the socket just handed out.
        magic_.active = false;
        FinishTunnel(magic_.socket, magic_.remote, magic_.externalPort, true);
    }
    // Another value: the peer may still send the right one until the deadline.
}

void HandshakeClient::CheckMagicDeadline(uint64_t now) {
    // Covers a peer that stays silent as well as one that has sent only wrong values.
    if (magic_.active && now >= magic_.deadline) {
        magic_.active = false;
        FinishTunnel(magic_.socket, magic_.remote, magic_.externalPort, false);
    }
}

void HandshakeClient::FinishTunnel(SOCKET socket, const IPEndPoint& remote, int externalPort, bool clean) {
    if (!clean) {
        // A peer that does not answer with the magic value is not the peer we are after:
        // the tunnel is not handed out.
        WriteLogEntry("Warning! - Socket is not clean!");
        WriteLogEntry("Tunnel client has completed handshake procedure without success.");
        Uninetwork::SocketClose(socket);
        // The descriptor is already closed, so the destructor must not find it here.
        if (operatingSocket_ == socket) {
            operatingSocket_ = 0;
        }
        remotePeer_.publicEndPoint = remote;
        remotePeer_.socketHandle = 0;
        success_ = false;
        TerminateHC();
        return;
    }
    WriteLogEntry("Tunnel client has completed handshake procedure with success. Remote EndPoint is:" +
                  remote.ToString() + ", reflection of local port is : " + operatingBindPoint_.ToString() + "->" +
                  std::to_string(externalPort));
    // Claims the outcome before it is delivered 50 ms later, so that a TerminateHC in between does
    // not report a failure.
    resultDelivered_ = true;
    remotePeer_.publicEndPoint = remote;
    remotePeer_.socketHandle = socket;
    // From here the socket is the application's.
    if (operatingSocket_ == socket) {
        operatingSocket_ = 0;
    }
    Delay([this] { RaiseComplete(); }, 50);
}

void HandshakeClient::RaiseComplete() {
    // Filled in before Deliver, which copies remotePeer_ into the posted call.
    remotePeer_.sessionKey = SessionKey(handshakeId_, serverExchange_, ownExchange_);
    Deliver(true);
    WriteLogEntry("Normal termination");
    TerminateHC();
}

void HandshakeClient::Delay(std::function<void()> call, int delayMs) {
    // A waiting call does not keep the client alive; if the client has gone when the timer fires,
    // the call is dropped. This requires the client to be owned by a shared_ptr.
    std::weak_ptr<HandshakeClient> self = weak_from_this();
    host_.Delay([self, call = std::move(call)] { RunDelayed(self, call); }, delayMs);
}

// Runs job on the aside thread without the client's lock, then runs the follow-up on the worker
// with the lock held. Anything that touches the client therefore belongs in the second function.
// If the client is gone or disposed by then, the follow-up is skipped.
void HandshakeClient::RunAside(std::function<void()> job, std::function<void()> then) {
    std::weak_ptr<HandshakeClient> self = weak_from_this();
    std::shared_ptr<HandshakeCompletions> completions = completions_;
    auto run = [self, completions, job = std::move(job), then = std::move(then)] {
        job();
        if (!then) {
            return;
        }
        // Back on the worker, which runs posted calls with no lock of its own held.
        completions->Post([self, then] {
            const std::shared_ptr<HandshakeClient> client = self.lock();
            if (!client) {
                return;
            }
            // Declared after the strong reference, so it is released first. The other way round,
            // the last reference could destroy the mutex while it is still locked.
            std::lock_guard<std::recursive_mutex> lock(client->mutex_);
            if (!client->disposed_) {
                then();
            }
        });
    };
    if (!aside_) {
        // With no aside thread the job runs here, and the caller waits for it.
        run();
    } else {
        // Once the worker stops, jobs are dropped: nothing waits on a gateway any more.
        aside_->Post(std::move(run));
    }
}

void HandshakeClient::RunDelayed(const std::weak_ptr<HandshakeClient>& self, const std::function<void()>& call) {
    const std::shared_ptr<HandshakeClient> client = self.lock();
    if (!client) {
        return;
    }
    // The worker may hold the client for seconds (a tunnel check); the delay thread serves the
    // whole manager, so it comes back shortly instead of waiting.
    std::unique_lock<std::recursive_mutex> lock(client->mutex_, std::try_to_lock);
    // If the lock is busy, the same call is put back on the timer, as often as needed, so it is
    // postponed and not lost.
    if (!lock.owns_lock()) {
        client->host_.Delay([self, call] { RunDelayed(self, call); }, RetryDelayMs);
        return;
    }
    // Disposal may have happened between scheduling and now, even though the object still exists.
    if (!client->disposed_) {
        call();
    }
}

// ---------------------------------------------------------------------------------------------
// Operating socket

IP4Address HandshakeClient::GetBestBindAddress() {
    return host_.LocalPeer().localEndPoint.GetAddress();
}

IP4Address HandshakeClient::OwnPublicAddress() {
    return host_.LocalPeer().publicEndPoint.GetAddress();
}

int HandshakeClient::GetGoodBindPort() {
    const std::array<uint8_t, 16> own = BytesOf(host_.LocalPeer().id);
    const std::array<uint8_t, 16> fresh = BytesOf(Guid::NewGuid());
    // Bytes 12 to 15 of the peer's id and of a fresh Guid, read as 32-bit numbers, feed the choice
    // together with the clock.
    return GoodBindPort(static_cast<int32_t>(plat::LoadU32(own.data() + 12)), UTIL::GetCurrentTimeMilisec(),
                        static_cast<int32_t>(plat::LoadU32(fresh.data() + 12)));
}

int HandshakeClient::GoodBindPort(int32_t ownIdPart, uint64_t nowMs, int32_t randomPart) {
    // In 64 bits: the absolute value of INT32_MIN does not fit 32.
    const int64_t sum = std::llabs(static_cast<int64_t>(ownIdPart)) + static_cast<int64_t>(nowMs % 3000) +
                        std::llabs(static_cast<int64_t>(randomPart));
    // The result lies between 15000 and 64999. For an id part of -20000, a time of 4234 ms and a
    // random part of 50000, the sum is 20000 + 1234 + 50000 = 71234, which gives 21234 + 15000 =
    // 36234.
    return static_cast<int>(sum % 50000) + 15000;
}

IPEndPoint HandshakeClient::GetOperatingSocketBindEP() const {
    if (operatingSocket_ == 0) {
        return IPEndPoint::ANY;
    }
    sockaddr_storage name{};
    socklen_t length = sizeof(name);
    // A failed query or an address that is not IPv4 gives ANY, the same answer as having no
    // socket.
    if (::getsockname(operatingSocket_, reinterpret_cast<sockaddr*>(&name), &length) != 0 || name.ss_family != AF_INET) {
        return IPEndPoint::ANY;
    }
    sockaddr_in v4{};
    std::memcpy(&v4, &name, sizeof(v4));
    return IPEndPoint(v4);
}

void HandshakeClient::accuireBindPoint() {
    IPEndPoint point;
    // Only role 1 uses the requested address, and a missing port or address in it is filled in
    // below. Otherwise both are chosen here.
    if (role_ == 1 && !(requestedBind_ == IPEndPoint::ANY)) {
        point = requestedBind_;
    } else {
        point = IPEndPoint(GetBestBindAddress(), static_cast<uint16_t>(GetGoodBindPort()));
    }
    if (point.GetPort() == 0) {
        point.SetPortA(static_cast<uint16_t>(GetGoodBindPort()));
    }
    if (point.GetAddress().Get() == 0) {
        point = IPEndPoint(GetBestBindAddress(), point.GetPort());
    }
    // A port in use is no reason to give up: another good port is tried.
    for (int attempt = 0; attempt < 10; ++attempt) {
        int error = 0;
        // Passing the error pointer makes recreateSocket report the failure instead of ending the
        // handshake, which allows another try. The next try also closes the socket this one left
        // behind.
        if (recreateSocket(IPPROTO_UDP, point, false, &error)) {
            operatingBindPoint_ = point;
            return;
        }
        // Only an occupied port is worth another number; other errors would come back with any
        // port.
        if (error != EADDRINUSE) {
            break;
        }
        // This replaces a requested port as well, so operatingBindPoint_ and not requestedBind_
        // tells what was really bound.
        point.SetPortA(static_cast<uint16_t>(GetGoodBindPort()));
    }
    WriteLogEntry("Could not prepare operating socket!");
    TerminateHC();
}

bool HandshakeClient::RecreateTCPSocket(const IPEndPoint& bind, bool keepOld) {
    return recreateSocket(IPPROTO_TCP, bind, keepOld, nullptr);
}

bool HandshakeClient::RecreateUDPSocket(const IPEndPoint& bind, bool keepOld) {
    return recreateSocket(IPPROTO_UDP, bind, keepOld, nullptr);
}

bool HandshakeClient::recreateSocket(int protocol, const IPEndPoint& bind, bool keepOld, int* error) {
    IPEndPoint address = bind;
    if (address == IPEndPoint::ANY) {
        // ANY means keeping the present local address. It must be read now, because the old socket
        // may be closed further down and could not be asked any more.
        address = GetOperatingSocketBindEP();
    }
    const bool tcp = protocol == IPPROTO_TCP;
    // Created while the old socket is still open, so the two cannot share a descriptor number.
    const SOCKET fresh = tcp ? Uninetwork::createTCPSocket() : Uninetwork::createUDPSocket();
    // With keepOld the old socket stays open but is no longer tracked once operatingSocket_ is
    // overwritten, so the caller has to hold on to it.
    if (!keepOld && operatingSocket_ != 0) {
        cleanSocket(operatingSocket_);
        ::shutdown(operatingSocket_, SHUT_RDWR);
        Uninetwork::SocketClose(operatingSocket_);
        operatingSocket_ = 0;
        // Keeps the closed descriptor's number from being handed to another socket of this
        // attempt while a strategy may still name it.
        const SOCKET placeholder = Uninetwork::createUDPSocket();
        if (placeholder != INVALID_SOCKET) {
            heldSockets_.push_back(placeholder);
        }
    }
    const char* const name = tcp ? "TCP" : "UDP";
    if (fresh == INVALID_SOCKET) {
        if (error != nullptr) {
            *error = errno;
        }
        WriteLogEntry(std::string("Could not re-create ") + name + " socket used in NAT traversal procedure, ERROR:" +
                      ErrorText());
        if (error == nullptr) {
            TerminateHC();
        }
        return false;
    }
    operatingSocket_ = fresh;
    // Must come before the bind: with keepOld, another open socket may still be using the same
    // local address.
    Uninetwork::setSocketReuse(fresh);
    Uninetwork::setSocketBlockingMode(fresh, false);
    if (!Uninetwork::bindSocket(fresh, address.get_sockaddr_in())) {
        // Saved at once, because the logging that follows may change errno.
        const int failure = errno;
        if (error != nullptr) {
            *error = failure;
        }
        WriteLogEntry(std::string("Could not re-create ") + name + " socket used in NAT traversal procedure, ERROR:" +
                      std::to_string(failure));
        // Without an error pointer the caller has no second plan, so the handshake ends here and
        // false only tells it to stop.
        if (error == nullptr) {
            TerminateHC();
        }
        return false;
    }
    WriteLogEntry(std::string(name) + " socket refreshed, bind:" + address.ToString());
    return true;
}

std::vector<uint16_t> HandshakeClient::natQuery() {
    // The query must travel all the way to the server, so a low time-to-live left on the socket is
    // replaced first.
    Uninetwork::setSockTTL(operatingSocket_, 128);
    std::set<uint16_t> observed;
    for (const IPEndPoint& server : host_.StunServers()) {
        WriteLogEntry("Executing PORT query");
        // Emptied for each server, so that ports seen by different servers are not mixed in one
        // list.
        observed.clear();
        try {
            // The first server that answers with at least one port ends the search. An exception
            // only moves on to the next server.
            if (STUN::PortQueryUniquePorts(&observed, operatingSocket_, server, 2000) == 0 && !observed.empty()) {
                WriteLogEntry("PORT query completed");
                break;
            }
        } catch (const nodara_exception& e) {
            WriteLogEntry(std::string("PORT query failed: ") + e.what());
        }
    }
    if (observed.empty()) {
        WriteLogEntry("Port query is bad!");
    } else {
        std::string list;
        for (uint16_t port : observed) {
            list += (list.empty() ? "" : ",") + std::to_string(port);
        }
        WriteLogEntry("Port query OK - gathered ports:" + list);
    }
    // With nothing observed, the list still carries the local port, followed by zeros, which
    // CreateCandidatePorts skips.
    environmentPorts_ = NatQueryResult(GetOperatingSocketBindEP().GetPort(), observed);
    return environmentPorts_;
}

// Always returns six entries: the local port, the four lowest observed ports in descending order,
// and a predicted one. For observed 40000, 40002 and 40004 this is local, 0, 40004, 40002, 40000,
// 40006.
std::vector<uint16_t> HandshakeClient::NatQueryResult(uint16_t localPort, const std::set<uint16_t>& observed) {
    const std::vector<uint16_t> sorted(observed.begin(), observed.end());
    const auto nth = [&](size_t i) -> uint16_t { return i < sorted.size() ? sorted[i] : 0; };
    uint16_t predicted = 0;
    if (sorted.size() >= 2) {
        const int largest = sorted[sorted.size() - 1];
        const int second = sorted[sorted.size() - 2];
        const int next = 2 * largest - second;
        // The last gap is assumed to repeat: 2 * 40004 - 40002 = 40006. Neighbouring ports such as
        // 40000 and 40001 give no prediction, nor does a result above 65535: 64000 and 65000 would
        // lead to 66000.
        if (largest - second > 1 && next <= 65535) {
            predicted = static_cast<uint16_t>(next);
        }
    }
    return {localPort, nth(3), nth(2), nth(1), nth(0), predicted};
}

// ---------------------------------------------------------------------------------------------
// Exchange, key and tunnel checks

std::array<uint8_t, 16> HandshakeClient::OwnExchangePart(std::array<uint8_t, 16> random) {
    // Bytes 0 and 8 are the lowest bytes of the two halves that AddHalves adds; the other bytes
    // stay random over their full range.
    random[0] = static_cast<uint8_t>(random[0] % SmallModulus());
    random[8] = static_cast<uint8_t>(random[8] % SmallModulus());
    return random;
}

std::array<uint8_t, 16> HandshakeClient::ExchangeValue(const Guid& handshakeId, const std::array<uint8_t, 16>& own) {
    const std::array<uint8_t, 16> id = BytesOf(handshakeId);
    std::array<uint8_t, 16> mixed{};
    for (size_t i = 0; i < mixed.size(); ++i) {
        // Each id byte is combined with the constant byte at the same place and then reduced.
        // Bytes 0 and 8 are reduced once more below, as in OwnExchangePart, before the own part is
        // added.
        mixed[i] = static_cast<uint8_t>((id[i] ^ config::HANDSHAKE_EXCHANGE_CONSTANT[i]) % ByteModulus());
    }
    mixed[0] = static_cast<uint8_t>(mixed[0] % SmallModulus());
    mixed[8] = static_cast<uint8_t>(mixed[8] % SmallModulus());
    return AddHalves(own, mixed);
}

// Stretches 16 bytes to 32. The two exchange parts are added by halves, then each byte of the sum
// is followed by one derived from it and the handshake id.
std::array<uint8_t, 32> HandshakeClient::SessionKey(const Guid& handshakeId, const std::array<uint8_t, 16>& server,
                                                    const std::array<uint8_t, 16>& own) {
    const std::array<uint8_t, 16> id = BytesOf(handshakeId);
    const std::array<uint8_t, 16> t = AddHalves(server, own);
    std::array<uint8_t, 32> key{};
    for (size_t k = 0; k < 16; ++k) {
        key[2 * k] = t[k];
        // The id is read from its end: key[1] uses id[15] and key[31] uses id[0]. With t[0] = 200,
        // id[15] = 100 and a modulus of 256, key[0] is 200 and key[1] is 300 % 256 = 44.
        key[2 * k + 1] = static_cast<uint8_t>((key[2 * k] + id[15 - k]) % ByteModulus());
    }
    return key;
}

// The waiting form of the magic check, which holds the caller for up to about rounds * waitMs: 5
// rounds of 200 ms make one second. A timeout, an interrupted wait or a wrong value uses up one
// round.
bool HandshakeClient::ExchangeMagicValue(SOCKET socket, int rounds, int waitMs) {
    const std::array<uint8_t, 4> magic = config::HANDSHAKE_MAGIC_VALUE;
    if (::send(socket, magic.data(), magic.size(), MSG_NOSIGNAL) != static_cast<ssize_t>(magic.size())) {
        return false;
    }
    for (int round = 0; round < rounds; ++round) {
        pollfd p{socket, POLLIN, 0};
        const int ready = ::poll(&p, 1, waitMs);
        if (ready < 0) {
            if (errno == EINTR) {
                continue;
            }
            return false;
        }
        if (ready == 0) {
            continue;
        }
        uint8_t answer[4];
        const ssize_t n = ::recv(socket, answer, sizeof(answer), MSG_DONTWAIT);
        // Zero bytes mean the peer has closed its end, so further rounds would be pointless.
        if (n == 0) {
            return false;
        }
        // Unlike ReadMagic, this compares what a single read returns and keeps nothing from
        // earlier rounds.
        if (n == 4 && std::memcmp(answer, magic.data(), 4) == 0) {
            return true;
        }
        if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR) {
            return false;
        }
    }
    return false;
}

// Drops leftover probe packets before the socket carries tunnel data. It makes at most five reads
// with a wait of up to 10 ms each, so it takes about 50 ms at worst and stops as soon as nothing
// is waiting.
void HandshakeClient::cleanSocket(SOCKET socket) {
    for (int i = 0; i < 5; ++i) {
        pollfd p{socket, POLLIN, 0};
        if (::poll(&p, 1, 10) <= 0) {
            return;
        }
        const int waiting = NetworkHelper::dataAvailable(socket);
        // More than 24 bytes is larger than the discard buffer and is left for whoever reads the
        // socket next.
        if (waiting < 0 || waiting > 24) {
            return;
        }
        uint8_t discard[24];
        // An empty datagram also makes the socket readable; it reads as 0 and is removed here like
        // the others.
        if (::recv(socket, discard, sizeof(discard), MSG_DONTWAIT) < 0) {
            return;
        }
    }
}

} // namespace nodaralib
