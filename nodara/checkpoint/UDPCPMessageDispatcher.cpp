/*
 * Carries messages over one UDP socket and tracks them in a send queue until their outcome is
 * known. SendTo queues an entry and wakes the Sender thread, which sleeps until the queue names a
 * due time and then runs a cycle that transmits and collects outcomes. The Receiver thread drains
 * datagrams: an acknowledgement takes its entry out of the queue, while another message is
 * answered through that same queue and then raised as an event. The threads and SendTo share
 * socketFailed_ and the time of the last recovery, which together decide when a broken socket is
 * rebuilt.
 */
#include "nodara/checkpoint/UDPCPMessageDispatcher.h"

#include "nodara/base/Logger.h"
#include "nodara/base/TimeFunctions.h"
#include "nodara/base/WakeQueue.h"
#include "nodara/base/nodara_exception.h"
#include "nodara/checkpoint/MessageLogText.h"
#include "nodara/net/NetworkHelper.h"
#include "nodara/net/UTIL.h"

#include <algorithm>
#include <chrono>
#include <functional>
#include <cerrno>
#include <poll.h>
#include <sys/socket.h>
#include <thread>

namespace nodaralib {

namespace {

// A Sender turn waits at most this long for a writable socket before it looks at the flags and the
// queue again.
constexpr int kSenderWaitMs = 30;
// The longest idle wait: new work and disposal wake the threads at once, deadlines on time.
constexpr int kIdleWaitMs = 1000;
constexpr int kFailedSocketPauseMs = 50;
// SendTo runs on a caller's thread and gets fewer tries at the queue lock than the two worker
// threads, 6 against 30.
constexpr int kSendToLockRetries = 6;
constexpr int kThreadLockRetries = 30;
constexpr unsigned kLockRetryMs = 5;
constexpr int kAckType = static_cast<int>(CheckPointMessageType::ACK);

uint64_t Now() {
    return UTIL::GetMonotonicMilisec();
}

} // namespace

UDPCPMessageDispatcher::UDPCPMessageDispatcher(const IPEndPoint& bindPoint, short timeToLive, uint8_t* buffer,
                                               int bufferSize)
    : bindPoint_(bindPoint) {
    // Checked before the threads start, so the throw leaves nothing to join.
    if (bufferSize < 1) {
        const nodara_exception e(nodara_exception::InvalidBufferSize);
        WriteLogEntry(e.what());
        throw e;
    }
    // A caller's buffer is used in place and must outlive this object, because the Receiver writes
    // into it until the destructor has joined it.
    if (buffer == nullptr) {
        ownedBuffer_ = std::make_unique<uint8_t[]>(static_cast<size_t>(bufferSize));
        buffer = ownedBuffer_.get();
    }
    buffer_ = buffer;
    bufferSize_ = bufferSize;
    timeToLive_ = timeToLive <= 0 ? 255 : timeToLive;
    messageTimeoutMs_ = DefaultMessageTimeoutMs;
    // A failure here does not fail the construction: both threads pause on the flag until a SendTo
    // or a Recover rebuilds the socket.
    try {
        PrepareSocket();
    } catch (const nodara_exception& e) {
        WriteLogEntry(std::string("UDPCPMessageDispatcher filed to initialize properly! ") + e.what());
        socketFailed_ = true;
    }
    // Set before the threads start; a loop that found its flag false would exit on its first turn.
    senderRunning_ = true;
    receiverRunning_ = true;
    sender_.Start(&UDPCPMessageDispatcher::SenderMain, this);
    receiver_.Start(&UDPCPMessageDispatcher::ReceiverMain, this);
}

UDPCPMessageDispatcher::~UDPCPMessageDispatcher() {
    // The flags change before the wakes, or a woken thread could see no reason to exit and go back
    // to sleep. The socket is closed last, when neither thread can be using it.
    disposed_ = true;
    senderRunning_ = false;
    receiverRunning_ = false;
    WakeSender();
    socket_.Wake();
    sender_.Join();
    receiver_.Join();
    socket_.Close();
}

IPEndPoint UDPCPMessageDispatcher::getBindPoint() const {
    std::lock_guard<std::mutex> lock(bindPointMutex_);
    return bindPoint_;
}

void UDPCPMessageDispatcher::PrepareSocket() {
    const SOCKET s = Uninetwork::createUDPSocket();
    if (s == INVALID_SOCKET) {
        throw nodara_exception(nodara_exception::CouldNotCreateSocket, errno);
    }
    if (Uninetwork::setSockTTL(s, timeToLive_) != 0) {
        // Saved first, because closing the socket may overwrite errno.
        const int error = errno;
        Uninetwork::SocketClose(s);
        throw nodara_exception(nodara_exception::CouldNotSetTtl, error);
    }
    const IPEndPoint wanted = getBindPoint();
    if (!Uninetwork::bindSocket(s, wanted.get_sockaddr_in())) {
        const int error = errno;
        Uninetwork::SocketClose(s);
        throw nodara_exception(nodara_exception::CouldNotBindSocket, error);
    }
    // Keep the port the system chose, so that a recovered socket keeps it too. (ICMP errors never
    // reach an unconnected socket here, so nothing needs switching off for them.)
    SOCKET bound = s;
    const IPEndPoint actual = NetworkHelper::getSocketBindingPoint(bound);
    {
        std::lock_guard<std::mutex> lock(bindPointMutex_);
        bindPoint_ = IPEndPoint(wanted.GetAddress(), actual.GetPort());
    }
    // The socket is handed over once it is fully prepared; the error paths above close it
    // themselves.
    socket_.Replace(s);
}

// The caller must hold recovery_. The time is stamped before the attempt, so a failed recovery
// also counts against the interval.
bool UDPCPMessageDispatcher::RecoverLocked(const IP4Address& newBindAddress) {
    lastRecoverTime_ = Now();
    if (newBindAddress != IP4Address::ANY) {
        std::lock_guard<std::mutex> lock(bindPointMutex_);
        bindPoint_ = IPEndPoint(newBindAddress, bindPoint_.GetPort());
    }
    // The new socket asks for the same port, so the old one has to give it up first.
    socket_.Close();
    try {
        PrepareSocket();
    } catch (const nodara_exception& e) {
        socketFailed_ = true;
        WakeSender();
        WriteLogEntry(std::string("UDPCPMessageDispatcher::Recover filed to recover socket to operational state! ") +
                      e.what());
        return false;
    }
    socketFailed_ = false;
    WakeSender();
    if (newBindAddress != IP4Address::ANY) {
        WriteLogEntry("UDPCPMessageDispatcher::Recover - socket recovery procedure executed, with new bind address:" +
                      newBindAddress.ToString());
    } else {
        WriteLogEntry("UDPCPMessageDispatcher::Recover - socket recovery procedure executed!");
    }
    return true;
}

// An explicit call does not look at RecoveryIntervalMs, but its time stamp delays the next
// automatic recovery. The event is raised after recovery_ is released, since a handler that called
// Recover again would otherwise block on its own lock.
bool UDPCPMessageDispatcher::Recover(const IP4Address& newBindAddress) {
    bool recovered = false;
    {
        std::lock_guard<std::mutex> lock(recovery_);
        recovered = RecoverLocked(newBindAddress);
    }
    if (recovered && newBindAddress != IP4Address::ANY) {
        onBindAddressChanged.Raise(this, newBindAddress);
    }
    return recovered;
}

void UDPCPMessageDispatcher::RecoverAfterFailure(const detail::DispatcherSocket::Snapshot& failed,
                                                 const char* logText, int errorCode) {
    // Both threads may see the failure at once; the second finds the socket already replaced. A
    // wait on a socket that was replaced meanwhile says nothing about the new one.
    std::lock_guard<std::mutex> lock(recovery_);
    if (disposed_ || !socket_.IsCurrent(failed)) {
        return;
    }
    const uint64_t last = lastRecoverTime_;
    // After a recovery at 10000 a failure at 14000 is still ignored and one at 14001 is acted on;
    // a last time of 0 sets no limit. Returning here leaves socketFailed_ alone, so the loop comes
    // round and tries again.
    if (last != 0 && Now() <= last + RecoveryIntervalMs) {
        return;
    }
    if (!RecoverLocked(IP4Address::ANY)) {
        WriteLogEntry(logText + std::to_string(errorCode));
        socketFailed_ = true;
    }
}

// The port is kept. The current socket is not touched here: the flag makes both threads pause, and
// the next permitted SendTo or a Recover replaces it.
void UDPCPMessageDispatcher::SetBindAddressNoN() {
    {
        std::lock_guard<std::mutex> lock(bindPointMutex_);
        bindPoint_ = IPEndPoint(IP4Address::ANY, bindPoint_.GetPort());
    }
    socketFailed_ = true;
    WakeSender();
}

// This does not set socketFailed_, so a running loop that finds no descriptor goes through
// RecoverAfterFailure, which makes a new socket once the interval allows.
void UDPCPMessageDispatcher::CloseSocket() {
    socket_.Close();
}

bool UDPCPMessageDispatcher::SendTo(CheckPointMessage& message, const IPEndPoint& destination, int header,
                                    DispatcherCallback* callback, short timeToLive,
                                    bool leaveLastSendTimeUnchanged) {
    if (disposed_) {
        return false;
    }
    // Written into the caller's own message before anything can fail, so handlers of a simulated
    // time-out see the header too.
    message.header = header;
    if (socketFailed_) {
        bool recovered = false;
        {
            // Recovery runs on the caller's thread, within the same interval as the automatic one.
            // Without a recovered socket the send ends at once as a time-out and is never queued.
            std::lock_guard<std::mutex> lock(recovery_);
            const uint64_t last = lastRecoverTime_;
            if (last == 0 || Now() > last + RecoveryIntervalMs) {
                recovered = RecoverLocked(IP4Address::ANY);
            }
        }
        if (!recovered) {
            onMessageTimeout.Raise(this, message);
            if (callback != nullptr) {
                (*callback)(message, false);
            }
            WriteLogEntry("Simulated (dispatcher down) message timed out " + detail::MessageLogText(message));
            return false;
        }
    }
    // This is the time of queueing, not of the datagram leaving.
    if (!leaveLastSendTimeUnchanged) {
        lastSendTime_ = Now();
    }
    WriteLogEntry("Sending message " + detail::MessageLogText(message));

    DispatcherMessageWrapper entry;
    // The entry holds its own copy of the message, but just a pointer to the callback, which must
    // stay valid until the outcome is reported.
    entry.message = message;
    entry.callback = callback;
    entry.destination = destination;
    entry.timeToLive = timeToLive;
    entry.noAck = message.noAck;
    if (!queueLock_.PatientAcquire(kSendToLockRetries, kLockRetryMs)) {
        return false;
    }
    {
        BusyLockGuard guard(&queueLock_);
        queue_.Put(std::move(entry));
    }
    WakeSender();
    return true;
}

void UDPCPMessageDispatcher::ClearTransactionFromSendQueue(const Guid& transactionId) {
    if (queueLock_.PatientAcquire()) {
        BusyLockGuard guard(&queueLock_);
        queue_.ClearTransaction(transactionId);
    }
    WakeSender();
}

void UDPCPMessageDispatcher::ClearMessageTypeFromSendQueue(CheckPointMessageType messageType) {
    if (queueLock_.PatientAcquire()) {
        BusyLockGuard guard(&queueLock_);
        queue_.ClearMessageType(static_cast<int>(messageType));
    }
    WakeSender();
}

// False can also mean that the lock was not obtained, so it does not prove that the message has
// left the queue.
bool UDPCPMessageDispatcher::IsPendingInSendQueue(const Guid& messageId) {
    if (!queueLock_.PatientAcquire()) {
        return false;
    }
    BusyLockGuard guard(&queueLock_);
    return queue_.Contains(messageId);
}

bool UDPCPMessageDispatcher::TransactionIsInSendQueue(const Guid& transactionId) {
    if (!queueLock_.PatientAcquire()) {
        return false;
    }
    BusyLockGuard guard(&queueLock_);
    return queue_.ContainsTransaction(transactionId);
}

// The thread is started with a plain function and a pointer; self is the object passed to Start in
// the constructor.
void UDPCPMessageDispatcher::SenderMain(void* self) {
    static_cast<UDPCPMessageDispatcher*>(self)->SenderLoop();
}

void UDPCPMessageDispatcher::ReceiverMain(void* self) {
    static_cast<UDPCPMessageDispatcher*>(self)->ReceiverLoop();
}

// The count changes under the mutex, so a change cannot slip in between the waiting thread's check
// and its sleep.
void UDPCPMessageDispatcher::WakeSender() {
    {
        std::lock_guard<std::mutex> lock(senderWakeMutex_);
        ++senderChanges_;
    }
    senderWake_.notify_all();
}

uint64_t UDPCPMessageDispatcher::SenderChanges() {
    std::lock_guard<std::mutex> lock(senderWakeMutex_);
    return senderChanges_;
}

// Comparing with seen keeps early wakes from being lost: if the Sender read 7 and a SendTo then
// made it 8, the wait returns at once although the notification came before it.
void UDPCPMessageDispatcher::SenderWait(uint64_t seen, int waitMs) {
    std::unique_lock<std::mutex> lock(senderWakeMutex_);
    senderWake_.wait_for(lock, std::chrono::milliseconds(waitMs), [&] { return senderChanges_ != seen; });
}

// When the lock is not obtained, a time 5 ms ahead is returned rather than 0, which would pass for
// an empty queue and allow the long idle wait. A negative time-out is raised to 0, because the
// unsigned cast would make it enormous.
uint64_t UDPCPMessageDispatcher::SenderDue() {
    if (!queueLock_.PatientAcquire(kThreadLockRetries, kLockRetryMs)) {
        return Now() + kLockRetryMs;
    }
    BusyLockGuard guard(&queueLock_);
    return queue_.NextDue(static_cast<uint64_t>(std::max(0, messageTimeoutMs_.load())));
}

// Unlike the Receiver, the Sender looks at the queue before it waits on the socket: an idle UDP
// socket is normally writable, so waiting for POLLOUT with nothing due would spin.
void UDPCPMessageDispatcher::SenderLoop() {
    for (;;) {
        senderTurns_.fetch_add(1);
        if (disposed_ || !senderRunning_) {
            Logger::WriteLogEntry(ObjectClassName(), "Disparcher::Sender - exit");
            senderRunning_ = false;
            return;
        }
        // Read before looking, so that a change made meanwhile cuts the wait short.
        const uint64_t seen = SenderChanges();
        if (socketFailed_) {
            SenderWait(seen, kFailedSocketPauseMs);
            continue;
        }
        const uint64_t due = SenderDue();
        if (due == 0 || due > Now()) {
            SenderWait(seen, WaitMsUntil(due, kIdleWaitMs));
            continue;
        }
        detail::DispatcherSocket::Hold hold(socket_);
        const detail::DispatcherSocket::Snapshot snapshot = hold.snapshot();
        if (snapshot.fd == INVALID_SOCKET) {
            // The hold ends first, because recovery closes and replaces the socket it refers to.
            hold.Release();
            RecoverAfterFailure(snapshot, "Sender socket failiure, socket error[1]: ", 0);
            continue;
        }
        short events = 0;
        int error = 0;
        const int r = detail::WaitSocket(snapshot, POLLOUT, kSenderWaitMs, &events, &error);
        if (r < 0) {
            hold.Release();
            RecoverAfterFailure(snapshot, "Sender socket failiure, socket error[0]: ", error);
        } else if (r > 0) {
            // The cycle runs handlers that may replace the socket, and Transmit fetches the
            // current one itself, so the hold is not carried into it. A wait that timed out (0)
            // simply starts another turn.
            hold.Release();
            SenderCycle();
        }
    }
}

// The running flag is passed by reference, so RunLoop both watches it and clears it on exit.
void UDPCPMessageDispatcher::ReceiverLoop() {
    RunLoop({receiverRunning_, "Disparcher::Receiver - exit", POLLIN, kIdleWaitMs,
             "Receiver socket failiure, socket error[0]: ", "Receiver socket failiure, socket error[1]: "},
            [this](const detail::DispatcherSocket::Snapshot& snapshot) { ReceiveOne(snapshot); });
}

void UDPCPMessageDispatcher::RunLoop(const LoopSettings& settings,
                                     const std::function<void(const detail::DispatcherSocket::Snapshot&)>& ready) {
    for (;;) {
        if (disposed_ || !settings.running) {
            Logger::WriteLogEntry(ObjectClassName(), settings.exitText);
            settings.running = false;
            return;
        }
        if (socketFailed_) {
            // A plain sleep that nothing cuts short, so disposal or a rebuilt socket is noticed
            // after about 50 ms at worst.
            SleepMs(kFailedSocketPauseMs);
            continue;
        }
        detail::DispatcherSocket::Hold hold(socket_);
        const detail::DispatcherSocket::Snapshot snapshot = hold.snapshot();
        if (snapshot.fd == INVALID_SOCKET) {
            hold.Release();
            RecoverAfterFailure(snapshot, settings.invalidSocketText, 0);
        } else {
            short events = 0;
            int error = 0;
            // A result of 0 falls through to the next turn, where the exit and failure flags are
            // read again.
            const int r = socket_.Wait(snapshot, settings.events, settings.waitMs, &events, &error);
            if (r < 0) {
                hold.Release();
                RecoverAfterFailure(snapshot, settings.waitErrorText, error);
            } else if (r > 0) {
                ready(snapshot);
            }
        }
    }
}

// Outcomes are gathered in result under the queue lock and reported after the guard's scope ends.
// When the lock is not obtained nothing is lost: the entries stay queued and the next turn tries
// again.
void UDPCPMessageDispatcher::SenderCycle() {
    if (!queueLock_.PatientAcquire(kThreadLockRetries, kLockRetryMs)) {
        return;
    }
    UdpSendQueue::CycleResult result;
    {
        BusyLockGuard guard(&queueLock_);
        if (queue_.Empty()) {
            return;
        }
        result = queue_.Cycle(
            Now(), static_cast<uint64_t>(std::max(0, messageTimeoutMs_.load())),
            [this](const DispatcherMessageWrapper& entry) { return Transmit(entry); }, *this);
    }
    for (DispatcherMessageWrapper& entry : result.sent) {
        onMessageSentSuccess.Raise(entry.message);
        if (entry.callback != nullptr) {
            (*entry.callback)(entry.message, true);
        }
    }
    for (DispatcherMessageWrapper& entry : result.timedOut) {
        ReportTimeout(entry);
    }
    if (result.tooLongWait) {
        onTooLongWaitReceive.Raise(this);
    }
}

void UDPCPMessageDispatcher::ReportTimeout(DispatcherMessageWrapper& entry) {
    onMessageTimeout.Raise(this, entry.message);
    if (entry.callback != nullptr) {
        (*entry.callback)(entry.message, false);
    }
}

// The queue calls this while the queue lock is held, so it must not block; MSG_DONTWAIT makes a
// full socket buffer an immediate failure.
bool UDPCPMessageDispatcher::Transmit(const DispatcherMessageWrapper& entry) {
    int length = 0;
    std::unique_ptr<uint8_t[]> bytes;
    try {
        bytes = entry.message.new_GetBytes(&length);
    } catch (const nodara_exception& e) {
        WriteLogEntry(std::string("Message could not be written: ") + e.what());
        return false;
    }
    const sockaddr_in to = entry.destination.get_sockaddr_in();
    const auto sent = socket_.Use(socket_.Current(), [&](SOCKET fd) {
        return ::sendto(fd, bytes.get(), static_cast<size_t>(length), MSG_DONTWAIT | MSG_NOSIGNAL,
                        reinterpret_cast<const sockaddr*>(&to), sizeof(to));
    });
    // The result is empty when the socket was replaced in between, and -1 on a send error; both
    // count as not sent.
    return sent && *sent == length;
}

void UDPCPMessageDispatcher::ReceiveOne(const detail::DispatcherSocket::Snapshot& snapshot) {
    // Everything waiting is read at each wake-up (up to a bound, so that disposal is seen soon):
    // a flood of datagrams must not leave the server's own behind in the socket's buffer.
    for (int i = 0; i < MaxDatagramsPerWake && !disposed_; ++i) {
        if (!ReceiveDatagram(snapshot)) {
            return;
        }
    }
}

// True means go on with the next datagram, not that this one was delivered. The buffer is
// overwritten by the next read, so HandleDatagram has to finish with the bytes before it returns.
bool UDPCPMessageDispatcher::ReceiveDatagram(const detail::DispatcherSocket::Snapshot& snapshot) {
    sockaddr_in from{};
    int error = 0;
    const auto received = socket_.Use(snapshot, [&](SOCKET fd) {
        socklen_t fromLength = sizeof(from);
        // A datagram longer than the buffer is cut to bufferSize_ bytes and its remainder is
        // discarded.
        const ssize_t n = ::recvfrom(fd, buffer_, static_cast<size_t>(bufferSize_), MSG_DONTWAIT,
                                     reinterpret_cast<sockaddr*>(&from), &fromLength);
        // Copied inside the callable, before later calls can change errno.
        error = errno;
        return n;
    });
    if (!received) {
        return false; // the socket was replaced meanwhile
    }
    if (*received < 0) {
        // EAGAIN is the normal end of draining: nothing more is waiting. Other errors, apart from
        // an interruption, are raised as an event.
        if (error != EAGAIN && error != EWOULDBLOCK && error != EINTR) {
            onDispatcherSocketError.Raise(this);
        }
        return false;
    }
    // Senders we do not listen to cost nothing more than the read.
    if (from.sin_family != AF_INET) {
        return true;
    }
    const IPEndPoint sender(from);
    if (!sources_.Accepts(sender)) {
        return true;
    }
    if (*received == 0) {
        return true; // an empty datagram carries nothing
    }
    // Set after the filters, so datagrams from unheard senders and empty ones do not count as
    // received traffic.
    lastReceiveTime_ = Now();
    HandleDatagram(buffer_, static_cast<int>(*received), sender);
    return true;
}

void UDPCPMessageDispatcher::HandleDatagram(const uint8_t* bytes, int length, const IPEndPoint& sender) {
    CheckPointMessage message;
    try {
        message.Parse(bytes, 0, length);
    } catch (const std::exception& e) {
        WriteLogEntry("Unreadable datagram from " + sender.ToString() + " dropped: " + e.what());
        return;
    }
    // Acknowledgements are handled first and never answered, or two peers would go on
    // acknowledging each other without end.
    if (message.messageType == kAckType) {
        HandleAcknowledgement(message);
        return;
    }
    const bool duplicate =
        std::find(receivedIds_.begin(), receivedIds_.end(), message.messageId) != receivedIds_.end();
    // Duplicates are acknowledged too: a repeat suggests that the earlier acknowledgement was
    // lost, and without a new one the peer would keep resending. If the lock is not obtained, the
    // message is still delivered below, just without an acknowledgement.
    if (!message.noAck && queueLock_.PatientAcquire(kThreadLockRetries, kLockRetryMs)) {
        DispatcherMessageWrapper ack;
        ack.message.messageType = kAckType;
        ack.message.messageId = message.messageId;
        ack.destination = sender;
        ack.noAck = true;
        {
            BusyLockGuard guard(&queueLock_);
            queue_.Put(std::move(ack));
        }
        WakeSender();
    }
    if (duplicate) {
        return;
    }
    // The list remembers the last 400 ids: the 401st pushes out the oldest, and a message repeated
    // after that would be delivered as new.
    if (receivedIds_.size() >= static_cast<size_t>(ReceivedIdCapacity)) {
        receivedIds_.pop_front();
    }
    receivedIds_.push_back(message.messageId);
    onReceiveMessage.Raise(this, message, sender);
}

// Resends can bring several acknowledgements for one message. The first takes the entry out under
// the lock, so a later one finds nothing and is just logged, which keeps success from being
// reported twice.
void UDPCPMessageDispatcher::HandleAcknowledgement(const CheckPointMessage& ack) {
    const std::string id = ack.messageId.ToString();
    WriteLogEntry("Message with ID " + id + " reception from C.P. server confirmed!");
    std::optional<DispatcherMessageWrapper> entry;
    if (queueLock_.PatientAcquire(kThreadLockRetries, kLockRetryMs)) {
        BusyLockGuard guard(&queueLock_);
        entry = queue_.TakeAcknowledged(ack.messageId);
    }
    // A message held back for this one may go now.
    WakeSender();
    if (!entry) {
        WriteLogEntry("Unrecognised message acknowledgment: " + id + " received");
        return;
    }
    // This runs on the Receiver thread, while SenderCycle reports its outcomes on the Sender
    // thread, so handlers and callbacks must cope with being called from either.
    onMessageSentSuccess.Raise(entry->message);
    if (entry->callback != nullptr) {
        (*entry->callback)(entry->message, true);
    }
}

} // namespace nodaralib
