/*
 * Carries one local TCP connection to a UDP peer and back. The constructor binds a loopback proxy
 * socket, and a set-up thread then gets the application's connection, either from a socket it
 * makes itself or from an outside program. The same thread goes on to run ProtocolLoop, which
 * feeds local bytes and peer datagrams to the protocol object and sends what that queues. Closing
 * may come from the loop, a failed step or Dispose; atomic flags make its steps run once. The core
 * holds shared references and drops emulations some time after they have closed.
 */
#include "nodara/tcpudp/TCPUDPEmulation.h"

#include "nodara/base/Logger.h"
#include "nodara/base/config.h"
#include "nodara/base/TimeFunctions.h"
#include "nodara/net/NetworkHelper.h"
#include "nodara/tcpudp/PreciseClock.h"
#include "platform/time/Tick.h"

#include <arpa/inet.h>
#include <algorithm>
#include <cerrno>
#include <ctime>
#include <poll.h>
#include <sched.h>
#include <sys/socket.h>
#include <unistd.h>

namespace nodaralib {

namespace {

constexpr int kLingerSeconds = 5;
// Room for a whole window (32 packets of 1437 bytes) waiting on the local connection and more:
// at 32 KB the sender could not refill its window in one read and waited on the application
// once a round trip.
constexpr int kProxyBufferBytes = 256 * 1024;
constexpr int kListenBacklog = 5;
constexpr uint64_t kConnectPauseMs = 50;
constexpr uint64_t kExternalListenPauseMs = 150;
constexpr uint64_t kAcceptLimitMs = 8000;
// Upper bound of one poll during accept, so a stop request is noticed within about 20 ms and not
// only at the 8 second limit.
constexpr int kAcceptSliceMs = 20;
constexpr uint64_t kClosePauseMs = 30;
// A closed emulation stays registered at least this long: closed at tick 10000, it becomes due at
// 13000.
constexpr uint64_t kRemovalDelayMs = 3000;
constexpr double kLoopWaitMs = 10;
// A deadline already reached still waits this long, so that a clock that stands still (a test's)
// cannot spin the loop.
constexpr double kLeastWaitMs = 0.02;
constexpr int kMaxPacketsPerRead = 10;
constexpr size_t kReceiveBufferBytes = 8192;
// Datagrams read in one call; a turn hands at most kMaxPacketsPerRead data packets to the
// protocol, the rest waits for the next turn.
constexpr size_t kReceiveBatch = 16;
// Datagrams sent in one call: a full window and the acknowledgements beside it.
constexpr size_t kSendBatch = 64;
// The most read from the local stream at once.
constexpr size_t kStreamReadBytes = 65536;
// After a stop request the loop ends within its next turn; longer means it is stuck in a
// blocking write to an application that no longer reads.
constexpr int kStopWaitMs = 500;
// The first two attempts add nothing and differ only by their fresh random numbers; the later ones
// also move away by a fixed step.
constexpr unsigned short kPortOffsets[TCPUDPEmulation::kPortAttempts] = {0, 0, 789, 1578, 2367};

// Ids start at 1 and rise, so the core's last entry is the newest emulation.
std::atomic<uint64_t> g_nextEmulationId{1};

sockaddr_in Loopback(uint16_t port) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(port);
    return address;
}

bool ConnectTo(SOCKET s, const sockaddr_in& target) {
    return ::connect(s, reinterpret_cast<const sockaddr*>(&target), sizeof(target)) == 0;
}

uint16_t LocalPort(SOCKET s) {
    sockaddr_in address{};
    socklen_t length = sizeof(address);
    // Port 0 stands for failure here.
    if (::getsockname(s, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        return 0;
    }
    return ntohs(address.sin_port);
}

void CloseSocket(std::atomic<SOCKET>& s) {
    // The exchange hands the descriptor to one caller only, so two threads closing at the same
    // time cannot close it twice.
    const SOCKET old = s.exchange(INVALID_SOCKET);
    if (old != INVALID_SOCKET) {
        Uninetwork::SocketClose(old);
    }
}

} // namespace

// ---- texts ------------------------------------------------------------------------------

std::string TCPUDPEmulation::PhaseText(int phase) {
    switch (phase) {
    case PhaseInitialize:
        return "Phase: Initialize";
    case PhasePrepareSocket:
        return "Phase: Prepare emulation socket";
    case PhaseNegotiating:
        return "Phase: Negotiating";
    case PhasePollRegistering:
        return "Phase: Poll registering";
    case PhaseReady:
        return "Phase: Ready";
    case PhaseOperating:
        return "Phase: Operating";
    case PhaseClose:
        return "Phase: Close";
    case PhaseTerminate:
        return "Phase: Terminate";
    default:
        // Values at or below PhaseCreate read as "Create"; other unknown values give an empty
        // text.
        return phase <= PhaseCreate ? "Phase: Create" : "";
    }
}

std::string TCPUDPEmulation::StateText(int code) {
    switch (code) {
    case Starting:
        return "Starting...";
    case Ready:
        return "Ready 200";
    case Cancelled:
        return "Cancelled -800";
    case Closed:
        return "Closed  -900";
    case Disposed:
        return "Disposed -1000";
    case ProxyCreateFailed:
        return "Could not create proxy socket -1001";
    case ProxyBindFailed:
        return "Could not bind proxy socket -1002";
    case ProxyListenFailed:
        return "Could not start listening on proxy socket -1003";
    case ApplicationCreateFailed:
        return "Could not create application socket -1004";
    case ApplicationBindFailed:
        return "Could not bind application socket -1005";
    case ProxyAcceptFailed:
        return "Proxy socket could not accept connection -1006";
    case InternalConnectFailed:
        return "Could not create internal proxy connection socket -1007";
    default:
        return "";
    }
}

void TCPUDPEmulation::LogEmulationEvent(SOCKET, int phase, int code) {
    Logger::WriteLogEntry("TCPUDPEmulation", PhaseText(phase) + "," + StateText(code));
}

unsigned short TCPUDPEmulation::RandomLocalPort(int attempt) {
    const unsigned r1 = Uninetwork::GetRandomPort();
    const unsigned r2 = Uninetwork::GetRandomPort();
    // The attempt is clamped to the table, so an out-of-range number uses the first or last
    // offset.
    const unsigned offset = kPortOffsets[attempt < 0 ? 0 : (attempt >= kPortAttempts ? kPortAttempts - 1 : attempt)];
    // Example: r1 = 30000 and r2 = 50000 give 15000 + 25000 = 40000, then 40000 / 3 * 2 = 26666 in
    // whole numbers; attempt 2 adds 789, making 27455.
    return static_cast<unsigned short>(((r1 / 2 + r2 / 2) / 3 * 2 + offset) % 65400);
}

// ---- construction -----------------------------------------------------------------------

std::shared_ptr<TCPUDPEmulation> TCPUDPEmulation::Create(TCPUDPEmulationsCore* core, SOCKET udpSocket,
                                                         const IPEndPoint& peer, int side, bool externalApplication,
                                                         EventCallback callback, PortPicker portPicker) {
    std::shared_ptr<TCPUDPEmulation> emulation(new TCPUDPEmulation(
        core, udpSocket, peer, side, externalApplication, std::move(callback), std::move(portPicker)));
    // The constructor reports failure through the state. Such an emulation is already closed, so
    // it is neither registered nor given a thread, but the caller still receives the object.
    if (emulation->GetState() < 0) {
        return emulation;
    }
    if (core != nullptr) {
        core->Register(emulation);
        emulation->registered_ = true;
    }
    // Started last, so that the thread meets a fully built and registered object. It gets a plain
    // pointer, which stays valid because the destructor joins the thread through Dispose.
    emulation->setupThread_.Start(&TCPUDPEmulation::SetupThreadMain, emulation.get());
    return emulation;
}

// Prepares the proxy socket on the caller's thread, so the callback can already fire before Create
// returns. The emulation takes over udpSocket and closes it in FinishClose, even when construction
// fails.
TCPUDPEmulation::TCPUDPEmulation(TCPUDPEmulationsCore* core, SOCKET udpSocket, const IPEndPoint& peer, int side,
                                 bool externalApplication, EventCallback callback, PortPicker portPicker)
    : core_(core), id_(g_nextEmulationId++), udpSocket_(udpSocket), peer_(peer), side_(side),
      externalApplication_(externalApplication), callback_(std::move(callback)),
      portPicker_(portPicker ? std::move(portPicker) : PortPicker(&TCPUDPEmulation::RandomLocalPort)) {
    // Kept as a sockaddr_in because both sending and the source check of incoming datagrams use
    // that form.
    peer_.As_sockaddr_in(&peerAddress_);
    Report(PhaseCreate, state_);

    const SOCKET proxy = Uninetwork::createTCPSocket();
    if (proxy == INVALID_SOCKET) {
        Fail(ProxyCreateFailed, PhaseCreate);
        return;
    }
    proxySocket_ = proxy;
    Uninetwork::setTCPSocketLinger(proxy, true, kLingerSeconds);

    // The proxy listens on loopback only: the application end is always on this machine.
    bool bound = false;
    for (int attempt = 0; attempt < kPortAttempts && !bound; ++attempt) {
        // The picker is asked again for each attempt, so a port already in use does not end the
        // search.
        bound = Uninetwork::bindSocket(proxy, Loopback(portPicker_(attempt)));
    }
    if (!bound) {
        Fail(ProxyBindFailed, PhaseCreate);
        return;
    }
    const int buffer = kProxyBufferBytes;
    ::setsockopt(proxy, SOL_SOCKET, SO_RCVBUF, &buffer, sizeof(buffer));
    ::setsockopt(proxy, SOL_SOCKET, SO_SNDBUF, &buffer, sizeof(buffer));
    // The port is read back from the bound socket, and PrepareInternal later connects to this end
    // point.
    proxyEndPoint_ = IPEndPoint(IP4Address(INADDR_LOOPBACK), LocalPort(proxy));
}

TCPUDPEmulation::~TCPUDPEmulation() {
    Dispose();
}

// Runs the callback on whichever thread got here: the creator's, the set-up thread or the one that
// disposes.
void TCPUDPEmulation::Report(int phase, int code) const {
    if (callback_) {
        callback_(udpSocket_, phase, code);
    }
}

// The callback is the reliable place to learn the failure code: FinishClose soon replaces state_
// with Closed.
void TCPUDPEmulation::Fail(int16_t code, int phase) {
    state_ = code;
    Report(phase, code);
    FinishClose();
}

void TCPUDPEmulation::Cancel() {
    // Only raises a flag; no socket is closed here and no thread is waited for.
    cancelled_ = true;
}

// ---- set-up -----------------------------------------------------------------------------

void TCPUDPEmulation::SetupThreadMain(void* self) {
    static_cast<TCPUDPEmulation*>(self)->SetupThread();
}

// Body of the emulation's single worker thread, from preparation through the relay loop to
// closing.
void TCPUDPEmulation::SetupThread() {
    Report(PhaseInitialize, state_);
    const bool prepared = externalApplication_ ? PrepareExternal() : PrepareInternal();
    // A failed preparation has already reported and closed through Fail, so nothing is left to do
    // here.
    if (!prepared || state_ < 0) {
        return;
    }
    Report(PhaseNegotiating, state_);
    if (stopping_) {
        FinishClose();
        return;
    }
    // The batches exist before the state says ready: whoever waits for ready may start the
    // clock at once.
    incoming_ = std::make_unique<tcpudp::IncomingDatagrams>(kReceiveBufferBytes, kReceiveBatch);
    // A slot holds the largest datagram the protocol sends: one packet (at least a header).
    const size_t slotBytes = static_cast<size_t>(std::max(config::TCPOVERUDP_PACKET_SIZE, 16));
    outgoing_ = std::make_unique<tcpudp::OutgoingDatagrams>(slotBytes, kSendBatch);
    running_ = true;
    state_ = Ready;
    Report(PhaseNegotiating, state_);
    // FlushStream gives up on the remaining bytes when send fails, and on a non-blocking socket a
    // full buffer would count as failure. Reads stay non-blocking through MSG_DONTWAIT.
    Uninetwork::setSocketBlockingMode(proxySocket_, true);
    Uninetwork::setSocketBlockingMode(udpSocket_, true);
    ProtocolLoop();
    running_ = false;
    FinishClose();
}

// Builds both ends of the local connection on one thread. This works because the kernel completes
// a loopback connect against the listen backlog, before accept is called.
bool TCPUDPEmulation::PrepareInternal() {
    Report(PhasePrepareSocket, state_);
    if (StopRequested()) {
        Fail(Cancelled, PhasePrepareSocket);
        return false;
    }
    const SOCKET application = Uninetwork::createTCPSocket();
    if (application == INVALID_SOCKET) {
        Fail(ApplicationCreateFailed, PhasePrepareSocket);
        return false;
    }
    applicationSocket_ = application;
    bool bound = false;
    for (int attempt = 0; attempt < kPortAttempts && !bound; ++attempt) {
        // Binding the application end to loopback gives it a known address, which
        // AcceptApplicationConnection compares with that of each caller.
        bound = Uninetwork::bindSocket(application, Loopback(portPicker_(attempt)));
    }
    if (!bound) {
        Fail(ApplicationBindFailed, PhasePrepareSocket);
        return false;
    }
    if (::listen(proxySocket_, kListenBacklog) != 0) {
        Fail(ProxyListenFailed, PhaseCreate);
        return false;
    }
    SleepMs(kConnectPauseMs);
    // The address stays zero, which Linux takes as this machine; if that connect fails, the second
    // one names the proxy's loopback end point.
    sockaddr_in anyTarget{};
    anyTarget.sin_family = AF_INET;
    anyTarget.sin_port = htons(proxyEndPoint_.GetPort());
    if (!ConnectTo(application, anyTarget) && !ConnectTo(application, proxyEndPoint_.get_sockaddr_in())) {
        Fail(StopRequested() ? Cancelled : InternalConnectFailed, PhasePrepareSocket);
        return false;
    }
    if (!AcceptApplicationConnection()) {
        Fail(StopRequested() ? Cancelled : ProxyAcceptFailed, PhasePrepareSocket);
        return false;
    }
    if (StopRequested()) {
        Fail(Cancelled, PhasePrepareSocket);
        return false;
    }
    return true;
}

// Accepts on the listening proxy socket until the application socket's own connection
// arrives; any other local connection that races in is closed.
bool TCPUDPEmulation::AcceptApplicationConnection() {
    SOCKET application = applicationSocket_;
    const IPEndPoint applicationEnd = NetworkHelper::getSocketBindingPoint(application);
    const uint64_t deadline = plat::MonotonicMs() + kAcceptLimitMs;
    while (plat::MonotonicMs() < deadline && !StopRequested()) {
        // Waiting with poll first keeps accept4 from blocking past the deadline or a stop request.
        pollfd ready{proxySocket_, POLLIN, 0};
        if (::poll(&ready, 1, kAcceptSliceMs) <= 0) {
            continue;
        }
        sockaddr_in from{};
        socklen_t length = sizeof(from);
        const int accepted = ::accept4(proxySocket_, reinterpret_cast<sockaddr*>(&from), &length, SOCK_CLOEXEC);
        if (accepted < 0) {
            return false;
        }
        if (IPEndPoint(from) != applicationEnd) {
            ::close(accepted);
            continue;
        }
        // From here on proxySocket_ is the accepted connection and no longer the listener. Closing
        // the listener means that no second application can join.
        const SOCKET listening = proxySocket_.exchange(accepted);
        Uninetwork::SocketClose(listening);
        return true;
    }
    return false;
}

// Waits for an outside program to connect to the proxy port. Unlike the internal case there is no
// expected address, so the first connection is taken.
bool TCPUDPEmulation::PrepareExternal() {
    Report(PhasePrepareSocket, state_);
    Uninetwork::setSocketBlockingMode(proxySocket_, false);
    if (::listen(proxySocket_, kListenBacklog) != 0) {
        Fail(ProxyListenFailed, PhaseCreate);
        return false;
    }
    SleepMs(kExternalListenPauseMs);
    const uint64_t deadline = plat::MonotonicMs() + kAcceptLimitMs;
    while (plat::MonotonicMs() < deadline) {
        if (StopRequested()) {
            Fail(Cancelled, PhasePrepareSocket);
            return false;
        }
        // The listener is non-blocking, so this returns at once. Every failure is treated as
        // "nobody yet" and tried again about 10 ms later, until the deadline.
        const int accepted = ::accept4(proxySocket_, nullptr, nullptr, SOCK_CLOEXEC);
        if (accepted >= 0) {
            Uninetwork::setSocketBlockingMode(accepted, true);
            const SOCKET listening = proxySocket_.exchange(accepted);
            Uninetwork::SocketClose(listening);
            return true;
        }
        SleepMs(kAcceptSliceMs / 2);
    }
    Fail(InternalConnectFailed, PhasePrepareSocket);
    return false;
}

// ---- closing ----------------------------------------------------------------------------

void TCPUDPEmulation::FinishClose() {
    // The set-up thread and a disposing thread may both get here; only the first does the work,
    // and the other returns without waiting for it.
    if (closed_.exchange(true)) {
        return;
    }
    SleepMs(kClosePauseMs);
    // The callback still receives the live UDP socket here. The terminate report below comes after
    // the socket is closed and passes INVALID_SOCKET.
    Report(PhaseClose, state_);
    CloseSocket(proxySocket_);
    if (udpSocket_ != INVALID_SOCKET) {
        Uninetwork::SocketClose(udpSocket_);
        udpSocket_ = INVALID_SOCKET;
    }
    state_ = Closed;
    Report(PhaseTerminate, Closed);
    // Zero means that no removal time is set, so the exchange keeps a time that is already there.
    uint64_t unset = 0;
    removalTimeMs_.compare_exchange_strong(unset, plat::MonotonicMs() + kRemovalDelayMs);
}

// Stops in steps of growing force: ask the loop to send a close, clear its running flag, wait up
// to 500 ms, then shut the local connection down. The order lets the peer hear of the close before
// the loop ends.
void TCPUDPEmulation::StopAndClose() {
    if (running_) {
        // The loop queues our close and has a moment to send it.
        closeRequested_ = true;
        SleepMs(kClosePauseMs);
    }
    stopping_ = true;
    running_ = false;
    for (int waited = 0; setupThread_.IsRunning() && waited < kStopWaitMs; waited += 5) {
        SleepMs(5);
    }
    if (setupThread_.IsRunning()) {
        // shutdown makes a blocked send return with an error, which frees the thread. The
        // descriptor is not closed yet, because the thread may still be using it.
        const SOCKET proxy = proxySocket_;
        if (proxy != INVALID_SOCKET) {
            ::shutdown(proxy, SHUT_RDWR);
        }
    }
    // FinishClose comes after the join, so the sockets are not closed under a running loop.
    setupThread_.Join();
    FinishClose();
}

void TCPUDPEmulation::Dispose() {
    // Only the first call disposes; a later one returns at once, perhaps before the first has
    // finished.
    if (disposed_.exchange(true)) {
        return;
    }
    StopAndClose();
    state_ = Disposed;
    Report(PhaseTerminate, Disposed);
    // RemoveById sets the same flag before it calls Dispose, so the entry leaves the core by one
    // of the two ways, not both.
    if (registered_ && core_ != nullptr && !removedFromCore_.exchange(true)) {
        core_->Forget(id_);
    }
}

// ---- relaying ---------------------------------------------------------------------------

void TCPUDPEmulation::SendDatagram(std::span<const uint8_t> datagram) {
    // Only queues a copy. It leaves with the flush at the end of the loop turn, or earlier when
    // all 64 slots are taken.
    outgoing_->Add(udpSocket_, peerAddress_, datagram);
}

void TCPUDPEmulation::FlushDatagrams() {
    outgoing_->Flush(udpSocket_, peerAddress_);
}

void TCPUDPEmulation::WriteStream(std::span<const uint8_t> bytes) {
    // Collected here so that the data of several packets reaches the application in one send at
    // the end of ReadDatagrams.
    streamOut_.insert(streamOut_.end(), bytes.begin(), bytes.end());
}

// Hands the collected bytes to the application. The send blocks while the application does not
// read, which holds up the whole loop; StopAndClose breaks such a wait with shutdown.
void TCPUDPEmulation::FlushStream() {
    const std::span<const uint8_t> bytes(streamOut_);
    size_t sent = 0;
    while (sent < bytes.size()) {
        const ssize_t n = ::send(proxySocket_, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            break;
        }
        sent += static_cast<size_t>(n);
    }
    streamOut_.clear();
}

// Moves local bytes into the protocol while its window has room. Returns true when anything was
// read or the stream ended or failed, which tells the loop that the wake-up was not empty.
bool TCPUDPEmulation::ReadLocalStream(tcpudp::TcpUdpProtocol& protocol, std::vector<uint8_t>& block) {
    const size_t maxPayload = protocol.MaxPayload();
    const SOCKET proxy = proxySocket_;
    bool consumed = false;
    while (protocol.SendMapHasRoom()) {
        // As much as the free packets of the window take, in one read: one read per packet
        // would cost a system call for each.
        const size_t room = std::max(maxPayload, std::min(protocol.StreamRoomBytes(), kStreamReadBytes));
        // Room is at least one payload and otherwise at most 65536 bytes. With a payload of 1400,
        // StreamRoomBytes of 14000 gives 14000, while 500 gives 1400.
        block.resize(room);
        const ssize_t n = ::recv(proxy, block.data(), room, MSG_DONTWAIT);
        if (n == 0) {
            protocol.EndStream(tcpudp::PreciseNowMs());
            return true;
        }
        if (n < 0) {
            // These three mean "nothing now". Other errors mean the local connection is broken, so
            // the peer is sent a close.
            if (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR) {
                protocol.SendClose(tcpudp::PreciseNowMs());
                consumed = true;
            }
            return consumed;
        }
        consumed = true;
        size_t held = static_cast<size_t>(n);
        // A small read is often the front of a burst: give the application a moment.
        if (held < maxPayload / 3) {
            // With a payload of 1400 this applies below 466 bytes; the loop below then tries to
            // fill up at least one packet.
            SleepMs(1);
        }
        bool ended = false;
        // A read without waiting tells whether more is waiting (nothing: EAGAIN), in the same
        // call that takes it.
        while (held < maxPayload) {
            const ssize_t more = ::recv(proxy, block.data() + held, room - held, MSG_DONTWAIT);
            if (more < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
                break;
            }
            if (more < 0 && errno == EINTR) {
                continue;
            }
            if (more <= 0) {
                // End of stream and a read error are treated alike here: the bytes already held
                // are still queued, and the stream is ended after them.
                ended = true;
                break;
            }
            held += static_cast<size_t>(more);
        }
        // Must come before EndStream, so that the last bytes go ahead of the end mark.
        protocol.QueueStreamBlock(std::span<const uint8_t>(block.data(), held));
        if (ended) {
            protocol.EndStream(tcpudp::PreciseNowMs());
            return true;
        }
        // A read that did not fill its buffer took everything that was waiting.
        if (held < room) {
            return consumed;
        }
    }
    return consumed;
}

// Passes received datagrams to the protocol. The local struct's destructor writes the collected
// stream bytes on every way out, including the early return.
bool TCPUDPEmulation::ReadDatagrams(tcpudp::TcpUdpProtocol& protocol) {
    struct Flush {
        TCPUDPEmulation& self;
        ~Flush() { self.FlushStream(); }
    } flush{*this};
    int packets = 0;
    bool consumed = false;
    // Only data packets count towards the limit of 10, so acknowledgements do not use it up. What
    // is left in the batch makes the next turn skip its wait.
    while (packets < kMaxPacketsPerRead && incoming_->Fill(udpSocket_)) {
        const tcpudp::IncomingDatagrams::Datagram d = incoming_->Take();
        consumed = true;
        // Datagrams carry no stream id: only the source address ties them to this tunnel.
        if (d.from.sin_addr.s_addr != peerAddress_.sin_addr.s_addr || d.from.sin_port != peerAddress_.sin_port) {
            continue;
        }
        const auto result = protocol.OnDatagram(d.bytes, tcpudp::PreciseNowMs());
        if (result == tcpudp::TcpUdpProtocol::DatagramResult::Stop) {
            // The remaining datagrams stay pending and are handled in a later turn.
            return consumed;
        }
        if (result == tcpudp::TcpUdpProtocol::DatagramResult::Packet) {
            ++packets;
        }
    }
    return consumed;
}

// Each turn waits, reads both sides, lets the protocol send and flushes the batch. The protocol
// object lives on this thread alone, so other threads reach it only through flags such as
// closeRequested_ and running_.
void TCPUDPEmulation::ProtocolLoop() {
    tcpudp::TcpUdpProtocol protocol(*this);
    protocol.Start(tcpudp::PreciseNowMs());
    std::vector<uint8_t> block;
    while (running_) {
        // The exchange clears the request, so each one queues a single close.
        if (closeRequested_.exchange(false)) {
            protocol.SendClose(tcpudp::PreciseNowMs());
        }
        protocol.NewTurn();
        // The local stream is waited for only when it would be read: a full window would
        // otherwise wake the loop at once on every turn. The wait ends at the protocol's next
        // deadline (a resend, a fast-retransmit mark, an acknowledgement), to the microsecond:
        // on a fast path those lie a few milliseconds apart. Datagrams read but not yet handled
        // are handled without waiting.
        const bool wantStream = !protocol.StreamEnded() && !protocol.Closing() && protocol.SendMapHasRoom();
        // poll ignores an entry whose descriptor is -1 and leaves its revents at 0.
        pollfd fds[2] = {{wantStream ? proxySocket_.load() : -1, POLLIN, 0}, {udpSocket_, POLLIN, 0}};
        const double before = tcpudp::PreciseNowMs();
        const double waitMs = incoming_->Pending()
                                  ? 0
                                  : std::max(protocol.NextDeadline(before, kLoopWaitMs) - before, kLeastWaitMs);
        // A wait of 10 ms becomes 10000000 ns, that is 0 seconds and 10000000 ns; the least wait
        // of 0.02 ms becomes about 20000 ns.
        const auto waitNs = static_cast<long>(waitMs * 1e6);
        const timespec timeout{waitNs / 1000000000L, waitNs % 1000000000L};
        const int ready = ::ppoll(fds, 2, &timeout, nullptr);
        bool consumed = false;
        // Hang-up and error also lead to a read, because recv is what turns them into an end of
        // stream or a close.
        if (wantStream && (fds[0].revents & (POLLIN | POLLHUP | POLLERR)) != 0) {
            consumed = ReadLocalStream(protocol, block);
        }
        if (incoming_->Pending() || (fds[1].revents & (POLLIN | POLLERR)) != 0) {
            // ReadDatagrams stands first because || would skip it once the local stream had
            // already consumed something.
            consumed = ReadDatagrams(protocol) || consumed;
            // Acknowledgements that made room in a full window: the application is most likely
            // waiting with more, and its bytes can leave in this turn's send step.
            if (!wantStream && !protocol.StreamEnded() && !protocol.Closing() && protocol.SendMapHasRoom()) {
                consumed = ReadLocalStream(protocol, block) || consumed;
            }
        }
        // Taken again because the reads above may have slept or blocked since the turn began.
        const double now = tcpudp::PreciseNowMs();
        protocol.StatisticsStep(now);
        protocol.SendStep(now);
        // Before the end check, so that a close queued in the last turn still goes out.
        FlushDatagrams();
        if (protocol.LoopShouldEnd(now)) {
            break;
        }
        // Readiness that brought nothing (an error condition) must not turn into a busy loop.
        if (ready > 0 && !consumed && !protocol.PacketSentThisTurn()) {
            sched_yield();
            SleepMs(1);
        }
    }
}

// ---- core -------------------------------------------------------------------------------

TCPUDPEmulation::TCPUDPEmulationsCore::TCPUDPEmulationsCore() : lastCleanupMs_(plat::MonotonicMs()) {}

// Disposes what is left, newest first. The lock is released before RemoveById, which takes it
// itself. An entry that another thread is disposing stays in the map until that thread's Forget,
// so the loop looks again.
TCPUDPEmulation::TCPUDPEmulationsCore::~TCPUDPEmulationsCore() {
    SleepMs(50);
    for (;;) {
        uint64_t last = 0;
        {
            std::lock_guard<std::mutex> guard(lock_);
            if (emulations_.empty()) {
                break;
            }
            last = std::prev(emulations_.end())->first;
        }
        RemoveById(last);
    }
}

void TCPUDPEmulation::TCPUDPEmulationsCore::Register(const std::shared_ptr<TCPUDPEmulation>& emulation) {
    std::lock_guard<std::mutex> guard(lock_);
    emulations_[emulation->id_] = emulation;
}

void TCPUDPEmulation::TCPUDPEmulationsCore::Forget(uint64_t id) {
    // Declared outside the lock's scope, so that if this was the last reference, the destructor
    // runs after the lock is released.
    std::shared_ptr<TCPUDPEmulation> dropped;
    {
        std::lock_guard<std::mutex> guard(lock_);
        const auto it = emulations_.find(id);
        if (it == emulations_.end()) {
            return;
        }
        dropped = std::move(it->second);
        emulations_.erase(it);
    }
}

size_t TCPUDPEmulation::TCPUDPEmulationsCore::Count() const {
    std::lock_guard<std::mutex> guard(lock_);
    return emulations_.size();
}

void TCPUDPEmulation::TCPUDPEmulationsCore::remove_emulation(TCPUDPEmulation* emulation) {
    if (emulation != nullptr) {
        // Reads the id through the pointer, so the emulation must still be alive at this call.
        RemoveById(emulation->id_);
    }
}

void TCPUDPEmulation::TCPUDPEmulationsCore::RemoveById(uint64_t id) {
    std::shared_ptr<TCPUDPEmulation> held;
    {
        std::lock_guard<std::mutex> guard(lock_);
        const auto it = emulations_.find(id);
        if (it == emulations_.end()) {
            return;
        }
        // If the flag is already set, a Dispose running elsewhere has claimed the entry and will
        // erase it through Forget.
        if (it->second->removedFromCore_.exchange(true)) {
            return;
        }
        held = std::move(it->second);
        emulations_.erase(it);
    }
    // Done without the lock, because Dispose sleeps, joins a thread and runs the callback, and
    // other users of the core would wait all that time.
    held->Dispose();
}

// Periodic clean-up, to be called from outside; calls that come before the interval has passed do
// nothing.
void TCPUDPEmulation::TCPUDPEmulationsCore::Run() {
    const uint64_t now = plat::MonotonicMs();
    std::vector<uint64_t> due;
    {
        std::lock_guard<std::mutex> guard(lock_);
        if (now - lastCleanupMs_ < CleanUpIntervalMs) {
            return;
        }
        lastCleanupMs_ = now;
        for (const auto& [id, emulation] : emulations_) {
            const uint64_t removal = emulation->GetRemovalTime();
            // Zero means the emulation has not closed yet. A removal time of 13000 is skipped at
            // tick 12999 and due at 13000.
            if (removal != 0 && removal <= now) {
                due.push_back(id);
            }
        }
    }
    // Ids are collected first because RemoveById takes the same lock and erases from the map
    // walked above. An id that has vanished in the meantime is simply not found.
    for (const uint64_t id : due) {
        RemoveById(id);
    }
}

} // namespace nodaralib
