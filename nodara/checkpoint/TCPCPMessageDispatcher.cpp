/*
 * Keeps a framed message connection running with one Worker thread, while Send and Recover may use
 * the same connection from other threads. Received bytes pass from ReadAvailable through the frame
 * reader to Deliver, which parses each frame and raises onReceiveMessage. A loss sets lost_, which
 * stops reading and the timed checks until a successful Recover swaps in a new socket and clears
 * it. The socket's generation tells the Worker that a new stream has begun, and the shared send
 * and receive times decide when it next has to act.
 */
#include "nodara/checkpoint/TCPCPMessageDispatcher.h"

#include "nodara/base/Logger.h"
#include "nodara/base/TimeFunctions.h"
#include "nodara/base/WakeQueue.h"
#include "nodara/base/config.h"
#include "nodara/base/nodara_exception.h"
#include "nodara/checkpoint/TimedConnect.h"
#include "nodara/net/NetworkHelper.h"
#include "nodara/net/UTIL.h"

#include "platform/bytes/LittleEndian.h"

#include <algorithm>
#include <array>
#include <optional>
#include <cerrno>
#include <poll.h>
#include <sys/socket.h>
#include <thread>

namespace nodaralib {

namespace {

// Length of one poll while a recovery waits for its answer; it bounds how late that loop notices
// disposed_.
constexpr int kWaitMs = 100;
// The longest idle wait of the Worker: the keep-alive, the idle limit and a scheduled recovery
// wake it on time, data and disposal at once.
constexpr int kIdleWaitMs = 1000;
// Pause after a socket error, so that an error that persists does not spin the Worker.
constexpr int kLostPauseMs = 100;
constexpr int kAnswerSettleMs = 50;
constexpr size_t kReadChunk = 4096;
constexpr std::array<uint8_t, 4> kKeepAlive = {0, 0, 0, 0};

const char* const kRecoverFailed = "Recover dispatcher operation failed - ";

uint64_t Now() {
    return UTIL::GetMonotonicMilisec();
}

IPEndPoint PeerName(SOCKET socket) {
    sockaddr_in peer{};
    socklen_t length = sizeof(peer);
    if (::getpeername(socket, reinterpret_cast<sockaddr*>(&peer), &length) != 0 || peer.sin_family != AF_INET) {
        // Reached when the peer cannot be read or is not IPv4; the connection itself is still
        // used.
        return IPEndPoint::ANY;
    }
    return IPEndPoint(peer);
}

} // namespace

TCPCPMessageDispatcher::TCPCPMessageDispatcher(SOCKET connectedSocket, int sessionToken)
    : sessionToken_(sessionToken) {
    messageTimeoutMs_ = DefaultMessageTimeoutMs;
    remote_ = PeerName(connectedSocket);
    bindPoint_ = NetworkHelper::getSocketBindingPoint(connectedSocket);
    // The first Replace moves the generation from 0 to 1 while readerGeneration_ is still 0, so
    // the Worker's first reading turn starts a fresh frame reader. Socket, end points and times
    // are all set before the thread starts, since the Worker uses them without further checks.
    socket_.Replace(connectedSocket);
    lastRecoverTime_ = Now();
    running_ = true;
    worker_.Start(&TCPCPMessageDispatcher::WorkerMain, this);
}

TCPCPMessageDispatcher::~TCPCPMessageDispatcher() {
    disposed_ = true;
    running_ = false;
    // A recovery the Worker runs looks at the flags at least every 100 ms.
    socket_.Wake();
    // The Worker must have ended before the socket closes and the members are destroyed, because
    // its loop uses them up to its last turn. The flags are set before the Wake, so a Worker that
    // wakes sees them and leaves.
    worker_.Join();
    socket_.Close();
}

IPEndPoint TCPCPMessageDispatcher::getBindPoint() const {
    std::lock_guard<std::mutex> lock(endPoints_);
    return bindPoint_;
}

IPEndPoint TCPCPMessageDispatcher::RemoteEndPoint() const {
    std::lock_guard<std::mutex> lock(endPoints_);
    return remote_;
}

void TCPCPMessageDispatcher::CloseSocket() {
    socket_.Close();
}

ssize_t TCPCPMessageDispatcher::SendRaw(const uint8_t* data, size_t length, int* errorCode) {
    *errorCode = 0;
    // Without waiting: the messages are small, and a connection whose buffer is full is as good
    // as lost. A wait here would also hold up the Worker's reads.
    const auto sent = socket_.Use(socket_.Current(), [&](SOCKET fd) {
        const ssize_t n = ::send(fd, data, length, MSG_NOSIGNAL | MSG_DONTWAIT);
        *errorCode = n < 0 ? errno : 0;
        return n;
    });
    if (!sent) {
        *errorCode = EBADF;
        return -1;
    }
    return *sent;
}

bool TCPCPMessageDispatcher::Send(CheckPointMessage& message, DispatcherCallback* callback) {
    if (disposed_) {
        return false;
    }
    int length = 0;
    std::unique_ptr<uint8_t[]> bytes;
    int error = 0;
    bool sent = false;
    try {
        bytes = message.new_GetBytesWithLengthPrefix(&length);
        // A short write counts as a failure too: the rest of the message would be missing, and the
        // server would take the next length word for part of this body.
        sent = SendRaw(bytes.get(), static_cast<size_t>(length), &error) == length;
    } catch (const nodara_exception& e) {
        WriteLogEntry(std::string("Message could not be written: ") + e.what());
    }
    // Runs on failure as well, including when the message could not be turned into bytes, so each
    // call that gets past the disposed check reports exactly one result.
    if (callback != nullptr) {
        (*callback)(message, sent);
    }
    if (!sent) {
        WriteLogEntry(std::string(CheckPointMessage::CheckPointMessageTypeName(message.messageType)) +
                      " message, transaction UID:" + message.transactionId.ToString() +
                      " sending failed, sock err:" + std::to_string(error));
        // Set before the event is raised, because a handler may call Recover at once; setting it
        // afterwards would undo the false that a successful recovery stores.
        lost_ = true;
        onTcpDispatcherConnectionLost.Raise(this);
        WriteLogEntry("TCPCPMessageDispatcher::Send - Connection dropped");
    }
    lastSendTime_ = Now();
    return sent;
}

void TCPCPMessageDispatcher::WorkerMain(void* self) {
    static_cast<TCPCPMessageDispatcher*>(self)->WorkerLoop();
}

void TCPCPMessageDispatcher::WorkerLoop() {
    lastReceiveTime_ = Now();
    lastSendTime_ = Now();
    while (!disposed_ && running_) {
        workerTurns_.fetch_add(1);
        ConnectionCheck();
        RunScheduledRecovery();
        // Computed after both steps above, since a keep-alive just sent or a recovery just run
        // moves the deadline.
        const int waitMs = WaitMsUntil(NextDeadline(), kIdleWaitMs);
        detail::DispatcherSocket::Hold hold(socket_);
        const detail::DispatcherSocket::Snapshot snapshot = hold.snapshot();
        short events = 0;
        int error = 0;
        if (lost_ || snapshot.fd == INVALID_SOCKET) {
            // Let go before the wait, as a hold kept here would make a Replace on another thread
            // wait for this one to wake up.
            hold.Release();
            // Nothing to read until a recovery brings a connection (it wakes us), or a scheduled
            // one is due.
            socket_.Wait(detail::DispatcherSocket::Snapshot{}, 0, waitMs, &events, &error);
            continue;
        }
        if (snapshot.generation != readerGeneration_) {
            // A new connection starts a new stream.
            reader_ = TcpFrameReader();
            readerGeneration_ = snapshot.generation;
        }
        const int r = socket_.Wait(snapshot, POLLIN, waitMs, &events, &error);
        // An error on a socket that another thread has meanwhile replaced is expected and passed
        // over; the next turn takes the new snapshot.
        if (r < 0 && socket_.IsCurrent(snapshot)) {
            hold.Release();
            onDispatcherSocketError.Raise(this);
            SleepMs(kLostPauseMs);
        } else if (r > 0) {
            ReadAvailable(snapshot);
        }
        hold.Release();
    }
    running_ = false;
    Logger::WriteLogEntry(ObjectClassName(), "Dispatcher::Worker - exit");
}

uint64_t TCPCPMessageDispatcher::NextDeadline() {
    uint64_t next = 0;
    const auto earliest = [&next](uint64_t t) { next = next == 0 ? t : std::min(next, t); };
    {
        std::lock_guard<std::mutex> lock(schedule_);
        if (scheduledTime_ != 0) {
            earliest(scheduledTime_);
        }
    }
    // These two limits count only while ConnectionCheck would act on them. During a recovery or
    // after a loss they may lie in the past, and including them would turn the idle wait into a
    // busy loop.
    if (!config::CLIENT_DEBUG && !recovering_ && !lost_) {
        // ConnectionCheck acts once now is past these.
        earliest(lastReceiveTime_ + ReceiveIdleLimitMs + 1);
        // The extra 1 matches the strict comparison in ConnectionCheck. With a last send at 10000
        // the check first acts at 15501; waking at 15500 would find nothing to do.
        earliest(lastSendTime_ + KeepAliveAfterMs + 1);
    }
    return next;
}

void TCPCPMessageDispatcher::MarkLost(const std::string& logText) {
    lost_ = true;
    onTcpDispatcherConnectionLost.Raise(this);
    WriteLogEntry(logText);
}

void TCPCPMessageDispatcher::ConnectionCheck() {
    if (config::CLIENT_DEBUG || recovering_ || lost_) {
        return;
    }
    const uint64_t now = Now();
    // The idle limit comes first, so no keep-alive is sent on a connection just declared lost.
    if (now > lastReceiveTime_ + ReceiveIdleLimitMs) {
        MarkLost("TCPCPMessageDispatcher::ConnectionCheck Connection dropped, over receive IDLE timout");
        return;
    }
    if (now > lastSendTime_ + KeepAliveAfterMs) {
        int error = 0;
        const ssize_t sent = SendRaw(kKeepAlive.data(), kKeepAlive.size(), &error);
        lastSendTime_ = now;
        // Part of a keep-alive is as bad as none: the server would complete the length word with
        // the first bytes of the next message.
        if (sent < static_cast<ssize_t>(kKeepAlive.size())) {
            MarkLost("TCPCPMessageDispatcher::ConnectionCheck Connection dropped, unable to send keep-alive");
        }
    }
}

void TCPCPMessageDispatcher::RunScheduledRecovery() {
    IPEndPoint endPoint;
    int token = 0;
    {
        std::lock_guard<std::mutex> lock(schedule_);
        if (scheduledTime_ == 0 || Now() < scheduledTime_) {
            return;
        }
        endPoint = scheduledEndPoint_;
        token = scheduledToken_;
    }
    // Called after the lock is released, since Recover takes schedule_ itself to clear the entry
    // and the mutex is not recursive.
    Recover(endPoint, token, 0);
}

void TCPCPMessageDispatcher::ReadAvailable(const detail::DispatcherSocket::Snapshot& snapshot) {
    uint8_t chunk[kReadChunk];
    int error = 0;
    // Reads at most one chunk per turn; bytes left in the socket make the next poll return at
    // once. An empty result means the socket was replaced after the wait, so its data no longer
    // matters.
    const auto received = socket_.Use(snapshot, [&](SOCKET fd) {
        const ssize_t n = ::recv(fd, chunk, sizeof(chunk), MSG_DONTWAIT);
        error = errno;
        return n;
    });
    if (!received) {
        return;
    }
    if (*received < 0 && (error == EAGAIN || error == EWOULDBLOCK || error == EINTR)) {
        return;
    }
    // Any bytes reset the idle limit, also a keep-alive or part of a frame.
    lastReceiveTime_ = Now();
    if (*received <= 0) {
        MarkLost(reader_.InsideFrame()
                     ? "Connection dropped, data reception interrupted by connection closing"
                     : "Connection dropped, connection closed");
        return;
    }
    size_t offset = 0;
    const size_t length = static_cast<size_t>(*received);
    // One chunk may hold several frames, or the end of one and the start of the next. Feed stops
    // after each frame or keep-alive and reports what it used, so a frame is delivered before the
    // following Feed can overwrite the buffer.
    while (offset < length) {
        size_t used = 0;
        const TcpFrameReader::Status status = reader_.Feed(chunk + offset, length - offset, &used);
        offset += used;
        switch (status) {
        case TcpFrameReader::Status::Frame:
            Deliver(reader_.Frame());
            break;
        case TcpFrameReader::Status::KeepAlive:
            break;
        case TcpFrameReader::Status::TooLong:
            MarkLost("Connection dropped, announced message length " + std::to_string(reader_.AnnouncedLength()) +
                     " exceeds " + std::to_string(TcpFrameReader::MaxFrameLength));
            return;
        case TcpFrameReader::Status::NeedMore:
            return;
        }
    }
}

void TCPCPMessageDispatcher::Deliver(std::span<const uint8_t> frame) {
    CheckPointMessage message;
    try {
        message.Parse(frame.data(), 0, static_cast<int>(frame.size()));
    } catch (const std::exception& e) {
        WriteLogEntry(std::string("Unreadable message dropped: ") + e.what());
        // Only this message is lost. Its length was already consumed, so the stream stays in step
        // and the next frame can be read.
        return;
    }
    onReceiveMessage.Raise(this, message, RemoteEndPoint());
}

bool TCPCPMessageDispatcher::Recover(const IPEndPoint& checkPoint, int token, int delayMs) {
    if (recovering_) {
        return false;
    }
    if (delayMs > 0) {
        {
            std::lock_guard<std::mutex> lock(schedule_);
            // There is one schedule slot: a later delayed request replaces an earlier one, and a
            // recovery that starts clears it.
            scheduledTime_ = Now() + static_cast<uint64_t>(delayMs);
            scheduledToken_ = token;
            scheduledEndPoint_ = checkPoint;
        }
        socket_.Wake();
        return false;
    }
    // The exchange settles the race that the plain check at the top leaves open: of two callers
    // arriving together, one goes on and the other gets false.
    if (recovering_.exchange(true)) {
        return false;
    }
    {
        std::lock_guard<std::mutex> lock(schedule_);
        scheduledTime_ = 0;
    }
    // Closed before the new connection is tried, so a Send during the recovery fails with EBADF
    // instead of writing to the old connection.
    socket_.Close();
    {
        std::lock_guard<std::mutex> lock(endPoints_);
        remote_ = checkPoint;
    }
    lastRecoverTime_ = Now();

    SOCKET connected = INVALID_SOCKET;
    const std::optional<std::string> failure = RunRecovery(checkPoint, token, &connected);
    if (failure) {
        if (!failure->empty()) {
            WriteLogEntry(*failure);
        }
        // Cleared before the event, so that a handler can schedule or start the next attempt from
        // inside it.
        recovering_ = false;
        socket_.Wake();
        onTcpDispatcherRecoveryFailed.Raise(this);
        // This socket was never handed to socket_, so nothing else would close it.
        if (connected != INVALID_SOCKET) {
            Uninetwork::SocketClose(connected);
        }
        return false;
    }
    WriteLogEntry("Recover dispatcher operation succesided!");
    socket_.Replace(connected);
    // The times are renewed before the flags are cleared. In the other order the Worker could
    // compare with the times of the old connection and report a loss at once.
    lastReceiveTime_ = Now();
    lastSendTime_ = Now();
    lost_ = false;
    recovering_ = false;
    // The Worker may have looked between the new socket and the flags.
    socket_.Wake();
    onTcpDispatcherRecovered.Raise(this);
    return true;
}

std::optional<std::string> TCPCPMessageDispatcher::RunRecovery(const IPEndPoint& checkPoint, int token, SOCKET* connected) {
    const SOCKET s = Uninetwork::createTCPSocket();
    *connected = s;
    sockaddr_in any{};
    IP4Address::ANY.As_sockaddr_in(&any, 0);
    if (s == INVALID_SOCKET || !Uninetwork::bindSocket(s, any)) {
        return std::string(kRecoverFailed) + "unable to find active network adapter! ";
    }
    if (!detail::ConnectWithin(s, checkPoint, config::TCP_SYNCH_READ_TIMEOUT, &disposed_)) {
        return std::string(kRecoverFailed) + "connection could not be made! ";
    }
    Uninetwork::setSocketReceiveTimeout(s, config::TCP_SYNCH_READ_TIMEOUT);
    {
        SOCKET bound = s;
        std::lock_guard<std::mutex> lock(endPoints_);
        bindPoint_ = NetworkHelper::getSocketBindingPoint(bound);
    }
    uint8_t word[4];
    // A token of 0 means that there is no session to resume. Otherwise the token goes out in
    // little-endian order: 258 becomes the bytes 02 01 00 00.
    plat::StoreU32(word, token != 0 ? static_cast<uint32_t>(token) : NewSessionWord);
    if (!detail::SendAll(s, word, sizeof(word))) {
        return std::string(kRecoverFailed) + "data transfer could not be made! ";
    }
    const uint64_t deadline = Now() + static_cast<uint64_t>(messageTimeoutMs_.load());
    while (Now() <= deadline && !disposed_) {
        pollfd p{s, POLLIN, 0};
        const int r = ::poll(&p, 1, kWaitMs);
        if (r < 0 && errno != EINTR) {
            return std::string(kRecoverFailed) + "connection interruption during session re-establishment.";
        }
        if (r <= 0) {
            continue;
        }
        uint8_t answer[4];
        if (!detail::ReceiveExactly(s, answer, sizeof(answer))) {
            return std::string(kRecoverFailed) + "connection lost during session re-establishment.";
        }
        SleepMs(kAnswerSettleMs);
        const int32_t newToken = static_cast<int32_t>(plat::LoadU32(answer));
        // The answer is exactly four bytes, so anything that follows within the settle time makes
        // it invalid, even with a token that is not 0.
        if (NetworkHelper::dataAvailable(s) > 0) {
            return std::string(kRecoverFailed) +
                   (newToken == 0 ? "supernode not ready" : "supernode invalid response");
        }
        if (newToken == 0) {
            return std::string(kRecoverFailed) + "supernode not ready";
        }
        // Stored only on success; after a failed attempt the previous token is still there to
        // resume with.
        sessionToken_ = newToken;
        return std::nullopt;
    }
    // Out of time: a failure without a text of its own.
    return std::string();
}

} // namespace nodaralib
