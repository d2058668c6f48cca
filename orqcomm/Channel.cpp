/*
 * Carries commands over one TCP connection as length-prefixed frames, both directions driven by a
 * single poll loop. Enqueue puts a command in the queue and signals an eventfd; Run wakes on that
 * descriptor or on the socket, hands complete incoming frames to the owner and drains the queue
 * while the socket has room. A frame cut short in either direction is kept and resumed later.
 * Separate mutexes guard the receive and the send state. The stop flag outlives Run and Connect,
 * so a stopped channel needs Rearm, and Reset to shed old data, before its next connection.
 */
#include "orqcomm/Channel.h"

#include "orqcomm/NetworkCommand.h"
#include "orqcomm/OrqErrors.h"
#include "platform/bytes/LittleEndian.h"
#include "platform/net/NetInfo.h"
#include "platform/net/SockAddrV4.h"
#include "platform/net/SocketError.h"

#include <cerrno>
#include <chrono>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

namespace orq {

namespace {
constexpr HRESULT kPeerClosed = plat::HresultFromWsa(plat::WSAECONNRESET);
constexpr HRESULT kWouldBlock = plat::HresultFromWsa(plat::WSAEWOULDBLOCK);
} // namespace

HRESULT SocketErrorToHResult() {
    const int error = plat::WsaGetLastError();
    return error > 0 ? plat::HresultFromWsa(error) : static_cast<HRESULT>(error);
}

std::optional<plat::SockAddrV4> ResolveHostV4(const std::string& host, uint16_t port) {
    std::optional<plat::SockAddrV4> address = plat::ResolveHostV4(host, port);
    if (!address) {
        // Callers report every unresolved name with this one error.
        plat::WsaSetLastError(plat::WSAEADDRNOTAVAIL);
    }
    return address;
}

bool ConnectSocket(plat::Socket& socket, const std::string& host, uint16_t port) {
    const std::optional<plat::SockAddrV4> address = ResolveHostV4(host, port);
    return address && socket.Connect(*address);
}

HRESULT SendFramedCommand(plat::Socket& socket, IOrqNetworkCommand* command,
                          std::vector<uint8_t>& remainder) {
    remainder.clear();
    ComPtr<IPersistStreamInit> persist;
    if (!command || Failed(command->QueryInterface(IID_IPersistStreamInit, persist.AsOut()))) {
        return E_NOINTERFACE;
    }
    // Saving to memory first gives the length that the header needs, and a command that fails to
    // persist puts nothing on the wire.
    auto stream = CreateMemoryStream();
    if (HRESULT hr = persist->Save(stream.Get(), true); Failed(hr)) {
        return hr;
    }
    const auto body = stream->Data();
    if (body.size() >= 0x7FFFFFFF) {
        return E_FAIL;
    }
    const uint32_t total = static_cast<uint32_t>(body.size()) + 4;
    uint8_t header[4];
    plat::StoreU32(header, total);
    const plat::ConstBuffer buffers[2] = {{header, 4}, {body.data(), body.size()}};
    const int sent = socket.SendMsg(buffers);
    if (sent == plat::kSocketError) {
        return SocketErrorToHResult();
    }
    // sent counts header and body together. With a 10-byte body the total is 14: sent 2 leaves
    // header bytes 2 and 3 plus the whole body, while sent 9 leaves no header bytes and the body
    // from offset 5.
    if (static_cast<uint32_t>(sent) < total) {
        // Keep the byte stream framed: the rest goes out before anything else.
        remainder.assign(header + std::min<uint32_t>(4, sent), header + 4);
        const uint32_t bodySent = sent > 4 ? sent - 4 : 0;
        remainder.insert(remainder.end(), body.begin() + bodySent, body.end());
    }
    return S_OK;
}

Channel::Channel() : wakeFd_(eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC)) {}

Channel::~Channel() {
    if (wakeFd_ >= 0) {
        close(wakeFd_);
    }
}

void Channel::Wake() {
    const uint64_t one = 1;
    // The eventfd adds up its writes, so several wake-ups may merge into one. That is enough,
    // because Drain goes on until the queue is empty or the socket is full.
    [[maybe_unused]] ssize_t n = write(wakeFd_, &one, sizeof one);
}

void Channel::Reset() {
    {
        std::lock_guard guard(receiveLock_);
        received_ = 0;
    }
    // Declared before the guard and therefore destroyed after it: the commands are released
    // outside sendLock_, where a release that calls back into the channel cannot deadlock.
    std::deque<ComPtr<IOrqNetworkCommand>> dropped;
    std::lock_guard guard(sendLock_);
    dropped.swap(queue_);
    remainder_.clear();
}

HRESULT Channel::Enqueue(IOrqNetworkCommand* command) {
    try {
        std::lock_guard guard(sendLock_);
        queue_.emplace_back(command);
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    }
    Wake();
    return S_OK;
}

