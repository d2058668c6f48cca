#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

// One reading of a joystick and the changes between two readings, as the
// joystick control reports them. No device access here.
namespace plat::joystick {

// Axes, rotations and sliders are scaled into this range.
inline constexpr int32_t kAxisMin = -1000;
inline constexpr int32_t kAxisMax = 1000;
// A hat reads hundredths of a degree clockwise from up, or this when centred.
inline constexpr int32_t kHatCentred = -1; // 0xFFFFFFFF
inline constexpr std::size_t kSliderCount = 2;
inline constexpr std::size_t kHatCount = 4;
inline constexpr std::size_t kButtonCount = 128;
// A button's byte has this bit set while it is down.
inline constexpr uint8_t kButtonDown = 0x80;

struct JoystickState {
    int32_t x = 0, y = 0, z = 0;
    int32_t rx = 0, ry = 0, rz = 0;
    std::array<int32_t, kSliderCount> sliders{};
    std::array<int32_t, kHatCount> hats{kHatCentred, kHatCentred, kHatCentred, kHatCentred};
    std::array<uint8_t, kButtonCount> buttons{};

    friend bool operator==(const JoystickState&, const JoystickState&) = default;
};

// The kinds of change; their values are the control's event ids.
enum class ChangeKind : int32_t {
    Axes = 1,
    ButtonPressed = 2,
    ButtonReleased = 3,
    Rotation = 4,
    Slider = 5,
    PointOfView = 6,
};

struct Change {
    ChangeKind kind;
    // The event's arguments: three for axes and rotation, (index, value) for
    // sliders and hats, (index) for buttons.
    std::array<int32_t, 3> args{};
    uint8_t argCount = 0;

    friend bool operator==(const Change&, const Change&) = default;
};

// The changes from previous to current in reporting order: main axes (once,
// all three values), rotation (once), sliders 0-1, hats 0-3, buttons 0-127
// (by their down bit).
std::vector<Change> Compare(const JoystickState& previous, const JoystickState& current);

} // namespace plat::joystick
