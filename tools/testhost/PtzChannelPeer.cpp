/*
 * Plays the listening end of a command channel on a thread of its own. Run accepts a client and
 * hands it to Serve, which gathers the received bytes into length-prefixed frames and passes each
 * whole body to DecodeChannelCommand. Decoded commands and the connection and refusal counts are
 * kept under m_mutex, and each change wakes WaitForCommands. The destructor stops both loops
 * through m_stop and a wake pipe, and joins the thread before the descriptors close.
 */
#include "tools/testhost/PtzChannelPeer.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <fcntl.h>
#include <stdexcept>

namespace testhost {

namespace {

constexpr uint16_t kI4 = 3;
constexpr uint16_t kBstr = 8;
constexpr uint16_t kArrayFlag = 0x2000;
// Frames longer than this are not test traffic: the connection ends.
constexpr uint32_t kMaxFrame = 1 << 20;

// Bytes of a single fixed-size value by type, -1 for a type that is not one.
int FixedSize(uint16_t type) {
    // Types 0 and 1 have no body, so their 0 is a real size: Take(0) succeeds and the decoder
    // moves on to the next parameter.
    switch (type) {
    case 0:
    case 1: return 0;
    case 16:
    case 17: return 1;
    case 2:
    case 11:
    case 18: return 2;
    case 3:
    case 4:
    case 19:
    case 22:
    case 23: return 4;
    case 5:
    case 6:
    case 7:
    case 20:
    case 21: return 8;
    default: return -1;
    }
}

// Bounds-checked little-endian cursor. A failed read leaves m_at where it was, and m_at never
// passes the size, so the subtraction in Take cannot wrap.
class Reader {
public:
    explicit Reader(std::span<const uint8_t> bytes) : m_bytes(bytes) {}
    bool Take(size_t count, std::span<const uint8_t>& out) {
        if (m_bytes.size() - m_at < count) {
            return false;
        }
        out = m_bytes.subspan(m_at, count);
        m_at += count;
        return true;
    }
    bool U16(uint16_t& v) {
        std::span<const uint8_t> b;
        if (!Take(2, b)) {
            return false;
        }
        v = static_cast<uint16_t>(b[0] | b[1] << 8);
        return true;
    }
    bool U32(uint32_t& v) {
        std::span<const uint8_t> b;
        if (!Take(4, b)) {
            return false;
        }
        v = static_cast<uint32_t>(b[0]) | static_cast<uint32_t>(b[1]) << 8 | static_cast<uint32_t>(b[2]) << 16 |
            static_cast<uint32_t>(b[3]) << 24;
        return true;
    }
    bool AtEnd() const { return m_at == m_bytes.size(); }

private:
    std::span<const uint8_t> m_bytes;
    size_t m_at = 0;
};

// Picks one to four bytes by range: U+20AC falls below 0x10000 and gives E2 82 AC. Surrogates are
// not checked here, so Utf8Of replaces them first.
void AppendUtf8(std::string& out, uint32_t cp) {
    if (cp < 0x80) {
        out.push_back(static_cast<char>(cp));
    } else if (cp < 0x800) {
        out.push_back(static_cast<char>(0xC0 | cp >> 6));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else if (cp < 0x10000) {
        out.push_back(static_cast<char>(0xE0 | cp >> 12));
        out.push_back(static_cast<char>(0x80 | (cp >> 6 & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | cp >> 18));
        out.push_back(static_cast<char>(0x80 | (cp >> 12 & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp >> 6 & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    }
}

// UTF-16 code units (little-endian) as UTF-8; a lone surrogate becomes U+FFFD.
std::string Utf8Of(std::span<const uint8_t> units) {
    std::string out;
    for (size_t i = 0; i + 1 < units.size(); i += 2) {
        uint32_t u = units[i] | units[i + 1] << 8;
        if (u >= 0xD800 && u < 0xDC00 && i + 3 < units.size()) {
            const uint32_t low = units[i + 2] | units[i + 3] << 8;
            if (low >= 0xDC00 && low < 0xE000) {
                // A pair joins into one code point: D83D DE00 gives 0x10000 + 0xF400 + 0x200 =
                // 0x1F600. The extra step of i skips the low half.
                u = 0x10000 + ((u - 0xD800) << 10) + (low - 0xDC00);
                i += 2;
            } else {
                u = 0xFFFD;
            }
        } else if (u >= 0xD800 && u < 0xE000) {
            u = 0xFFFD;
        }
        AppendUtf8(out, u);
    }
    return out;
}

} // namespace

std::optional<ChannelCommand> DecodeChannelCommand(std::span<const uint8_t> body) {
    Reader in(body);
    std::span<const uint8_t> tag;
    uint32_t code = 0;
    uint16_t count = 0;
    if (!in.Take(1, tag) || tag[0] != 1 || !in.U32(code) || !in.U16(count)) {
        return std::nullopt;
    }
    ChannelCommand command;
    command.code = static_cast<int32_t>(code);
    for (uint16_t i = 0; i < count; ++i) {
        uint32_t param = 0;
        uint16_t type = 0;
        if (!in.U32(param) || !in.U16(type) || (type & kArrayFlag) != 0) {
            return std::nullopt;
        }
        if (type == kBstr) {
            uint16_t units = 0;
            std::span<const uint8_t> text;
            // The count is in UTF-16 units, two bytes each. Text of other parameters is still
            // taken, to reach the next parameter.
            if (!in.U16(units) || !in.Take(2u * units, text)) {
                return std::nullopt;
            }
            if (param == 506) {
                command.text = Utf8Of(text);
            }
            continue;
        }
        const int size = FixedSize(type);
        std::span<const uint8_t> value;
        // The sign test has to come first: -1 cast to size_t would be a huge count. An unknown
        // type ends the decoding because the start of the next parameter cannot be found.
        if (size < 0 || !in.Take(static_cast<size_t>(size), value)) {
            return std::nullopt;
        }
        // Other types under 504 or 505 are skipped and leave the field empty, without refusing the
        // command. kI4 has a size of 4, so value[0] to value[3] exist.
        if (type == kI4 && (param == 504 || param == 505)) {
            const int32_t v = static_cast<int32_t>(static_cast<uint32_t>(value[0]) | static_cast<uint32_t>(value[1]) << 8 |
                                                   static_cast<uint32_t>(value[2]) << 16 |
                                                   static_cast<uint32_t>(value[3]) << 24);
            (param == 504 ? command.ptzCode : command.hostCamera) = v;
        }
    }
    if (!in.AtEnd()) {
        return std::nullopt;
    }
    return command;
}

PtzChannelPeer::PtzChannelPeer(uint32_t address, uint16_t port) {
    m_listenFd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (m_listenFd < 0) {
        throw std::runtime_error("PTZ channel peer: socket failed");
    }
    const int on = 1;
    ::setsockopt(m_listenFd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(address);
    addr.sin_port = htons(port);
    // The constructor throws on failure, so the destructor will not run and the socket has to be
    // closed here.
    if (::bind(m_listenFd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || ::listen(m_listenFd, 4) != 0 ||
        ::pipe2(m_wakeFd, O_CLOEXEC | O_NONBLOCK) != 0) {
        ::close(m_listenFd);
        throw std::runtime_error("PTZ channel peer: cannot listen on port " + std::to_string(port));
    }
    // Started last, when the socket, the wake pipe and all members are ready for Run.
    m_thread = std::thread([this] { Run(); });
}

PtzChannelPeer::~PtzChannelPeer() {
    m_stop = true;
    const char c = 's';
    // Nothing reads this byte, so the pipe stays readable and wakes whichever poll comes next, in
    // Serve and then in Run.
    [[maybe_unused]] auto n = ::write(m_wakeFd[1], &c, 1);
    m_thread.join();
    ::close(m_listenFd);
    ::close(m_wakeFd[0]);
    ::close(m_wakeFd[1]);
}

std::vector<ChannelCommand> PtzChannelPeer::Received() const {
    std::lock_guard lock(m_mutex);
    return m_received;
}

int PtzChannelPeer::ConnectionCount() const {
    std::lock_guard lock(m_mutex);
    return m_connections;
}

int PtzChannelPeer::RefusedFrames() const {
    std::lock_guard lock(m_mutex);
    return m_refused;
}

bool PtzChannelPeer::WaitForCommands(size_t count, uint32_t timeoutMs) const {
    std::unique_lock lock(m_mutex);
    // Counts commands since construction, as m_received is never emptied; to wait for one more,
    // pass the earlier total plus one. Gives false on timeout.
    return m_changed.wait_for(lock, std::chrono::milliseconds(timeoutMs), [&] { return m_received.size() >= count; });
}

void PtzChannelPeer::Run() {
    while (!m_stop) {
        pollfd fds[2] = {{m_listenFd, POLLIN, 0}, {m_wakeFd[0], POLLIN, 0}};
        if (::poll(fds, 2, 100) <= 0 || m_stop) {
            continue;
        }
        if (fds[0].revents & POLLIN) {
            const int fd = ::accept4(m_listenFd, nullptr, nullptr, SOCK_CLOEXEC);
            if (fd >= 0) {
                {
                    std::lock_guard lock(m_mutex);
                    ++m_connections;
                }
                m_changed.notify_all();
                // Serving on this same thread leaves further clients in the listen queue until
                // this one ends.
                Serve(fd);
                ::close(fd);
            }
        }
    }
}

void PtzChannelPeer::Serve(int fd) {
    std::vector<uint8_t> pending;
    std::vector<uint8_t> chunk(64 * 1024);
    while (!m_stop) {
        pollfd fds[2] = {{fd, POLLIN, 0}, {m_wakeFd[0], POLLIN, 0}};
        if (::poll(fds, 2, 100) < 0 && errno != EINTR) {
            return;
        }
        // Hang-ups and errors go on to recv as well, whose result then ends the connection.
        if (m_stop || !(fds[0].revents & (POLLIN | POLLHUP | POLLERR))) {
            continue;
        }
        const ssize_t got = ::recv(fd, chunk.data(), chunk.size(), 0);
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got <= 0) {
            return;
        }
        pending.insert(pending.end(), chunk.begin(), chunk.begin() + got);
        size_t at = 0;
        while (pending.size() - at >= 4) {
            const uint8_t* p = pending.data() + at;
            const uint32_t total = static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
                                   static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[3]) << 24;
            std::optional<ChannelCommand> command;
            if (total >= 4 && total <= kMaxFrame && pending.size() - at < total) {
                break; // the rest comes later
            }
            if (total >= 4 && total <= kMaxFrame) {
                // The length counts its own four bytes: a command without parameters is 11, of
                // which 7 are body. A length outside 4 to kMaxFrame leaves command empty and is
                // refused below.
                command = DecodeChannelCommand(std::span<const uint8_t>(p + 4, total - 4));
            }
            if (!command) {
                {
                    std::lock_guard lock(m_mutex);
                    ++m_refused;
                }
                m_changed.notify_all();
                return;
            }
            {
                std::lock_guard lock(m_mutex);
                m_received.push_back(std::move(*command));
            }
            m_changed.notify_all();
            at += total;
        }
        // Removes only the frames handled: with 15 bytes pending and a first frame of 11, the last
        // 4 stay as the start of the next.
        pending.erase(pending.begin(), pending.begin() + static_cast<std::ptrdiff_t>(at));
    }
}

} // namespace testhost