int32_t Channel::Unsent() {
    std::lock_guard guard(sendLock_);
    return static_cast<int32_t>(queue_.size());
}

void Channel::Stop() {
    // The flag is set before the wake-up. In the other order a loop could consume the wake-up,
    // still see false and go back to waiting.
    stop_ = true;
    Wake();
}

HRESULT Channel::Connect(plat::Socket& socket, const plat::SockAddrV4& address, uint32_t timeoutMs) {
    if (stop_) {
        return S_FALSE;
    }
    if (socket.ConnectNonBlocking(address)) {
        return S_OK;
    }
    if (plat::WsaGetLastError() != plat::WSAEWOULDBLOCK) {
        return SocketErrorToHResult();
    }
    // A fixed deadline, so that wake-ups and interrupted polls do not extend the wait: 300 ms into
    // a timeout of 1000 ms, the next poll gets 700.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
        if (stop_) {
            return S_FALSE;
        }
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) {
            plat::WsaSetLastError(plat::WSAETIMEDOUT);
            return SocketErrorToHResult();
        }
        pollfd fds[2] = {{socket.Fd(), POLLOUT, 0}, {wakeFd_, POLLIN, 0}};
        if (poll(fds, 2, static_cast<int>(left.count())) < 0) {
            if (errno == EINTR) {
                continue;
            }
            plat::WsaSetLastErrorFromErrno();
            return SocketErrorToHResult();
        }
        if (stop_) {
            return S_FALSE;
        }
        if (fds[0].revents != 0) {
            // Readiness only says that the attempt has ended; the pending error tells a connection
            // from a refusal.
            if (const int error = socket.PendingError(); error != 0) {
                plat::WsaSetLastError(error);
                return SocketErrorToHResult();
            }
            return S_OK;
        }
        if (fds[1].revents & POLLIN) {
            uint64_t count = 0; // a wake-up without the stop request
            [[maybe_unused]] ssize_t r = read(wakeFd_, &count, sizeof count);
        }
    }
}

void Channel::Rearm() {
    stop_ = false;
}

// Sends the tail of a frame that was cut short. The tail is swapped out so that the send runs
// without sendLock_, and whatever would not go is put back. kWouldBlock then keeps Drain from
// starting a new frame, whose bytes would land inside this one.
HRESULT Channel::FinishRemainder(plat::Socket& socket) {
    std::vector<uint8_t> rest;
    {
        std::lock_guard guard(sendLock_);
        rest.swap(remainder_);
    }
    if (rest.empty()) {
        return S_OK;
    }
    const int sent = socket.Send(rest.data(), rest.size());
    if (sent == plat::kSocketError) {
        const HRESULT hr = SocketErrorToHResult();
        if (hr == kWouldBlock) {
            std::lock_guard guard(sendLock_);
            remainder_.swap(rest);
        }
        return hr;
    }
    if (static_cast<size_t>(sent) < rest.size()) {
        std::lock_guard guard(sendLock_);
        remainder_.assign(rest.begin() + sent, rest.end());
        return kWouldBlock;
    }
    return S_OK;
}

// Sends until the queue is empty (S_OK) or the socket is full (kWouldBlock). The lock covers only
// the access to the queue, so a send does not hold up Enqueue; the command being sent is meanwhile
// missing from Unsent's count.
HRESULT Channel::Drain(plat::Socket& socket) {
    if (HRESULT hr = FinishRemainder(socket); Failed(hr)) {
        return hr;
    }
    for (;;) {
        ComPtr<IOrqNetworkCommand> command;
        {
            std::lock_guard guard(sendLock_);
            if (queue_.empty()) {
                return S_OK;
            }
            command = std::move(queue_.front());
            queue_.pop_front();
        }
        std::vector<uint8_t> rest;
        const HRESULT hr = SendFramedCommand(socket, command.Get(), rest);
        if (hr == kWouldBlock) {
            std::lock_guard guard(sendLock_);
            queue_.push_front(std::move(command)); // nothing went out: it stays first
            return hr;
        }
        if (Failed(hr)) {
            return hr;
        }
        // Part of the frame has gone out, so the command must not return to the queue: the peer
        // would get its first bytes twice.
        if (!rest.empty()) {
            std::lock_guard guard(sendLock_);
            remainder_ = std::move(rest);
            return kWouldBlock;
        }
    }
}

HRESULT Channel::ReadSome(plat::Socket& socket, void* into, uint32_t bytes, uint32_t& got) {
    got = 0;
    const int n = socket.Recv(into, bytes);
    if (n == plat::kSocketError) {
        const HRESULT hr = SocketErrorToHResult();
        // Would-block becomes S_OK with got 0, which Receive takes as nothing more for now; a Recv
        // of 0 is the peer's close.
        return hr == kWouldBlock ? S_OK : hr;
    }
    if (n == 0) {
        return kPeerClosed;
    }
    got = static_cast<uint32_t>(n); // only what actually arrived counts
    return S_OK;
}

