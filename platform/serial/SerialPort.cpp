/*
 * Turns port names into numbers, numbers into device paths, and paths into open terminal handles
 * set up for a modem. A caller passes the list from SerialDevicePaths to
 * MakeTerminalSerialBackend, whose Open checks the number, takes the lock, applies the line
 * settings and hands the descriptor to a TerminalDevice. That object owns the descriptor until its
 * destructor closes it. The descriptor is non-blocking, so all waiting happens in poll, and the
 * time-outs of Read and Write are built on that.
 */
#include "platform/serial/SerialPort.h"

#include <cerrno>
#include <chrono>

#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

namespace plat {

namespace {

// Index i holds the device of COM(i+1), so the order is part of what a port name means: COM5 is
// index 4, /dev/ttyACM0. Each slot needs a string, because SerialDevicePaths builds a std::string
// from every one.
const char* const kDefaultDevices[kMaxSerialPorts] = {
    "/dev/ttyS0",   "/dev/ttyS1",   "/dev/ttyS2",   "/dev/ttyS3",   "/dev/ttyACM0",
    "/dev/ttyACM1", "/dev/ttyUSB0", "/dev/ttyUSB1", "/dev/ttyUSB2", "/dev/ttyUSB3",
};

class TerminalDevice final : public SerialDevice {
public:
    explicit TerminalDevice(int fd) : m_fd(fd) {}
    ~TerminalDevice() override {
        // Unsent output is dropped before the close, since closing a serial port may otherwise
        // wait for it to drain while the other end holds CTS low.
        tcflush(m_fd, TCIOFLUSH);
        ::close(m_fd); // the lock and the exclusive mode go with the handle
    }

    bool BytesWaiting(size_t& count) override {
        int n = 0;
        // On failure count keeps the caller's value, so only the return value tells whether it was
        // set.
        if (ioctl(m_fd, FIONREAD, &n) != 0 || n < 0) {
            return false;
        }
        count = static_cast<size_t>(n);
        return true;
    }

    long Read(uint8_t* data, size_t size, uint32_t timeoutMs) override {
        if (size == 0) {
            return 0;
        }
        pollfd p{m_fd, POLLIN, 0};
        const int ready = Poll(p, timeoutMs);
        if (ready < 0 || (ready > 0 && (p.revents & (POLLERR | POLLNVAL)) != 0)) {
            return -1;
        }
        if (ready == 0) {
            return 0;
        }
        // Poll has reported the port ready, so this takes what is there, up to size, without
        // waiting for the buffer to fill. A signal repeats the read, and EAGAIN counts as no data,
        // not as an error.
        for (;;) {
            const ssize_t n = ::read(m_fd, data, size);
            if (n >= 0) {
                return static_cast<long>(n);
            }
            if (errno == EINTR) {
                continue;
            }
            return errno == EAGAIN ? 0 : -1;
        }
    }

    long Write(const uint8_t* data, size_t size, uint32_t timeoutMs) override {
        // One deadline covers the whole call, however many partial writes it takes. With 1000 ms
        // and 300 ms already spent, the next poll gets at most 700. The first write comes before
        // any check of the time, so a time-out of 0 still sends what fits at once.
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
        size_t done = 0;
        while (done < size) {
            const ssize_t n = ::write(m_fd, data + done, size - done);
            if (n > 0) {
                done += static_cast<size_t>(n);
                continue;
            }
            if (n < 0 && errno == EINTR) {
                continue;
            }
            // EAGAIN means the output queue is full and leads on to the wait below. Other errors
            // give -1, even when earlier bytes of this call have already gone out.
            if (n < 0 && errno != EAGAIN) {
                return -1;
            }
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                end - std::chrono::steady_clock::now());
            if (left.count() <= 0) {
                break;
            }
            pollfd p{m_fd, POLLOUT, 0};
            if (Poll(p, static_cast<uint32_t>(left.count())) < 0) {
                return -1;
            }
        }
        return static_cast<long>(done);
    }

    bool GetLines(ModemLines& lines) override {
        int bits = 0;
        if (ioctl(m_fd, TIOCMGET, &bits) != 0) {
            return false;
        }
        lines.carrier = (bits & TIOCM_CAR) != 0;
        lines.cts = (bits & TIOCM_CTS) != 0;
        lines.dsr = (bits & TIOCM_DSR) != 0;
        lines.ring = (bits & TIOCM_RNG) != 0;
        return true;
    }

    void Purge() override { tcflush(m_fd, TCIOFLUSH); }

private:
    static int Poll(pollfd& p, uint32_t timeoutMs) {
        for (;;) {
            const int r = ::poll(&p, 1, static_cast<int>(timeoutMs));
            if (r >= 0 || errno != EINTR) {
                return r;
            }
        }
    }

