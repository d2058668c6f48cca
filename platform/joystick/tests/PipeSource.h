#pragma once

#include "platform/joystick/JoystickDevice.h"

#include <fcntl.h>
#include <unistd.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace joytest {

// What a pipe device shares with its test: the current values the device
// reports after a loss, and whether it is grabbed or has failed.
struct PipeDeviceState {
    std::array<int32_t, ABS_CNT> axisValues{};
    plat::joystick::KeyBits keys;
    bool grabbed = false;
    bool failed = false;
    int grabs = 0;
};

// A joystick whose records the test writes into a pipe, as the kernel
// writes them into an evdev node.
class PipeSource final : public plat::joystick::IDeviceSource {
public:
    PipeSource(int readEnd, plat::joystick::DeviceInfo info, std::shared_ptr<PipeDeviceState> state)
        : fd_(readEnd), info_(std::move(info)), state_(std::move(state)) {}
    ~PipeSource() override { ::close(fd_); }

    const plat::joystick::DeviceInfo& Info() const override { return info_; }
    bool Grab(bool on) override {
        state_->grabbed = on;
        state_->grabs += on ? 1 : 0;
        return true;
    }
    int Read(std::span<input_event> records) override {
        if (state_->failed) {
            return -1;
        }
        const ssize_t n = ::read(fd_, records.data(), records.size_bytes());
        return n < 0 ? 0 : static_cast<int>(static_cast<size_t>(n) / sizeof(input_event));
    }
    bool ReadCurrent(std::array<int32_t, ABS_CNT>& axisValues, plat::joystick::KeyBits& keys) override {
        axisValues = state_->axisValues;
        keys = state_->keys;
        return !state_->failed;
    }

private:
    int fd_;
    plat::joystick::DeviceInfo info_;
    std::shared_ptr<PipeDeviceState> state_;
};

// The test's end of a pipe device.
class PipeDevice {
public:
    // A stick with X, Y, Z and X rotation (-32768..32767), throttle (0..255), hat 0 and the
    // given number of trigger-range buttons.
    static plat::joystick::DeviceInfo Stick(int buttons) {
        std::array<plat::joystick::AxisRange, ABS_CNT> axes{};
        for (int code : {ABS_X, ABS_Y, ABS_Z, ABS_RX}) {
            axes[static_cast<size_t>(code)] = {true, -32768, 32767};
        }
        axes[ABS_THROTTLE] = {true, 0, 255};
        axes[ABS_HAT0X] = {true, -1, 1};
        axes[ABS_HAT0Y] = {true, -1, 1};
        plat::joystick::KeyBits keys;
        for (int i = 0; i < buttons; ++i) {
            keys.set(static_cast<size_t>(BTN_TRIGGER + i));
        }
        plat::joystick::DeviceInfo info;
        info.layout = plat::joystick::DeviceLayout::From(keys, axes);
        info.productName = "Pipe Stick";
        info.instanceName = "Pipe Stick";
        info.deviceType = plat::joystick::kDeviceTypeJoystick | plat::joystick::kSubtypeTraditional << 8;
        return info;
    }

    explicit PipeDevice(plat::joystick::DeviceInfo info = Stick(8)) : info_(std::move(info)) {
        int fds[2];
        if (::pipe2(fds, O_NONBLOCK | O_CLOEXEC) == 0) {
            readEnd_ = fds[0];
            writeEnd_ = fds[1];
        }
        state->axisValues[ABS_THROTTLE] = 128;
    }
    ~PipeDevice() {
        if (readEnd_ >= 0) {
            ::close(readEnd_);
        }
        if (writeEnd_ >= 0) {
            ::close(writeEnd_);
        }
    }

    // The source end, once.
    std::unique_ptr<plat::joystick::IDeviceSource> TakeSource() {
        const int fd = std::exchange(readEnd_, -1);
        return fd < 0 ? nullptr : std::make_unique<PipeSource>(fd, info_, state);
    }

    void Write(uint16_t type, uint16_t code, int32_t value) {
        input_event e{};
        e.type = type;
        e.code = code;
        e.value = value;
        records_.push_back(e);
    }
    void Abs(uint16_t code, int32_t value) { Write(EV_ABS, code, value); }
    void Key(uint16_t code, int32_t value) { Write(EV_KEY, code, value); }
    // Ends a report and sends everything written since the last one.
    void Report() {
        Write(EV_SYN, SYN_REPORT, 0);
        Flush();
    }
    void Flush() {
        const size_t bytes = records_.size() * sizeof(input_event);
        if (bytes > 0 && ::write(writeEnd_, records_.data(), bytes) != static_cast<ssize_t>(bytes)) {
            failedWrite = true;
        }
        records_.clear();
    }

    std::shared_ptr<PipeDeviceState> state = std::make_shared<PipeDeviceState>();
    bool failedWrite = false;

private:
    plat::joystick::DeviceInfo info_;
    int readEnd_ = -1;
    int writeEnd_ = -1;
    std::vector<input_event> records_;
};

} // namespace joytest
