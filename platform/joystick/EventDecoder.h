#pragma once

#include "platform/joystick/JoystickState.h"

#include <linux/input.h>

#include <array>
#include <bitset>
#include <cstdint>
#include <span>
#include <vector>

// Turns a joystick's evdev records (struct input_event) into readings. Pure:
// the device's capabilities and its current values come from the caller.
namespace plat::joystick {

// Object kinds counted on a device; the values are the control's
// object-type numbers.
enum class ObjectKind : uint32_t {
    AxisX = 0,
    AxisY = 1,
    AxisZ = 2,
    RotationX = 3,
    RotationY = 4,
    RotationZ = 5,
    Slider = 6,
    Button = 7,
    Key = 8,
    PointOfView = 9,
    Unknown = 10,
};
inline constexpr std::size_t kObjectKindCount = 11;
using ObjectCounts = std::array<int32_t, kObjectKindCount>;

struct AxisRange {
    bool present = false;
    int32_t minimum = 0;
    int32_t maximum = 0;
};

using AbsBits = std::bitset<ABS_CNT>;
using KeyBits = std::bitset<KEY_CNT>;

// What a device offers: its absolute axes with their ranges and its buttons.
struct DeviceLayout {
    std::array<AxisRange, ABS_CNT> axes{};
    // Button number -> key code: the device's keys from BTN_JOYSTICK upward in
    // code order, at most kButtonCount.
    std::vector<uint16_t> buttons;
    // A gamepad (it has a key of the gamepad range) rather than a stick.
    bool gamepad = false;

    // Builds the layout from the device's key bits and axis ranges (only
    // axes with present set count).
    static DeviceLayout From(const KeyBits& keys, const std::array<AxisRange, ABS_CNT>& axes);
    ObjectCounts Counts() const;
};

// True for a device with X and Y axes and a joystick or gamepad button.
bool IsJoystick(const AbsBits& axes, const KeyBits& keys);

// Scales value from the axis's range onto kAxisMin..kAxisMax (rounded, and
// clamped to the range); 0 for an empty range.
int32_t ScaleAxis(int32_t value, const AxisRange& range);
// A hat's direction from its x (left < 0 < right) and y (up < 0 < down)
// readings, in hundredths of a degree clockwise from up; kHatCentred at rest.
int32_t HatReading(int32_t x, int32_t y);

class EventDecoder {
public:
    enum class Step {
        Pending,   // taken; the reading is not complete yet
        Frame,     // a report ended: State() is the new reading
        NeedsSync, // records were lost: read the device's values and call Sync
    };

    explicit EventDecoder(DeviceLayout layout);

    Step Feed(const input_event& record);
    // The device's current axis values (by code) and key bits, after a loss
    // or when the device is first read; State() then reflects them.
    void Sync(std::span<const int32_t, ABS_CNT> axisValues, const KeyBits& keys);

    const JoystickState& State() const { return state_; }
    const DeviceLayout& Layout() const { return layout_; }

private:
    void Publish();

    DeviceLayout layout_;
    std::array<int16_t, KEY_CNT> buttonOfKey_{};
    std::array<int32_t, ABS_CNT> values_{};
    std::array<bool, kButtonCount> down_{};
    bool dropping_ = false;
    JoystickState state_;
};

} // namespace plat::joystick