    int m_fd;
};

bool ApplyLineSettings(int fd) {
    termios t{};
    if (tcgetattr(fd, &t) != 0) {
        return false;
    }
    // Raw mode switches off echo, line editing and the translation of CR and LF, so bytes pass
    // unchanged. The flags below then fix the frame and the flow control on top of it.
    cfmakeraw(&t);
    t.c_cflag &= ~static_cast<tcflag_t>(CSIZE | PARENB | CSTOPB);
    // Carrier is watched through the lines, not by the driver: the modem must
    // be talked to before it has a carrier.
    t.c_cflag |= CS8 | CREAD | CLOCAL | CRTSCTS | HUPCL;
    t.c_iflag &= ~static_cast<tcflag_t>(IXON | IXOFF | IXANY | INPCK);
    // With both at 0 a read returns at once with whatever is queued, which leaves the waiting to
    // poll in Read.
    t.c_cc[VMIN] = 0;
    t.c_cc[VTIME] = 0;
    if (cfsetispeed(&t, B57600) != 0 || cfsetospeed(&t, B57600) != 0 || tcsetattr(fd, TCSANOW, &t) != 0) {
        return false;
    }
    int dtr = TIOCM_DTR | TIOCM_RTS;
    ioctl(fd, TIOCMBIS, &dtr); // a pseudo terminal has no lines to raise
    return true;
}

class TerminalBackend final : public SerialBackend {
public:
    explicit TerminalBackend(std::vector<std::string> paths) : m_paths(std::move(paths)) {}

    SerialOpenResult Open(int number, std::unique_ptr<SerialDevice>& device) override {
        // A port the caller still holds in device is closed first, so reopening the same number
        // does not run into its own lock. It also leaves device empty on every failure below.
        device.reset();
        if (number < 1 || static_cast<size_t>(number) > m_paths.size() || m_paths[number - 1].empty()) {
            return SerialOpenResult::NoSuchPort;
        }
        const int fd = ::open(m_paths[number - 1].c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0) {
            switch (errno) {
            case ENOENT:
            case ENODEV:
            case ENXIO:
                return SerialOpenResult::NoSuchPort;
            case EACCES:
            case EBUSY:
            case EPERM:
                return SerialOpenResult::AccessDenied;
            default:
                return SerialOpenResult::Failed;
            }
        }
        if (!isatty(fd)) {
            ::close(fd);
            return SerialOpenResult::Failed;
        }
        // The lock also holds against a privileged second opener, whom
        // exclusive mode lets through.
        if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
            // Saved because close may overwrite errno.
            const int err = errno;
            ::close(fd);
            return err == EWOULDBLOCK ? SerialOpenResult::AccessDenied : SerialOpenResult::Failed;
        }
        ioctl(fd, TIOCEXCL);
        if (!ApplyLineSettings(fd)) {
            ::close(fd);
            return SerialOpenResult::SettingsFailed;
        }
        device = std::make_unique<TerminalDevice>(fd);
        return SerialOpenResult::Ok;
    }

private:
    std::vector<std::string> m_paths;
};

} // namespace

int SerialPortNumber(std::string_view name) {
    // Three letters and one or two digits. The limit also keeps n at 99 or less, so the sum below
    // can't overflow.
    if (name.size() < 4 || name.size() > 5) {
        return 0;
    }
    for (size_t i = 0; i < 3; ++i) {
        // Setting bit 0x20 turns an ASCII capital into its small letter: 'C' is 0x43 and becomes
        // 0x63, 'c'.
        if ((name[i] | 0x20) != "com"[i]) {
            return 0;
        }
    }
    int n = 0;
    for (char c : name.substr(3)) {
        if (c < '0' || c > '9') {
            return 0;
        }
        n = n * 10 + (c - '0');
    }
    return n >= 1 && n <= kMaxSerialPorts ? n : 0;
}

std::string SerialPortName(int number) {
    return "COM" + std::to_string(number);
}

std::vector<std::string> SerialDevicePaths(std::string_view mapping) {
    std::vector<std::string> paths(std::begin(kDefaultDevices), std::end(kDefaultDevices));
    size_t index = 0;
    // The index moves on for empty entries too, which keeps later ones in place: "/dev/a;;/dev/c"
    // replaces COM1 and COM3 and leaves COM2 at its default. Entries after the tenth are ignored.
    while (!mapping.empty() && index < paths.size()) {
        const size_t end = mapping.find(';');
        const std::string_view entry = mapping.substr(0, end);
        if (!entry.empty()) {
            paths[index] = std::string(entry);
        }
        ++index;
        if (end == std::string_view::npos) {
            break;
        }
        mapping.remove_prefix(end + 1);
    }
    return paths;
}

std::unique_ptr<SerialBackend> MakeTerminalSerialBackend(std::vector<std::string> devicePaths) {
    return std::make_unique<TerminalBackend>(std::move(devicePaths));
}

} // namespace plat
