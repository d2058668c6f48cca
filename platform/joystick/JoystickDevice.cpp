/*
 * Opens an evdev node whose capability bits look like a joystick's and turns its records into
 * readings without ever blocking. FindFirstJoystick yields a source and Joystick owns it together
 * with a decoder. Acquire grabs the device, empties its queue and reads its current values, and
 * Poll then feeds later records to the decoder. When the decoder reports a loss, Poll rereads the
 * whole device before going on. The finder hook is shared by all callers and guarded by a mutex.
 */
#include "platform/joystick/JoystickDevice.h"

#include <fcntl.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <vector>

namespace plat::joystick {

namespace {

// Bit i comes from byte i / 8 at position i % 8, so code 17 is bit 1 of byte 2. The size encoded
// in request must fit the (N + 7) / 8 byte buffer. On failure out keeps its old contents.
template <size_t N> bool ReadBits(int fd, unsigned long request, std::bitset<N>& out) {
    std::array<uint8_t, (N + 7) / 8> bytes{};
    if (::ioctl(fd, request, bytes.data()) < 0) {
        return false;
    }
    out.reset();
    for (size_t i = 0; i < N; ++i) {
        if (bytes[i / 8] & (1u << (i % 8))) {
            out.set(i);
        }
    }
    return true;
}

class EvdevSource final : public IDeviceSource {
public:
    // Takes over fd: the destructor closes it, so the caller must not.
    EvdevSource(int fd, DeviceInfo info) : fd_(fd), info_(std::move(info)) {}
    ~EvdevSource() override {
        if (grabbed_) {
            ::ioctl(fd_, EVIOCGRAB, 0);
        }
        ::close(fd_);
    }

    const DeviceInfo& Info() const override { return info_; }

    bool Grab(bool on) override {
        if (::ioctl(fd_, EVIOCGRAB, on ? 1 : 0) < 0) {
            return false;
        }
        grabbed_ = on;
        return true;
    }

    int Read(std::span<input_event> records) override {
        const ssize_t n = ::read(fd_, records.data(), records.size_bytes());
        if (n < 0) {
            // An empty queue or an interrupted read counts as no records, and the caller simply
            // tries again at its next poll.
            return (errno == EAGAIN || errno == EINTR) ? 0 : -1;
        }
        return static_cast<int>(static_cast<size_t>(n) / sizeof(input_event));
    }

    bool ReadCurrent(std::array<int32_t, ABS_CNT>& axisValues, KeyBits& keys) override {
        // Axes the layout lacks stay 0. After a failure the array is only partly filled, so the
        // caller must discard it.
        axisValues.fill(0);
        for (int code = 0; code < ABS_CNT; ++code) {
            if (!info_.layout.axes[static_cast<size_t>(code)].present) {
                continue;
            }
            input_absinfo abs{};
            if (::ioctl(fd_, EVIOCGABS(code), &abs) < 0) {
                return false;
            }
            axisValues[static_cast<size_t>(code)] = abs.value;
        }
        return ReadBits(fd_, EVIOCGKEY(KEY_CNT / 8), keys);
    }

private:
    int fd_;
    DeviceInfo info_;
    bool grabbed_ = false;
};

std::mutex g_finderLock;
DeviceFinder g_finder;

} // namespace

std::unique_ptr<IDeviceSource> OpenEvdevDevice(const std::string& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        return nullptr;
    }
    AbsBits absBits;
    KeyBits keyBits;
    // Until the source is built at the end, this function owns fd and has to close it on each
    // early return.
    if (!ReadBits(fd, EVIOCGBIT(EV_ABS, ABS_CNT / 8), absBits) ||
        !ReadBits(fd, EVIOCGBIT(EV_KEY, KEY_CNT / 8), keyBits) || !IsJoystick(absBits, keyBits)) {
        ::close(fd);
        return nullptr;
    }
    std::array<AxisRange, ABS_CNT> axes{};
    for (int code = 0; code < ABS_CNT; ++code) {
        input_absinfo abs{};
        // An axis whose range cannot be read keeps its default entry instead of making the whole
        // open fail.
        if (absBits.test(static_cast<size_t>(code)) && ::ioctl(fd, EVIOCGABS(code), &abs) >= 0) {
            axes[static_cast<size_t>(code)] = AxisRange{true, abs.minimum, abs.maximum};
        }
    }
    DeviceInfo info;
    info.layout = DeviceLayout::From(keyBits, axes);
    std::array<char, 256> name{};
    // Asking for one byte less than the zeroed buffer keeps a terminating zero even after a very
    // long name.
    if (::ioctl(fd, EVIOCGNAME(name.size() - 1), name.data()) >= 0) {
        info.productName = name.data();
    }
    info.instanceName = info.productName;
    // The shift binds tighter than the or: a gamepad gives 4 | 5 << 8 = 0x504, a plain stick
    // 0x204.
    info.deviceType = kDeviceTypeJoystick |
                      (info.layout.gamepad ? kSubtypeGamepad : kSubtypeTraditional) << 8;
    return std::make_unique<EvdevSource>(fd, std::move(info));
}

