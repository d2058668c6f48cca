/*
 * Plays a modem on the master end of a pseudo terminal, while a client uses the slave end as its
 * serial port. Start opens the terminal and runs one thread, which waits on the stop pipe, the
 * terminal and, once dialled, the host's socket. Bytes from the client are commands until a dial
 * connects, then they go straight to the host; bytes from the host are regrouped into frames and
 * padded before they go on the line. Host socket, script and partial input belong to that thread;
 * other threads see the command list through a lock and the connected flag as an atomic.
 */
#include "tools/softmodem/SoftModem.h"

#include <arpa/inet.h>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <pty.h>
#include <sys/socket.h>
#include <termios.h>
#include <unistd.h>

namespace softmodem {

namespace {

constexpr uint32_t kMaxFrame = 500000;

// Resetting to -1 makes a second close harmless, and for m_host it also tells Run to leave the
// host out of its poll.
void CloseFd(int& fd) {
    if (fd >= 0) {
        ::close(fd);
        fd = -1;
    }
}

} // namespace

SoftModem::SoftModem(Options options) : m_options(std::move(options)) {
    m_script.assign(m_options.script.begin(), m_options.script.end());
}

SoftModem::~SoftModem() {
    Stop();
}

bool SoftModem::Start() {
    char name[256] = {};
    if (openpty(&m_master, &m_slave, name, nullptr, nullptr) != 0) {
        return false;
    }
    // Raw mode keeps the terminal from echoing the modem's answers back to it, holding input until
    // a line ends, or translating CR and LF, which would damage binary frames.
    termios t{};
    tcgetattr(m_slave, &t);
    cfmakeraw(&t);
    tcsetattr(m_slave, TCSANOW, &t);
    fcntl(m_master, F_SETFL, fcntl(m_master, F_GETFL) | O_NONBLOCK);
    if (pipe(m_stopPipe) != 0) {
        return false;
    }
    m_devicePath = name;
    m_thread = std::thread([this] { Run(); });
    return true;
}

void SoftModem::Stop() {
    // The byte wakes the thread from a poll without timeout. Descriptors are closed only after the
    // join, since the thread uses them until it ends. Without a running thread this step is
    // skipped, so a repeated Stop does no harm.
    if (m_thread.joinable()) {
        const char stop = 1;
        [[maybe_unused]] const ssize_t n = ::write(m_stopPipe[1], &stop, 1);
        m_thread.join();
    }
    CloseFd(m_host);
    CloseFd(m_master);
    CloseFd(m_slave);
    CloseFd(m_stopPipe[0]);
    CloseFd(m_stopPipe[1]);
}

std::vector<std::string> SoftModem::Commands() const {
    std::lock_guard lock(m_lock);
    return m_commands;
}

void SoftModem::Run() {
    uint8_t buffer[4096];
    for (;;) {
        pollfd fds[3] = {{m_stopPipe[0], POLLIN, 0}, {m_master, POLLIN, 0}, {m_host, POLLIN, 0}};
        const nfds_t count = m_host >= 0 ? 3 : 2;
        if (::poll(fds, count, -1) < 0) {
            if (errno == EINTR) {
                continue;
            }
            return;
        }
        if (fds[0].revents != 0) {
            return;
        }
        if ((fds[1].revents & POLLIN) != 0) {
            const ssize_t n = ::read(m_master, buffer, sizeof buffer);
            if (n > 0) {
                OnLineBytes(buffer, static_cast<size_t>(n));
            }
        }
        // Use count here, not m_host: the bytes handled just above may have dialled and opened
        // m_host after the poll, so its entry was never polled.
        if (count == 3 && fds[2].revents != 0) {
            const ssize_t n = ::recv(m_host, buffer, sizeof buffer, 0);
            if (n > 0) {
                OnHostBytes(buffer, static_cast<size_t>(n));
            } else {
                // The host hung up: back to command mode.
                CloseFd(m_host);
                m_connected = false;
                // A frame cut short by the hang-up must not become the head of the next
                // connection's first frame.
                m_fromHost.clear();
            }
        }
    }
}

void SoftModem::OnLineBytes(const uint8_t* data, size_t size) {
    if (m_connected.load()) {
        // The client's frames are padded already; a host ignores the pad.
        size_t done = 0;
        while (done < size) {
            // A send may take only part of the data. MSG_NOSIGNAL turns a closed connection into
            // an error instead of a SIGPIPE that would end the process.
            const ssize_t n = ::send(m_host, data + done, size - done, MSG_NOSIGNAL);
            if (n <= 0) {
                return;
            }
            done += static_cast<size_t>(n);
        }
        return;
    }
    // A command may arrive in pieces: after "AT\rATD5" the first part is answered and "ATD5" waits
    // here for its CR.
    m_commandLine.append(reinterpret_cast<const char*>(data), size);
    size_t cr;
    while ((cr = m_commandLine.find('\r')) != std::string::npos) {
        const std::string command = m_commandLine.substr(0, cr);
        m_commandLine.erase(0, cr + 1);
        {
            // Recorded before the answer goes out, so whoever has read the answer finds the
            // command in Commands.
            std::lock_guard lock(m_lock);
            m_commands.push_back(command);
        }
        if (command == "AT" || command == "ATZ") {
            Answer("OK");
        } else if (command.rfind("ATD", 0) == 0) {
            std::string answer = "CONNECT 33600";
            if (!m_script.empty()) {
                answer = m_script.front();
                m_script.pop_front();
            }
            // The host is dialled before CONNECT is told, so a failure can still become NO
            // CARRIER. Host data cannot overtake the answer, because this same thread reads it
            // later.
            if (answer.find("CONNECT") != std::string::npos && !ConnectHost()) {
                answer = "NO CARRIER";
            }
            if (!answer.empty()) {
                Answer(answer);
            }
        } else if (!command.empty()) {
            Answer("ERROR");
        }
    }
}

bool SoftModem::ConnectHost() {
    m_host = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(m_options.hostPort);
    // inet_pton takes a numeric IPv4 address, not a host name. Any failure puts m_host back to -1.
    if (m_host < 0 || inet_pton(AF_INET, m_options.hostAddress.c_str(), &address.sin_addr) != 1 ||
        ::connect(m_host, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
        CloseFd(m_host);
        return false;
    }
    m_connected = true;
    return true;
}

void SoftModem::OnHostBytes(const uint8_t* data, size_t size) {
    m_fromHost.insert(m_fromHost.end(), data, data + size);
    for (;;) {
        if (m_fromHost.size() < 4) {
            return;
        }
        // The length is little-endian and does not count its own four bytes.
        const uint32_t length = static_cast<uint32_t>(m_fromHost[0]) | static_cast<uint32_t>(m_fromHost[1]) << 8 |
                                static_cast<uint32_t>(m_fromHost[2]) << 16 |
                                static_cast<uint32_t>(m_fromHost[3]) << 24;
        if (length > kMaxFrame) {
            // Not a frame: passed on as it came, the client refuses it.
            WriteLine(m_fromHost.data(), m_fromHost.size());
            m_fromHost.clear();
            return;
        }
        if (m_fromHost.size() < 4 + static_cast<size_t>(length)) {
            return;
        }
        std::vector<uint8_t> frame(m_fromHost.begin(), m_fromHost.begin() + 4 + length);
        m_fromHost.erase(m_fromHost.begin(), m_fromHost.begin() + 4 + length);
        // A length of 13 becomes 14 and one zero byte follows the body. Adding one to a low byte
        // of 0x0D never carries, so the other length bytes keep their values.
        if ((length & 0xFF) == 13) {
            const uint32_t padded = length + 1;
            for (int i = 0; i < 4; ++i) {
                frame[static_cast<size_t>(i)] = static_cast<uint8_t>(padded >> (8 * i));
            }
            frame.push_back(0);
        }
        WriteLine(frame.data(), frame.size());
    }
}

void SoftModem::Answer(const std::string& text) {
    const std::string line = "\r\n" + text + "\r\n";
    WriteLine(reinterpret_cast<const uint8_t*>(line.data()), line.size());
}

void SoftModem::WriteLine(const uint8_t* data, size_t size) {
    size_t done = 0;
    while (done < size) {
        const ssize_t n = ::write(m_master, data + done, size - done);
        if (n > 0) {
            done += static_cast<size_t>(n);
        } else if (n < 0 && errno == EAGAIN) {
            pollfd p{m_master, POLLOUT, 0};
            ::poll(&p, 1, 100);
        } else if (n < 0 && errno != EINTR) {
            return;
        }
    }
}

} // namespace softmodem
