/*
 * Opens, keeps alive and restores the manager's session with a checkpoint server. An opening from
 * scratch has a short TCP exchange with the primary checkpoint, which yields either a TCP session
 * on that socket or a list of UDP ports to probe; both lead to doAuth, whose reply comes back
 * through the dispatcher's events. From then on status_ decides which messages are handled, and
 * failed keep-alives, lost connections and server notices set it to Down, from where
 * authentication can start again. Session data, checkpoint addresses and the dispatcher pointer
 * are guarded by separate mutexes.
 */
#include "nodara/manager/ConnectionManager.h"

#include "nodara/base/TimeFunctions.h"
#include "nodara/base/config.h"
#include "nodara/base/nodara_exception.h"
#include "nodara/checkpoint/TCPCPMessageDispatcher.h"
#include "nodara/checkpoint/TcpFrameReader.h"
#include "nodara/checkpoint/TimedConnect.h"
#include "nodara/checkpoint/UDPCPMessageDispatcher.h"
#include "nodara/index/VNManager.h"
#include "nodara/base/DelegateMember.h"
#include "nodara/manager/FunctionDelegate.h"
#include "nodara/manager/SessionPreparation.h"
#include "nodara/net/DnsHelper.h"
#include "nodara/net/NetworkHelper.h"

#include <algorithm>
#include <random>
#include <sys/socket.h>

