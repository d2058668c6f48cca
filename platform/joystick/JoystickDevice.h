#pragma once

#include "platform/joystick/EventDecoder.h"

#include <functional>
#include <memory>
#include <string>

// The first joystick of the machine, read through evdev without waiting.
// One thread at a time uses a device; the finder hook is set before use.
namespace plat::joystick {

// Device type word: joystick (4) with the sub-type in the second byte.
inline constexpr uint32_t kDeviceTypeJoystick = 4;
inline constexpr uint32_t kSubtypeTraditional = 2;
inline constexpr uint32_t kSubtypeGamepad = 5;

struct DeviceInfo {
    std::string instanceName;
    std::string productName;
    uint32_t deviceType = 0;
    DeviceLayout layout;
};

// Where a joystick's records come from (an evdev node, or a test's pipe).
class IDeviceSource {
public:
    virtual ~IDeviceSource() = default;
    virtual const DeviceInfo& Info() const = 0;
    // Takes (true) or releases (false) the device for this process alone.
    virtual bool Grab(bool on) = 0;
    // Reads waiting records without blocking: how many, 0 when none wait,
    // -1 when the device failed (unplugged).
    virtual int Read(std::span<input_event> records) = 0;
    // The device's current axis values (by code) and key bits.
    virtual bool ReadCurrent(std::array<int32_t, ABS_CNT>& axisValues, KeyBits& keys) = 0;
};

// Opens an evdev node; null when it cannot be opened or is not a joystick.
std::unique_ptr<IDeviceSource> OpenEvdevDevice(const std::string& path);

// The first joystick under /dev/input (event nodes in number order), or what
// the finder set below gives; null when there is none.
std::unique_ptr<IDeviceSource> FindFirstJoystick();
// Replaces the search (tests hand in their own sources); empty restores it.
using DeviceFinder = std::function<std::unique_ptr<IDeviceSource>()>;
void SetDeviceFinder(DeviceFinder finder);

// A device being read: its source and decoder.
class Joystick {
public:
    explicit Joystick(std::unique_ptr<IDeviceSource> source);
    ~Joystick();
    Joystick(const Joystick&) = delete;
    Joystick& operator=(const Joystick&) = delete;

    const DeviceInfo& Info() const { return source_->Info(); }
    ObjectCounts Counts() const { return source_->Info().layout.Counts(); }

    // Grabs the device and reads its current values; false when either fails
    // (the grab is then given back).
    bool Acquire();
    void Unacquire();
    bool IsAcquired() const { return acquired_; }

    // Drains every waiting record; false when the device failed (the last
    // reading stays).
    bool Poll();
    const JoystickState& State() const { return decoder_.State(); }

private:
    bool SyncFromDevice();

    std::unique_ptr<IDeviceSource> source_;
    EventDecoder decoder_;
    bool acquired_ = false;
};

} // namespace plat::joystick
