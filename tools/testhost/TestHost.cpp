/*
 * Runs a scriptable TCP server for one client at a time on a reader thread of its own. That thread
 * accepts a connection, appends what arrives to a byte log, cuts the log into length-prefixed
 * frames and passes command frames to the registered handlers. Other threads send, wait on the
 * shared condition variable for progress, or write a byte into a pipe to wake the reader or ask it
 * to end the connection. One mutex guards the received state and the handlers, a second keeps
 * sends whole; where both are needed, the send mutex is taken first.
 */
#include "tools/testhost/TestHost.h"

#include <arpa/inet.h>
#include <cerrno>
#include <chrono>
#include <ctime>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <stdexcept>
#include <string>
#include <sys/socket.h>
#include <unistd.h>

namespace testhost {

namespace {

// These values travel as single bytes through the wake pipe. The other bytes written there, 'q'
// and 'r', only end a poll early, so a new request value must differ from both.
enum CloseRequest { kNoClose = 0, kOrderly = 1, kReset = 2 };

std::chrono::milliseconds Ms(uint32_t ms) {
    return std::chrono::milliseconds(ms);
}

} // namespace

TestHost::TestHost() : TestHost(Options{}) {}

TestHost::TestHost(Options options) : m_options(options) {
    m_listenFd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (m_listenFd < 0) {
        throw std::runtime_error("test host: socket failed");
    }
    const int on = 1;
    ::setsockopt(m_listenFd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    // Zero leaves the system's buffer size. A small buffer makes a client's sends block sooner
    // once StopReading is in effect.
    if (m_options.receiveBufferBytes > 0) {
        // Set on the listening socket so accepted connections start with it.
        ::setsockopt(m_listenFd, SOL_SOCKET, SO_RCVBUF, &m_options.receiveBufferBytes,
                     sizeof m_options.receiveBufferBytes);
    }
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(m_options.address);
    addr.sin_port = htons(m_options.port);
    socklen_t len = sizeof addr;
    // After bind, getsockname overwrites addr with the address really taken, so a requested port 0
    // turns into the port the system chose, which Port() then reports.
    if (::bind(m_listenFd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
        ::listen(m_listenFd, 8) != 0 ||
        ::getsockname(m_listenFd, reinterpret_cast<sockaddr*>(&addr), &len) != 0) {
        ::close(m_listenFd);
        // The destructor does not run for a constructor that throws, so each failure path closes
        // by hand what was opened so far.
        throw std::runtime_error("test host: cannot listen on loopback port " + std::to_string(m_options.port));
    }
    m_port = ntohs(addr.sin_port);
    // Non-blocking, so that the reader can drain the pipe until read fails instead of hanging once
    // it is empty.
    if (::pipe2(m_wakeFd, O_CLOEXEC | O_NONBLOCK) != 0) {
        ::close(m_listenFd);
        throw std::runtime_error("test host: pipe failed");
    }
    // Started last, because Run uses the listening socket and the pipe at once.
    m_thread = std::thread([this] { Run(); });
}

TestHost::~TestHost() {
    // The flag is set before the wake byte, so a poll ended by that byte finds it set. The
    // descriptors are closed only after the join, as the reader uses them until then.
    m_stop = true;
    const char c = 'q';
    [[maybe_unused]] auto n = ::write(m_wakeFd[1], &c, 1);
    m_thread.join();
    ::close(m_listenFd);
    ::close(m_wakeFd[0]);
    ::close(m_wakeFd[1]);
}

int TestHost::CurrentFd() const {
    std::lock_guard lock(m_mutex);
    return m_clientFd;
}

bool TestHost::WaitForClient(uint32_t timeoutMs) {
    std::unique_lock lock(m_mutex);
    return m_changed.wait_for(lock, Ms(timeoutMs), [this] { return m_clientFd >= 0; });
}

int TestHost::ConnectionCount() const {
    std::lock_guard lock(m_mutex);
    return m_connections;
}

bool TestHost::WaitForClientGone(uint32_t timeoutMs) {
    std::unique_lock lock(m_mutex);
    // Stays true after a connection ended until the next client is accepted, so a wait that begins
    // late still succeeds. Before the first client it is false.
    return m_changed.wait_for(lock, Ms(timeoutMs), [this] { return m_clientGone; });
}

std::vector<uint8_t> TestHost::ReceivedBytes() const {
    std::lock_guard lock(m_mutex);
    return m_received;
}

std::vector<HostFrame> TestHost::ReceivedFrames() const {
    std::lock_guard lock(m_mutex);
    return m_frames;
}

bool TestHost::WaitForBytes(size_t count, uint32_t timeoutMs) const {
    std::unique_lock lock(m_mutex);
    return m_changed.wait_for(lock, Ms(timeoutMs), [&] { return m_received.size() >= count; });
}

bool TestHost::WaitForFrames(size_t count, uint32_t timeoutMs) const {
    std::unique_lock lock(m_mutex);
    // Frames are recorded before their handlers run, so success here does not mean that the
    // handler for the last frame has finished.
    return m_changed.wait_for(lock, Ms(timeoutMs), [&] { return m_frames.size() >= count; });
}

void TestHost::OnCommand(uint8_t code, FrameHandler handler) {
    std::unique_lock lock(m_mutex);
    m_handlers[code] = std::move(handler);
    // A handler may replace itself or another one. On the reader thread the wait would be for the
    // very run that is calling, and would not end, so it is skipped there.
    if (std::this_thread::get_id() != m_readerThread) {
        m_changed.wait(lock, [&] { return m_runningCode != code; });
    }
}

bool TestHost::SendBytes(std::span<const uint8_t> bytes) {
    // Held for the whole loop, so that frames from several threads do not mix and ServeClient
    // cannot close the descriptor during a send.
    std::lock_guard sendLock(m_sendMutex);
    const int fd = CurrentFd();
    if (fd < 0) {
        return false;
    }
    size_t sent = 0;
    while (sent < bytes.size()) {
        // A send may take only part of the bytes; the loop continues from there. MSG_NOSIGNAL
        // turns a vanished client into an error return instead of a SIGPIPE that would end the
        // process.
        const ssize_t n = ::send(fd, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            return false;
        }
        sent += static_cast<size_t>(n);
    }
    return true;
}

bool TestHost::SendBytesOneByOne(std::span<const uint8_t> bytes, uint32_t pauseMs) {
    // The send mutex is taken anew for each byte, so another thread's send can land between two of
    // them.
    for (uint8_t byte : bytes) {
        const uint8_t one[1] = {byte};
        if (!SendBytes(one)) {
            return false;
        }
        std::this_thread::sleep_for(Ms(pauseMs));
    }
    return true;
}

bool TestHost::SendFrame(uint8_t kind, std::span<const uint8_t> body) {
    return SendBytes(MakeFrame(kind, body));
}

bool TestHost::SendCommand(uint8_t code, std::span<const uint8_t> data) {
    std::vector<uint8_t> body;
    body.reserve(1 + data.size());
    body.push_back(code);
    body.insert(body.end(), data.begin(), data.end());
    // Kind 1 marks a command frame, the kind for which HostFrame::Code reads the first body byte
    // as the code.
    return SendFrame(1, body);
}

bool TestHost::SendItems(uint8_t code, const ItemWriter& items) {
    return SendFrame(1, items.Command(code));
}

bool TestHost::SendHostVersion(double version) {
    std::vector<uint8_t> data;
    AppendDouble(data, version);
    return SendCommand(23, data);
}

bool TestHost::SendLoginAccepted() {
    return SendCommand(5);
}

bool TestHost::SendLoginRejected(uint8_t reason) {
    const uint8_t data[1] = {reason};
    return SendCommand(6, data);
}

bool TestHost::StreamFrames(int count, int32_t camera, uint32_t width, uint32_t height,
                            std::span<const uint8_t> picture) {
    std::array<uint16_t, 8> time{};
    {
        std::lock_guard lock(m_mutex);
        if (m_frameTime) {
            time = *m_frameTime;
        }
    }
    // Year 0 stands for no fixed time, so a time set with year 0 also falls back to the clock.
    if (time[0] == 0) {
        const auto now = std::chrono::system_clock::now();
        const std::time_t seconds = std::chrono::system_clock::to_time_t(now);
        std::tm local{};
        localtime_r(&seconds, &local);
        const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count() % 1000;
        // SYSTEMTIME order puts the day of the week before the day of the month. tm_year counts
        // from 1900 and tm_mon from 0, hence the additions; the weekday counts from Sunday as 0 in
        // both.
        time = {static_cast<uint16_t>(local.tm_year + 1900), static_cast<uint16_t>(local.tm_mon + 1),
                static_cast<uint16_t>(local.tm_wday),        static_cast<uint16_t>(local.tm_mday),
                static_cast<uint16_t>(local.tm_hour),        static_cast<uint16_t>(local.tm_min),
                static_cast<uint16_t>(local.tm_sec),         static_cast<uint16_t>(ms)};
    }
    std::array<uint8_t, 16> timeBytes{};
    for (size_t i = 0; i < time.size(); ++i) {
        // Low byte first: the year 2025 is 0x07E9 and becomes E9 07.
        timeBytes[2 * i] = static_cast<uint8_t>(time[i] & 0xff);
        timeBytes[2 * i + 1] = static_cast<uint8_t>(time[i] >> 8);
    }
    ItemWriter items;
    items.Int(7, camera)
        .Int(331, 0)
        .Byte(332, 0)
        .Byte(287, 0)
        .SixteenBytes(312, timeBytes)
        .Binary(288, PictureHeader(static_cast<int32_t>(width), static_cast<int32_t>(height),
                                   static_cast<uint32_t>(picture.size())))
        .Binary(334, picture);
    // Built once and sent `count` times, so all frames of one call carry the same time and
    // picture.
    const std::vector<uint8_t> frame = MakeFrame(1, items.Command(71));
    for (int i = 0; i < count; ++i) {
        if (!SendBytes(frame)) {
            return false;
        }
    }
    return true;
}

void TestHost::SetFrameTime(const std::array<uint16_t, 8>& time) {
    std::lock_guard lock(m_mutex);
    m_frameTime = time;
}

bool TestHost::RefusedOversizedFrame() const {
    std::lock_guard lock(m_mutex);
    return m_oversized;
}

bool TestHost::SendLengthWord(uint32_t length) {
    std::vector<uint8_t> word;
    AppendU32(word, length);
    return SendBytes(word);
}

void TestHost::StopReading() {
    m_reading = false;
}

void TestHost::ResumeReading() {
    // Set before the wake byte, so the reader's next poll asks for input again without waiting out
    // its timeout.
    m_reading = true;
    const char c = 'r';
    [[maybe_unused]] auto n = ::write(m_wakeFd[1], &c, 1);
}

// The reader thread does the closing, so call this from another thread; a handler calling it would
// hold up the reader for the full five seconds. The same holds for ResetClient.
void TestHost::CloseClient() {
    const char c = static_cast<char>(kOrderly);
    [[maybe_unused]] auto n = ::write(m_wakeFd[1], &c, 1);
    WaitForClientGone(5000);
}

void TestHost::ResetClient() {
    const char c = static_cast<char>(kReset);
    [[maybe_unused]] auto n = ::write(m_wakeFd[1], &c, 1);
    WaitForClientGone(5000);
}

void TestHost::Run() {
    {
        std::lock_guard lock(m_mutex);
        m_readerThread = std::this_thread::get_id();
    }
    while (!m_stop) {
        pollfd fds[2] = {{m_listenFd, POLLIN, 0}, {m_wakeFd[0], POLLIN, 0}};
        // The timeout bounds how long a change of m_stop can go unseen; a timeout or an error just
        // leads to another round.
        if (::poll(fds, 2, 100) <= 0) {
            continue;
        }
        if (fds[1].revents & POLLIN) {
            char drain[16];
            while (::read(m_wakeFd[0], drain, sizeof drain) > 0) {
            }
        }
        if (fds[0].revents & POLLIN) {
            const int fd = ::accept4(m_listenFd, nullptr, nullptr, SOCK_CLOEXEC);
            if (fd >= 0) {
                // Returns only when the connection has ended, which is what limits the host to one
                // client; others wait in the listen queue meanwhile.
                ServeClient(fd);
            }
        }
    }
}

void TestHost::ServeClient(int fd) {
    {
        std::lock_guard lock(m_mutex);
        m_clientFd = fd;
        m_clientGone = false;
        ++m_connections;
        // Cleared on accept rather than on close, so a test can still inspect what the last client
        // sent after it has gone.
        m_received.clear();
        m_frames.clear();
        m_parsed = 0;
        m_oversized = false;
    }
    m_changed.notify_all();

    int closeRequest = kNoClose;
    std::vector<uint8_t> chunk(256 * 1024);
    while (!m_stop && closeRequest == kNoClose) {
        // With no events asked for, unread bytes stay in the socket and fill its buffer, which in
        // the end stops the client's sends.
        pollfd fds[2] = {{fd, static_cast<short>(m_reading ? POLLIN : 0), 0}, {m_wakeFd[0], POLLIN, 0}};
        if (::poll(fds, 2, 50) < 0 && errno != EINTR) {
            break;
        }
        if (fds[1].revents & POLLIN) {
            char requests[16];
            ssize_t n;
            while ((n = ::read(m_wakeFd[0], requests, sizeof requests)) > 0) {
                for (ssize_t i = 0; i < n; ++i) {
                    if (requests[i] == kOrderly || requests[i] == kReset) {
                        closeRequest = requests[i];
                    }
                }
            }
        }
        if (closeRequest != kNoClose || !m_reading || !(fds[0].revents & (POLLIN | POLLHUP | POLLERR))) {
            continue;
        }
        const ssize_t got = ::recv(fd, chunk.data(), chunk.size(), 0);
        if (got < 0 && errno == EINTR) {
            continue;
        }
        // Zero means the client closed its side, a negative value an error such as a reset; both
        // end the service of this client.
        if (got <= 0) {
            break;
        }
        {
            std::lock_guard lock(m_mutex);
            m_received.insert(m_received.end(), chunk.begin(), chunk.begin() + got);
        }
        ParseFrames();
        m_changed.notify_all();
        // Checked after parsing, so whole frames that came before the oversized length word have
        // still been recorded and handled.
        if (RefusedOversizedFrame()) {
            break;
        }
    }

    if (closeRequest == kReset) {
        // Lingering for zero seconds makes close drop unsent data and send a reset instead of the
        // normal ending.
        const linger reset{1, 0};
        ::setsockopt(fd, SOL_SOCKET, SO_LINGER, &reset, sizeof reset);
    }
    {
        // SendBytes looks up the descriptor under this mutex, so it cannot go on using a number
        // that was closed and perhaps given to another socket.
        std::lock_guard sendLock(m_sendMutex);
        ::close(fd);
        std::lock_guard lock(m_mutex);
        m_clientFd = -1;
        m_clientGone = true;
    }
    m_changed.notify_all();
}

// Takes every complete frame from m_parsed on and leaves a partial one for the next call. The
// bytes stay in m_received for ReceivedBytes; m_parsed marks how far they were cut.
void TestHost::ParseFrames() {
    std::vector<HostFrame> fresh;
    {
        std::lock_guard lock(m_mutex);
        for (;;) {
            const size_t available = m_received.size() - m_parsed;
            if (available < 4) {
                break;
            }
            const uint8_t* p = m_received.data() + m_parsed;
            // Little-endian. The top byte is widened to unsigned first, since shifting it as an
            // int could reach the sign bit.
            const uint32_t length = p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<uint32_t>(p[3]) << 24);
            if (length > kMaxFrameLength) {
                m_oversized = true;
                break;
            }
            if (available - 4 < length) {
                break;
            }
            HostFrame frame;
            frame.length = length;
            // The length counts the kind byte. With length 5, p[4] is the kind, the body is the
            // four bytes p[5] to p[8], and m_parsed moves by 9. Length 0 is a frame without kind
            // or body, which no handler gets.
            if (length > 0) {
                frame.kind = p[4];
                frame.body.assign(p + 5, p + 4 + length);
            }
            m_frames.push_back(frame);
            fresh.push_back(std::move(frame));
            m_parsed += 4 + length;
        }
    }
    for (const HostFrame& frame : fresh) {
        FrameHandler handler;
        {
            std::lock_guard lock(m_mutex);
            auto it = m_handlers.find(static_cast<uint8_t>(frame.Code()));
            // Code() is -1 for frames that are not commands, and the cast turns that into 255;
            // without this test a handler for code 255 would get them.
            if (frame.Code() >= 0 && it != m_handlers.end()) {
                handler = it->second;
                m_runningCode = frame.Code();
            }
        }
        if (handler) {
            // Runs a copy without holding m_mutex, because handlers send, and sending locks that
            // mutex. The copy also survives a handler that replaces itself.
            handler(*this, frame);
            // Destroys the copy and its captures before the code is marked as finished, so nothing
            // of the old handler is left when a waiting OnCommand returns.
            handler = nullptr;
            {
                std::lock_guard lock(m_mutex);
                m_runningCode = -1;
            }
            m_changed.notify_all();
        }
    }
}

} // namespace testhost