namespace nodaralib {

namespace {
constexpr int ConnectTimeoutMs = 5000;
constexpr int EchoTimeoutMs = 10000;
constexpr int SessionMessageTimeoutMs = 15000;
constexpr uint64_t KeepAliveIdleMs = ConnectionManager::UDP_KEEP_ALIVE_SEC * 1000;
constexpr uint64_t KeepAliveRetryMs = 100;
constexpr int RecoverAfterLossMs = 50;
constexpr size_t MaxSessionReplyBytes = TcpFrameReader::MaxFrameLength;
} // namespace

// Picks the transport by the dispatcher's concrete type and returns false when there is none. UDP
// needs the address and session token with every send, while the TCP dispatcher got its socket and
// token when it was built. The UDP send time is noted because keep-alives are due only after a
// quiet spell.
bool ConnectionManager::SendRequest(CheckPointMessage& message, DispatcherCallback* callback) {
    auto dispatcher = CurrentDispatcher();
    if (!dispatcher) {
        return false;
    }
    if (auto* udp = dynamic_cast<UDPCPMessageDispatcher*>(dispatcher.get())) {
        lastUdpSend_ = MonotonicMilisec();
        return udp->SendTo(message, CurrentCheckpoint(), sessionToken_, callback, 0);
    }
    if (auto* tcp = dynamic_cast<TCPCPMessageDispatcher*>(dispatcher.get())) {
        return tcp->Send(message, callback);
    }
    return false;
}

// Allowed only from None or Down, otherwise it throws. The result comes through whenDone, which is
// held as a raw pointer until the opening succeeds or fails, so the delegate must live that long.
// It may be null.
void ConnectionManager::Open(OpenDelegate* whenDone) {
    CheckNotDisposed();
    const auto status = status_.load();
    if (status != ConnectionManagerStatus::None && status != ConnectionManagerStatus::Down) {
        throw nodara_exception(nodara_exception::SessionAlreadyOpening);
    }
    {
        std::lock_guard<std::mutex> lock(sessionMutex_);
        whenOpened_ = whenDone;
        // Without a keep-alive message KeepAlive and ScheduleKeepAlive do nothing, so the old
        // session's keep-alive is not sent during the new opening.
        keepAlive_.reset();
        localPeer.applicationId = token2_;
    }
    closing_ = false;
    localPeer.extraValue = 0;
    localPeer.checkPointEndPoint = IPEndPoint::ANY;
    localPeer.portMappingAvailable = _CanUseUPNP || _CanUseNATPNP;
    localPeer.natType = Peer::UnknownNatType;
    WriteLogEntry("Session opening started");
    StartAuth(0);
}

// The guarded way into authentication: several events can ask for it, and a request that comes
// during an opening, a close or after disposal is dropped. Callers that must get through while
// Connecting use RestartAuth.
void ConnectionManager::StartAuth(int token) {
    if (disposed_ || status_ == ConnectionManagerStatus::Connecting || closing_) {
        return;
    }
    RestartAuth(token);
}

// Takes the shortest way to a new authentication. Without a checkpoint or dispatcher it starts
// from scratch; a TCP dispatcher reconnects to the current checkpoint, and doAuth follows from its
// recovered event; a UDP dispatcher keeps its socket and authenticates at once. The token matters
// to the first two, as the UDP branch does not use it.
void ConnectionManager::RestartAuth(int token) {
    sessionToken_ = 0;
    auto dispatcher = CurrentDispatcher();
    if (CurrentCheckpoint() == IPEndPoint::ANY || !dispatcher) {
        SetStatus(ConnectionManagerStatus::Connecting);
        PrepareForSession(token, false);
    } else if (auto* tcp = dynamic_cast<TCPCPMessageDispatcher*>(dispatcher.get())) {
        tcp->Recover(CurrentCheckpoint(), token, 0);
    } else {
        SetStatus(ConnectionManagerStatus::Connecting);
        doAuth();
    }
}

void ConnectionManager::FailOpen(SessionFailReason reason) {
    onSessionOpenFailed.Raise(this, reason);
    OpenDelegate* whenDone = nullptr;
    {
        // The delegate is swapped out under the lock and called outside it. It therefore runs once
        // per Open, and it may call Open again, which takes the same mutex.
        std::lock_guard<std::mutex> lock(sessionMutex_);
        std::swap(whenDone, whenOpened_);
    }
    if (whenDone != nullptr) {
        (*whenDone)(this, false, reason);
    }
}

// Blocks while it connects, sends a four-byte word and reads the reply. A UDP session starts with
// this TCP exchange too, since the UDP ports are learned from it. On success the socket passes to
// EstablishTCPComm; the other ways out close it, and failures set Down before FailOpen so that a
// handler finds a state from which Open is allowed.
void ConnectionManager::PrepareForSession(int token, bool forceUdp) {
    SetCurrentCheckpoint(IPEndPoint::ANY);
    IPEndPoint primary;
    {
        std::lock_guard<std::mutex> lock(checkpointMutex_);
        primary = primaryCheckpoint_;
    }
    SOCKET socket = Uninetwork::createTCPSocket();
    if (socket == INVALID_SOCKET || !Uninetwork::bindSocket(socket, IPEndPoint::ANY.get_sockaddr_in())) {
        if (socket != INVALID_SOCKET) {
            Uninetwork::SocketClose(socket);
        }
        WriteLogEntry("Unable to create socket");
        SetStatus(ConnectionManagerStatus::Down);
        FailOpen(SessionFailReason::CLIENT_ERROR);
        return;
    }
    if (!detail::ConnectWithin(socket, primary, ConnectTimeoutMs, &terminating_)) {
        Uninetwork::SocketClose(socket);
        WriteLogEntry("Unable to connect to supernode");
        SetStatus(ConnectionManagerStatus::Down);
        FailOpen(SessionFailReason::SERVER_UNREACHABLE);
        return;
    }
    Uninetwork::setSocketReceiveTimeout(socket, config::get_TCP_SYNCH_READ_TIMEOUT());
    // The whole reply comes within the read time-out and within one frame's worth of bytes; a
    // server that trickles or streams does not hold the opening up for longer.
    const uint64_t replyDeadline = MonotonicMilisec() + static_cast<uint64_t>(config::get_TCP_SYNCH_READ_TIMEOUT());
    {
        // Read after the connect, when the system has chosen the local address that reaches the
        // checkpoint. doAuth later reports it as the local end point and checks whether it can
        // accept TCP.
        std::lock_guard<std::mutex> lock(checkpointMutex_);
        localAddress_ = NetworkHelper::getSocketBindingPoint(socket).GetAddress();
    }
    const bool useUdp = forceUdp || communicationType_ == static_cast<int>(DispatcherType::UDP);
    // The word says what is wanted: UDP ports, the session named by a nonzero token, or a new TCP
    // session. It is sent low byte first whatever the host's byte order, so 0x01020304 goes out as
    // 04 03 02 01.
    const uint32_t word = useUdp ? UdpRequestWord : (token != 0 ? static_cast<uint32_t>(token) : TcpNewSessionWord);
    const uint8_t request[4] = {static_cast<uint8_t>(word), static_cast<uint8_t>(word >> 8),
                                static_cast<uint8_t>(word >> 16), static_cast<uint8_t>(word >> 24)};
    if (!detail::SendAll(socket, request, sizeof request)) {
        Uninetwork::SocketClose(socket);
        WriteLogEntry("Unable to sent data to supernode");
        SetStatus(ConnectionManagerStatus::Down);
        FailOpen(SessionFailReason::CLIENT_ERROR);
        return;
    }
    std::string reply;
    uint8_t buffer[1024];
    bool first = true;
    while (true) {
        const ssize_t n = detail::ReceiveBefore(socket, buffer, sizeof buffer, replyDeadline, &terminating_);
        // Only the first read of a TCP request can hold a session token: exactly four bytes, low
        // byte first, and not zero. Bytes 04 03 02 01 give 0x01020304. Four zero bytes or a longer
        // first read lead to the UDP attempt below.
        if (first && !useUdp && n >= 4) {
            if (n == 4) {
                const int32_t session = static_cast<int32_t>(buffer[0] | (buffer[1] << 8) | (buffer[2] << 16) |
                                                             (static_cast<uint32_t>(buffer[3]) << 24));
                if (session != 0) {
                    sessionToken_ = session;
                    EstablishTCPComm(socket);
                    return;
                }
            }
            Uninetwork::SocketClose(socket);
            // Asks again on a new connection, this time for UDP ports. With forceUdp set useUdp is
            // true, so this branch cannot be entered a second time and the recursion ends after
            // one step.
            PrepareForSession(token, true);
            return;
        }
        first = false;
        // Whatever ends the reading, the text collected so far goes to EstablishUDPComm, which
        // fails the opening if it finds no port in it.
        if (n <= 0) {
            break;
        }
        if (reply.size() + static_cast<size_t>(n) > MaxSessionReplyBytes) {
            Uninetwork::SocketClose(socket);
            WriteLogEntry("Supernode reply exceeds " + std::to_string(MaxSessionReplyBytes) + " bytes");
            SetStatus(ConnectionManagerStatus::Down);
            FailOpen(SessionFailReason::SERVER_UNREACHABLE);
            return;
        }
        reply.append(reinterpret_cast<const char*>(buffer), static_cast<size_t>(n));
    }
    Uninetwork::SocketClose(socket);
    EstablishUDPComm(reply);
}

// Called before the dispatcher becomes current and before anything is sent on it, so no answer can
// come ahead of its handler. The message handler and the TCP handlers check IsCurrent, which makes
// them ignore late events from a dispatcher that has been replaced.
void ConnectionManager::Listen(DispatcherBase& dispatcher) {
    using Self = ConnectionManager;
    dispatcher.onReceiveMessage += new DelegateMember<Self, DispatcherBase*, CheckPointMessage&, IPEndPoint>(
        this, &Self::Dispatcher_onReceiveMessage, true, false);
    dispatcher.onMessageTimeout += new DelegateMember<Self, DispatcherBase*, CheckPointMessage&>(
        this, &Self::Dispatcher_onMessageTimeout, true, false);
    dispatcher.onMessageSentSuccess +=
        new DelegateMember<Self, CheckPointMessage&>(this, &Self::Dispatcher_onMessageSentSuccess, true, false);
    dispatcher.onDispatcherSocketError +=
        new DelegateMember<Self, DispatcherBase*>(this, &Self::Dispatcher_onDispatcherSocketError, true, false);
    if (auto* udp = dynamic_cast<UDPCPMessageDispatcher*>(&dispatcher)) {
        // A long silence does not end the session by itself; it brings the next keep-alive
        // forward, and the outcome of that send decides.
        udp->onTooLongWaitReceive += new FunctionDelegate<DispatcherBase*>(
            [this](DispatcherBase*) { KeepAliveSoon(); }, true);
        udp->onBindAddressChanged += new FunctionDelegate<DispatcherBase*, IP4Address>(
            [this](DispatcherBase* d, IP4Address address) {
                if (IsCurrent(d)) {
                    onBindAddressChanged.Raise(this, &address);
                }
            },
            true);
    } else if (auto* tcp = dynamic_cast<TCPCPMessageDispatcher*>(&dispatcher)) {
        tcp->onTcpDispatcherRecovered +=
            new DelegateMember<Self, DispatcherBase*>(this, &Self::Dispatcher_onTcpDispatcherRecovered, true, false);
        tcp->onTcpDispatcherRecoveryFailed += new DelegateMember<Self, DispatcherBase*>(
            this, &Self::Dispatcher_onTcpDispatcherRecoveryFailed, true, false);
        tcp->onTcpDispatcherConnectionLost += new DelegateMember<Self, DispatcherBase*>(
            this, &Self::Dispatcher_onTcpDispatcherConnectionLost, true, false);
    }
}

bool ConnectionManager::AdoptDispatcher(const std::shared_ptr<DispatcherBase>& dispatcher) {
    // An opening that ends after termination (its waits were cut short meanwhile) leaves nothing
    // behind: termination has already taken the dispatchers away.
    std::lock_guard<std::mutex> lock(dispatcherMutex_);
    // Tested under the same lock that guards the store, so termination cannot slip in between. On
    // false the callers return without authenticating and let go of their dispatcher.
    if (terminating_) {
        return false;
    }
    dispatcher_ = dispatcher;
    return true;
}

// Takes over the connected socket. The checkpoint and the dispatcher must both be in place before
// doAuth, because it reads the first and sends through the second.
void ConnectionManager::EstablishTCPComm(SOCKET socket) {
    IPEndPoint primary;
    {
        std::lock_guard<std::mutex> lock(checkpointMutex_);
        primary = primaryCheckpoint_;
        currentCheckpoint_ = primary;
    }
    localPeer.checkPointEndPoint = primary;
    auto dispatcher = std::make_shared<TCPCPMessageDispatcher>(socket, sessionToken_);
    Listen(*dispatcher);
    RetireDispatcher(0);
    if (!AdoptDispatcher(dispatcher)) {
        return;
    }
    WriteLogEntry("Supernode response ok");
    doAuth();
}

// Sends one echo to every port the server listed and returns; the status stays Connecting until
// EchoDone hears the results. With ports 4000 and 4001, and 4001 answering first, the checkpoint
// becomes the primary's address with port 4001.
void ConnectionManager::EstablishUDPComm(const std::string& reply) {
    const std::vector<uint16_t> ports = session::ParseUdpPorts(reply);
    {
        // The port list and the failure count change together, since EchoDone compares one with
        // the other to learn that all echoes have failed.
        std::lock_guard<std::mutex> lock(sessionMutex_);
        udpPorts_ = ports;
        echoFailures_ = 0;
    }
    if (ports.empty()) {
        WriteLogEntry("Unable to get access end points");
        SetStatus(ConnectionManagerStatus::Down);
        FailOpen(SessionFailReason::SERVER_UNREACHABLE);
        return;
    }
    WriteLogEntry("Aquired supernode ports");
    IPEndPoint primary;
    {
        std::lock_guard<std::mutex> lock(checkpointMutex_);
        primary = primaryCheckpoint_;
    }
    auto dispatcher =
        std::make_shared<UDPCPMessageDispatcher>(IPEndPoint::ANY, 128, receiveBuffer_.data(), RCVBUFF_LEN);
    // While echoing only the checkpoint's address is heard; its answering port is adopted later.
    dispatcher->AcceptOnlyFrom(primary.GetAddress());
    dispatcher->SetMessageTimeout(EchoTimeoutMs);
    Listen(*dispatcher);
    RetireDispatcher(0);
    if (!AdoptDispatcher(dispatcher)) {
        return;
    }
    for (uint16_t port : ports) {
        CheckPointMessage echo;
        echo.messageType = static_cast<int>(CheckPointMessageType::Echo);
        // The port travels in the message itself, so EchoDone can tell from message.value which
        // one answered.
        echo.value = port;
        dispatcher->SendTo(echo, IPEndPoint(primary.GetAddress(), port), sessionToken_, echoCallback_.get(), 0);
    }
}

// Runs for each echo's outcome. The first acknowledgement picks the port and starts
// authentication; failures are counted, and the opening fails when the count reaches the number of
// ports.
void ConnectionManager::EchoDone(CheckPointMessage& message, bool acknowledged) {
    if (disposed_) {
        return;
    }
    if (acknowledged) {
        IPEndPoint adopted;
        {
            std::lock_guard<std::mutex> lock(checkpointMutex_);
            // Test and assignment share one lock, so a single echo wins and later acknowledgements
            // return here. This relies on PrepareForSession having reset the checkpoint to ANY.
            if (!(currentCheckpoint_ == IPEndPoint::ANY)) {
                return;
            }
            currentCheckpoint_ = IPEndPoint(primaryCheckpoint_.GetAddress(), static_cast<uint16_t>(message.value));
            adopted = currentCheckpoint_;
        }
        localPeer.checkPointEndPoint = adopted;
        WriteLogEntry("Supernode response ok");
        auto dispatcher = CurrentDispatcher();
        if (auto* udp = dynamic_cast<UDPCPMessageDispatcher*>(dispatcher.get())) {
            // From here on the dispatcher listens to the chosen port alone rather than to the
            // whole address, and messages get 15 seconds instead of the 10 allowed for an echo.
            udp->AcceptOnlyFrom(adopted);
            udp->SetMessageTimeout(SessionMessageTimeoutMs);
        }
        doAuth();
        return;
    }
    bool allFailed = false;
    {
        std::lock_guard<std::mutex> lock(sessionMutex_);
        // With three ports the third failure makes the count 3 and reports the loss; a further one
        // stops here, so the failure is not reported twice.
        if (echoFailures_ >= static_cast<int>(udpPorts_.size())) {
            return;
        }
        allFailed = ++echoFailures_ == static_cast<int>(udpPorts_.size());
    }
    // Once a port has been adopted, the echoes that fail on the other ports must not end the
    // opening.
    if (allFailed && CurrentCheckpoint() == IPEndPoint::ANY) {
        WriteLogEntry("No response form checkpoint");
        SetStatus(ConnectionManagerStatus::Down);
        FailOpen(SessionFailReason::SERVER_UNREACHABLE);
    }
}

// Refreshes what localPeer says about this host and sends the authentication request without
// waiting for the answer, which arrives in HandleAuthenticateResponse. Besides a first opening it
// serves TCP recoveries, redirects and restarts over UDP.
void ConnectionManager::doAuth() {
    SetStatus(ConnectionManagerStatus::Connecting);
    const IPEndPoint current = CurrentCheckpoint();
    WriteLogEntry("Starting auth: CP: " + current.ToString());
    IP4Address local;
    {
        std::lock_guard<std::mutex> lock(checkpointMutex_);
        local = localAddress_;
    }
    localPeer.hostName = DnsHelper::GetHostName();
    localPeer.localEndPoint = IPEndPoint(local, 0);
    localPeer.canAcceptTcp = NetworkHelper::getInterfaceCanTcpAccept(local);
    localPeer.checkPointEndPoint = current;
    localPeer.extraValue = 0;
    localPeer.natType = Peer::UnknownNatType;

    CheckPointMessage request;
    request.messageType = static_cast<int>(CheckPointMessageType::AuthenticateRequest);
    {
        std::lock_guard<std::mutex> lock(sessionMutex_);
        request.accessToken1 = token1_;
        request.accessToken2 = token2_;
        // The password proof is computed over this request's transaction id, so the id must not
        // change afterwards. It is stored as pending before the send, because the reply may arrive
        // on another thread before SendRequest returns.
        request.text = session::PasswordProof(password_, token1_, token2_, request.transactionId);
        pendingAuth_ = request.transactionId;
    }
    request.peer = localPeer;
    request.peerId = localPeer.id;
    bool sent = false;
    // A send that throws and one that returns false are treated alike: both end the opening with
    // CLIENT_ERROR.
    try {
        sent = SendRequest(request);
    } catch (const std::exception&) {
        sent = false;
    }
    if (!sent) {
        FailOpen(SessionFailReason::CLIENT_ERROR);
        WriteLogEntry("Check point auth failure due client error.");
    }
}

// Ends an opening. A value below 1 is a refusal, with -5 meaning an unsupported API version and
// the message data holding an optional text for the log; a value of 1 or more opens the session.
void ConnectionManager::HandleAuthenticateResponse(CheckPointMessage& message, const IPEndPoint& from) {
    auto dispatcher = CurrentDispatcher();
    auto* udp = dynamic_cast<UDPCPMessageDispatcher*>(dispatcher.get());
    if (udp != nullptr) {
        // The port is settled by now, so echoes still queued for the others need not be sent
        // again.
        udp->ClearMessageTypeFromSendQueue(CheckPointMessageType::Echo);
    }
    if (message.value < 1) {
        SetStatus(ConnectionManagerStatus::Down);
        const SessionFailReason reason =
            message.value == -5 ? SessionFailReason::API_VERSION_UNSUPPORTED : SessionFailReason::AUTHENTFICATION_FAILURE;
        FailOpen(reason);
        if (message.DataLenght() > 0) {
            WriteLogEntry(std::string(reinterpret_cast<const char*>(message.Data()),
                                      static_cast<size_t>(message.DataLenght())));
        }
        WriteLogEntry("Session open failed, " + SessionFailReasonName(reason));
        RetireDispatcher(60);
        // With no checkpoint set, the next opening goes through PrepareForSession again instead of
        // reusing this address.
        SetCurrentCheckpoint(IPEndPoint::ANY);
        return;
    }
    {
        std::lock_guard<std::mutex> lock(sessionMutex_);
        // Accepts only the reply to the latest request; an answer to an earlier doAuth is dropped.
        // Clearing the id afterwards makes a repeated copy of the accepted reply fail the same
        // test.
        if (!(message.transactionId == pendingAuth_)) {
            return;
        }
        pendingAuth_ = Guid::Empty;
    }
    // Saved first because the next line replaces the whole peer with the server's copy. The local
    // mapping ability and the checkpoint have to be written back for the same reason.
    const IP4Address publicBefore = localPeer.publicEndPoint.GetAddress();
    localPeer = message.peer;
    localPeer.portMappingAvailable = _CanUseUPNP || _CanUseNATPNP;
    localPeer.checkPointEndPoint = from;
    SetCurrentCheckpoint(from);
    std::pair<std::string, int32_t> index;
    bool haveIndex = false;
    {
        std::lock_guard<std::mutex> lock(sessionMutex_);
        indexServers_ = message.indexServers;
        stunServers_ = message.stunServers;
        if (!indexServers_.empty()) {
            // With several index servers one is picked at random; three of them give an offset of
            // 0 to 2. A single server is taken without drawing a number.
            auto it = indexServers_.begin();
            if (indexServers_.size() > 1) {
                std::random_device random;
                std::advance(it, static_cast<long>(random() % indexServers_.size()));
            }
            index = *it;
            haveIndex = true;
        }
    }
    // The flags are set before the wake-up, so the woken thread finds its work. STUN is queued
    // after every accepted authentication, port control only when the public address differs from
    // the one known before.
    stunPending_ = true;
    if (!(localPeer.publicEndPoint.GetAddress() == publicBefore)) {
        portControlPending_ = true;
    }
    auxWakes_.Now();
    sessionToken_ = message.header;
    if (haveIndex) {
        const IPEndPoint server(index.first.c_str());
        // The index manager is created on the first session and afterwards pointed at the new
        // server, so the object itself outlasts a reconnect.
        if (!indexManager_) {
            indexManager_ = std::make_unique<VNManager>(&localPeer, server, index.second);
        } else {
            indexManager_->SetObjects(&localPeer, server, index.second);
        }
    }
    // Only UDP sessions get a keep-alive message; HandleNotFound also reads its absence as a sign
    // of a session without keep-alives.
    if (udp != nullptr) {
        PrepareKeepAlive();
    }
    // The status changes before the event and the delegate run, so a handler can use the session
    // at once.
    SetStatus(ConnectionManagerStatus::Connected);
    onSessionOpened.Raise(this);
    OpenDelegate* whenDone = nullptr;
    {
        std::lock_guard<std::mutex> lock(sessionMutex_);
        std::swap(whenDone, whenOpened_);
    }
    if (whenDone != nullptr) {
        (*whenDone)(this, true, SessionFailReason::NONE);
    }
    WriteLogEntry("Session open success!");
}

// Builds the one message that KeepAlive copies for its sends. Its transaction id is kept for
// recognising replies that concern a keep-alive.
void ConnectionManager::PrepareKeepAlive() {
    auto keepAlive = std::make_unique<CheckPointMessage>();
    keepAlive->messageType = static_cast<int>(CheckPointMessageType::KeepAlive);
    keepAlive->peerId = localPeer.id;
    {
        std::lock_guard<std::mutex> lock(sessionMutex_);
        keepAlive_ = std::move(keepAlive);
    }
    auxWakes_.Now();
}

void ConnectionManager::KeepAliveSoon() {
    // Set before the wake-up, so that the woken thread sees the request and skips the idle test.
    keepAliveNow_ = true;
    auxWakes_.Now();
}

// Books the next look at the idle time. Nothing is booked while connecting, without a keep-alive
// message or over TCP.
void ConnectionManager::ScheduleKeepAlive() {
    if (status_ == ConnectionManagerStatus::Connecting) {
        return;
    }
    {
        std::lock_guard<std::mutex> lock(sessionMutex_);
        if (!keepAlive_) {
            return;
        }
    }
    if (dynamic_cast<UDPCPMessageDispatcher*>(CurrentDispatcher().get()) != nullptr) {
        // Due already (the last keep-alive still waits in the send queue): looked at again soon.
        const uint64_t due = lastUdpSend_.load() + KeepAliveIdleMs + 1;
        // If the message was due at 5000 and the clock shows 5200, the wake-up is set to 5300.
        // Without this lower bound a due time in the past would wake the thread again at once.
        auxWakes_.At(std::max(due, MonotonicMilisec() + KeepAliveRetryMs));
    }
}

// Sends a keep-alive when the UDP path has been idle for long enough or KeepAliveSoon asked for
// one. It works on a copy, so the session lock is not held during the send.
void ConnectionManager::KeepAlive() {
    auto dispatcher = CurrentDispatcher();
    auto* udp = dynamic_cast<UDPCPMessageDispatcher*>(dispatcher.get());
    if (udp == nullptr) {
        return;
    }
    CheckPointMessage message;
    {
        std::lock_guard<std::mutex> lock(sessionMutex_);
        if (!keepAlive_) {
            return;
        }
        message = *keepAlive_;
    }
    // Reading the request also clears it, so one KeepAliveSoon does not force a whole series of
    // sends.
    const bool now = keepAliveNow_.exchange(false);
    if (!now && MonotonicMilisec() <= lastUdpSend_.load() + KeepAliveIdleMs) {
        return;
    }
    // An earlier keep-alive is still waiting in the queue; its outcome will tell enough, and a
    // second copy would add nothing.
    if (udp->TransactionIsInSendQueue(message.transactionId)) {
        return;
    }
    message.ReUse();
    // The acknowledgement is the point of the message: CheckPointAudit judges the session by
    // whether it comes.
    message.noAck = false;
    lastUdpSend_ = MonotonicMilisec();
    udp->SendTo(message, CurrentCheckpoint(), sessionToken_, auditCallback_.get(), 0);
}

// Hears whether a keep-alive was acknowledged. A failure closes the session, or with automatic
// re-authentication only sets it to Down. The keep-alive message stays in place then, so sending
// goes on, and the first acknowledgement received while Down starts a new authentication.
void ConnectionManager::CheckPointAudit(CheckPointMessage&, bool acknowledged) {
    if (disposed_) {
        return;
    }
    if (acknowledged) {
        if (autoReauth_ && status_ == ConnectionManagerStatus::Down) {
            StartAuth(0);
        }
        return;
    }
    if (!autoReauth_) {
        CloseSession();
    } else if (status_ == ConnectionManagerStatus::Connected) {
        onSessionDown.Raise(this);
        SetStatus(ConnectionManagerStatus::Down);
    }
}

void ConnectionManager::HandleNotFound(CheckPointMessage& message) {
    // Pending tunnel connects get the first look, because a message that belongs to one of them
    // says nothing about the session.
    if (HandleConnectNotFound(message)) {
        return;
    }
    bool noKeepAlive = false;
    bool isAuth = false;
    bool isKeepAlive = false;
    {
        std::lock_guard<std::mutex> lock(sessionMutex_);
        noKeepAlive = !keepAlive_;
        isAuth = message.transactionId == pendingAuth_;
        isKeepAlive = keepAlive_ && keepAlive_->transactionId == message.transactionId;
    }
    // The server no longer knows the transaction of our keep-alive, so the session has to be
    // authenticated anew.
    if (isKeepAlive) {
        StartAuth(0);
        return;
    }
    auto dispatcher = CurrentDispatcher();
    const bool udp = dispatcher && dispatcher->getTypeOfDispatcher() == DispatcherType::UDP;
    // Without a keep-alive message, as in a TCP session, a NotFound that no connect claimed ends
    // the session. A UDP session that has one ends here only if the message answers the pending
    // authentication.
    if ((noKeepAlive || (udp && isAuth)) && status_ == ConnectionManagerStatus::Connected) {
        onSessionDown.Raise(this);
        SetStatus(ConnectionManagerStatus::Down);
        StartAuth(0);
    }
}

// The server announces that it is leaving. With an end point in the message the session moves
// there, carrying the token supplied; without one it goes Down and either closes or waits for the
// server to return.
void ConnectionManager::HandleCheckPointDown(CheckPointMessage& message) {
    if (message.endPoint == IPEndPoint::ANY) {
        onSessionDown.Raise(this);
        SetStatus(ConnectionManagerStatus::Down);
        if (!autoReauth_) {
            CloseSession();
        } else {
            auto dispatcher = CurrentDispatcher();
            if (auto* tcp = dynamic_cast<TCPCPMessageDispatcher*>(dispatcher.get())) {
                // The connection is expected to break soon. The flag makes the handler of that
                // loss choose the long delay instead of trying again after 50 ms.
                tcp->SetSlowRecovery(true);
                serverGoingDown_ = true;
            }
        }
        WriteLogEntry("Checkpoint server has gone offline and there is no silent redirection to other checkpoint");
        return;
    }
    onSessionDown.Raise(this);
    SetStatus(ConnectionManagerStatus::Down);
    // The order counts: StartAuth refuses to run while Connecting, and RestartAuth reads the
    // checkpoint, so both the status and the new address must be set before it is called.
    SetCurrentCheckpoint(message.endPoint);
    WriteLogEntry("Checkpoint server has gone offline instructiong redirection to checkpoint:" +
                  message.endPoint.ToString());
    StartAuth(message.sessionToken);
}

// Asks the TCP dispatcher to reconnect later with the session's present token; a delay below 1 ms
// is raised to 1. The result arrives in the recovered or recovery-failed handler. Does nothing
// over UDP.
void ConnectionManager::ScheduleTcpRecovery(int delayMs) {
    auto dispatcher = CurrentDispatcher();
    if (auto* tcp = dynamic_cast<TCPCPMessageDispatcher*>(dispatcher.get())) {
        tcp->Recover(CurrentCheckpoint(), sessionToken_, std::max(delayMs, 1));
    }
}

// Sorts incoming messages by session state. Before the session is up only authentication replies,
// redirects and NotFound count, and the rest are dropped; once connected, the tunnel, peer and
// server messages are handed on.
void ConnectionManager::Dispatcher_onReceiveMessage(DispatcherBase* dispatcher, CheckPointMessage& message,
                                                    IPEndPoint from) {
    if (disposed_ || !IsCurrent(dispatcher)) {
        return;
    }
    const auto type = static_cast<CheckPointMessageType>(message.messageType);
    const bool connected = status_ == ConnectionManagerStatus::Connected;
    if (!connected) {
        bool keepAliveTransaction = false;
        {
            std::lock_guard<std::mutex> lock(sessionMutex_);
            keepAliveTransaction = keepAlive_ && keepAlive_->transactionId == message.transactionId;
        }
        // An answer to our keep-alive while Down shows that the checkpoint can be reached again,
        // so authentication starts without waiting for anything else.
        if (status_ == ConnectionManagerStatus::Down && keepAliveTransaction) {
            StartAuth(0);
            return;
        }
        switch (type) {
        case CheckPointMessageType::AuthenticateResponse:
            HandleAuthenticateResponse(message, from);
            break;
        case CheckPointMessageType::RedirectCheckPoint:
            WriteLogEntry("CheckPoint redirection instruction Received");
            SetCurrentCheckpoint(message.endPoint);
            // A redirect arrives while we are still connecting; it must not be dropped for that.
            if (!disposed_ && !closing_) {
                // StartAuth would return at once in the Connecting state. RestartAuth has no
                // guards of its own, which is why disposal and closing are tested just above.
                RestartAuth(message.sessionToken);
            }
            break;
        case CheckPointMessageType::NotFound:
            HandleNotFound(message);
            break;
        default:
            break;
        }
        return;
    }
    WriteLogEntry(std::string("Message received from CheckPoint:") +
                  CheckPointMessage::CheckPointMessageTypeName(message.messageType) +
                  ", transaction:" + message.transactionId.ToString() + ", message id:" + message.messageId.ToString());
    switch (type) {
    case CheckPointMessageType::QueryPeersResponse:
        HandleQueryResponse(message);
        break;
    case CheckPointMessageType::PeerConnectResponse:
        HandleConnectResponse(message);
        break;
    case CheckPointMessageType::PeerAcceptRequest:
        HandleAcceptRequest(message);
        break;
    case CheckPointMessageType::PeerStateChanged:
        if (!message.peers.empty()) {
            onPeerStateChanged.Raise(&message.peers.front(), message.peers.front().extraValue);
        }
        WriteLogEntry("Message about peers state change has been received");
        break;
    case CheckPointMessageType::NotFound:
        HandleNotFound(message);
        break;
    case CheckPointMessageType::InstantMessage:
        HandleInstantMessage(message);
        break;
    case CheckPointMessageType::CheckPointDown:
        HandleCheckPointDown(message);
        break;
    default:
        break;
    }
}

void ConnectionManager::Dispatcher_onDispatcherSocketError(DispatcherBase* dispatcher) {
    // A UDP socket error is not taken as the end of the session; an early keep-alive finds out
    // whether the checkpoint still answers. TCP losses have their own event.
    if (dispatcher != nullptr && dispatcher->getTypeOfDispatcher() == DispatcherType::UDP) {
        KeepAliveSoon();
    }
}

void ConnectionManager::Dispatcher_onTcpDispatcherRecovered(DispatcherBase* dispatcher) {
    if (disposed_ || !IsCurrent(dispatcher)) {
        return;
    }
    // The cast holds because Listen attaches this handler to TCP dispatchers only. RestartAuth may
    // have zeroed the session token, so the dispatcher's token is taken over before
    // authenticating.
    sessionToken_ = static_cast<TCPCPMessageDispatcher*>(dispatcher)->SessionToken();
    WriteLogEntry("TCP dispatcher recoved");
    doAuth();
}

// Each failed recovery books the next one after the long delay, so the attempts go on until one
// succeeds, the session is closing or automatic re-authentication is off.
void ConnectionManager::Dispatcher_onTcpDispatcherRecoveryFailed(DispatcherBase* dispatcher) {
    if (disposed_ || !IsCurrent(dispatcher)) {
        return;
    }
    SetStatus(ConnectionManagerStatus::Down);
    WriteLogEntry("TCP dispatcher recovery failed");
    if (autoReauth_ && !closing_) {
        ScheduleTcpRecovery(TCP_DISPATCHER_RECOVER_DELAY);
    }
}

void ConnectionManager::Dispatcher_onTcpDispatcherConnectionLost(DispatcherBase* dispatcher) {
    if (disposed_ || !IsCurrent(dispatcher)) {
        return;
    }
    WriteLogEntry("TCP dispatcher connection lost");
    // The down event is raised only if the session was up; a loss during an opening goes straight
    // to the recovery below.
    if (status_ == ConnectionManagerStatus::Connected) {
        onSessionDown.Raise(this);
        SetStatus(ConnectionManagerStatus::Down);
    }
    if (autoReauth_ && !closing_) {
        // Reading the flag clears it, so the long delay applies to the one loss the server
        // announced; later losses are retried after 50 ms.
        ScheduleTcpRecovery(serverGoingDown_.exchange(false) ? TCP_DISPATCHER_RECOVER_DELAY : RecoverAfterLossMs);
    }
}

} // namespace nodaralib