HRESULT Channel::Receive(plat::Socket& socket, Owner& owner) {
    int available = socket.BytesAvailable();
    if (available == plat::kSocketError) {
        return SocketErrorToHResult();
    }
    // Each pass completes at most one frame, from state that outlives the call. received_ counts
    // the length word and the body together: in a frame of 10 the body has 6 bytes, and at
    // received_ 7 the next byte goes to body_[3] with 3 still to come.
    while (available > 0) {
        std::vector<uint8_t> frame;
        {
            std::lock_guard guard(receiveLock_);
            auto left = static_cast<uint32_t>(available);
            while (received_ < 4 && left > 0) {
                uint32_t got = 0;
                if (HRESULT hr =
                        ReadSome(socket, lengthWord_ + received_, std::min(4 - received_, left), got);
                    Failed(hr)) {
                    return hr;
                }
                if (got == 0) {
                    return S_OK;
                }
                received_ += got;
                left -= got;
                if (received_ == 4) {
                    frameLength_ = plat::LoadU32(lengthWord_);
                    // Checked before the allocation, because the peer chooses this number. Below 4
                    // the subtraction for the body size would wrap; exactly 4 means an empty body.
                    if (frameLength_ < 4 || frameLength_ > kMaxFrameBytes) {
                        return E_OUTOFMEMORY;
                    }
                    try {
                        body_.assign(frameLength_ - 4, 0);
                    } catch (const std::bad_alloc&) {
                        return E_OUTOFMEMORY;
                    }
                }
            }
            if (received_ >= 4 && received_ < frameLength_) {
                if (left == 0) {
                    return S_OK;
                }
                uint32_t got = 0;
                if (HRESULT hr = ReadSome(socket, body_.data() + (received_ - 4),
                                          std::min(frameLength_ - received_, left), got);
                    Failed(hr)) {
                    return hr;
                }
                received_ += got;
                if (received_ < frameLength_) {
                    return S_OK; // the rest comes with the next data
                }
            }
            if (received_ < 4 || received_ < frameLength_) {
                return S_OK;
            }
            // The state is ready for the next frame before the lock ends. The owner is called
            // without receiveLock_, so FireReceived can call Reset without deadlocking on it.
            received_ = 0;
            frame.swap(body_);
        }
        auto command = MakeObject<CNetworkCommand>();
        auto stream = CreateMemoryStream(std::move(frame));
        if (HRESULT hr = command->Load(stream.Get()); Failed(hr)) {
            return hr;
        }
        owner.FireReceived(command.Get());
        available = socket.BytesAvailable();
        if (available == plat::kSocketError) {
            return SocketErrorToHResult();
        }
    }
    return S_OK;
}

HRESULT Channel::Run(plat::Socket& socket, Owner& owner) {
    if (stop_) {
        return S_OK;
    }
    if (!socket.SetNonBlocking(true)) {
        return SocketErrorToHResult();
    }
    // Starts true so that commands queued before Run go out at the first writable event. Later
    // POLLOUT is requested only after a would-block, since a socket with room stays writable and
    // would make poll return without pause.
    bool writeWait = true;
    for (;;) {
        pollfd fds[2] = {{socket.Fd(), static_cast<short>(POLLIN | (writeWait ? POLLOUT : 0)), 0},
                         {wakeFd_, POLLIN, 0}};
        const int n = poll(fds, 2, -1);
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            return S_OK; // a failed wait ends the loop like the stop request
        }
        if (stop_) {
            return S_OK;
        }
        if (fds[0].revents & (POLLIN | POLLHUP | POLLERR)) {
            const int before = socket.BytesAvailable();
            if (HRESULT hr = Receive(socket, owner); Failed(hr)) {
                return hr;
            }
            if (before == 0) {
                // Readable with nothing to read: the peer has closed (or reset).
                uint8_t probe = 0;
                // The peek leaves a byte that arrived after the count in the socket, where the
                // next Receive finds it.
                const ssize_t got = recv(socket.Fd(), &probe, 1, MSG_PEEK | MSG_DONTWAIT);
                if (got == 0 || (got < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR)) {
                    return kPeerClosed;
                }
            }
        }
        bool drain = false;
        if (writeWait && (fds[0].revents & POLLOUT)) {
            writeWait = false;
            drain = true;
        }
        if (fds[1].revents & POLLIN) {
            uint64_t count = 0;
            [[maybe_unused]] ssize_t r = read(wakeFd_, &count, sizeof count);
            // While the socket is full the wake-up is consumed without a send; the new command
            // follows once POLLOUT reports room.
            drain = drain || !writeWait;
        }
        if (stop_) {
            return S_OK;
        }
        if (drain && !writeWait) {
            const HRESULT hr = Drain(socket);
            if (hr == kWouldBlock) {
                writeWait = true;
            } else if (Failed(hr)) {
                return hr;
            }
        }
        if (stop_) {
            return S_OK;
        }
    }
}

} // namespace orq