std::unique_ptr<IDeviceSource> FindFirstJoystick() {
    {
        // The finder runs with this lock held, so it must not call FindFirstJoystick or
        // SetDeviceFinder itself.
        std::lock_guard guard(g_finderLock);
        if (g_finder) {
            return g_finder();
        }
    }
    // Sorting on the number puts event2 before event10, which sorting on the path would reverse.
    std::vector<std::pair<long, std::string>> nodes;
    std::error_code ec;
    for (auto it = std::filesystem::directory_iterator("/dev/input", ec);
         !ec && it != std::filesystem::directory_iterator(); it.increment(ec)) {
        const std::string name = it->path().filename().string();
        if (name.rfind("event", 0) != 0 || name.size() == 5) {
            continue;
        }
        char* end = nullptr;
        const long number = std::strtol(name.c_str() + 5, &end, 10);
        // The whole rest of the name must be a number, so "event3x" is dropped.
        if (end && *end == '\0') {
            nodes.emplace_back(number, it->path().string());
        }
    }
    std::sort(nodes.begin(), nodes.end());
    for (const auto& node : nodes) {
        if (auto device = OpenEvdevDevice(node.second)) {
            return device;
        }
    }
    return nullptr;
}

void SetDeviceFinder(DeviceFinder finder) {
    std::lock_guard guard(g_finderLock);
    g_finder = std::move(finder);
}

// The source must not be null. source_ has to stay declared before decoder_, whose initialiser
// reads the layout through it.
Joystick::Joystick(std::unique_ptr<IDeviceSource> source)
    : source_(std::move(source)), decoder_(source_->Info().layout) {}

Joystick::~Joystick() {
    Unacquire();
}

bool Joystick::Acquire() {
    if (acquired_) {
        return true;
    }
    if (!source_->Grab(true)) {
        return false;
    }
    // Records queued before the grab describe an older state: drop them.
    std::array<input_event, 64> records;
    // A failed read ends this loop just as an empty queue does; the reread below then decides
    // whether Acquire fails.
    while (source_->Read(records) > 0) {
    }
    // This must follow the drain: a change whose record was just dropped is still in the values
    // read here.
    if (!SyncFromDevice()) {
        source_->Grab(false);
        return false;
    }
    acquired_ = true;
    return true;
}

void Joystick::Unacquire() {
    if (acquired_) {
        source_->Grab(false);
        acquired_ = false;
    }
}

bool Joystick::Poll() {
    std::array<input_event, 64> records;
    // A device that never stops talking still lets the poll end; the rest
    // waits for the next one.
    for (int batch = 0; batch < 64; ++batch) {
        const int n = source_->Read(records);
        if (n < 0) {
            return false;
        }
        if (n == 0) {
            return true;
        }
        for (int i = 0; i < n; ++i) {
            // Records left in the batch after a resync are fed on top of the values just read.
            if (decoder_.Feed(records[static_cast<size_t>(i)]) == EventDecoder::Step::NeedsSync &&
                !SyncFromDevice()) {
                return false;
            }
        }
    }
    return true;
}

// Reads into locals first, so a failure leaves the decoder's last reading untouched.
bool Joystick::SyncFromDevice() {
    std::array<int32_t, ABS_CNT> values{};
    KeyBits keys;
    if (!source_->ReadCurrent(values, keys)) {
        return false;
    }
    decoder_.Sync(values, keys);
    return true;
}

} // namespace plat::joystick
