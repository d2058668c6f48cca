/*
 * Compares two readings group by group in a fixed order and lists each difference with its new
 * values, so swapping the arguments gives the reverse changes.
 */
#include "platform/joystick/JoystickState.h"

namespace plat::joystick {

std::vector<Change> Compare(const JoystickState& previous, const JoystickState& current) {
    std::vector<Change> out;
    // One moved axis sends all three: x going to 500 and z to -3 gives the single entry {500, 0,
    // -3}.
    if (previous.x != current.x || previous.y != current.y || previous.z != current.z) {
        out.push_back({ChangeKind::Axes, {current.x, current.y, current.z}, 3});
    }
    if (previous.rx != current.rx || previous.ry != current.ry || previous.rz != current.rz) {
        out.push_back({ChangeKind::Rotation, {current.rx, current.ry, current.rz}, 3});
    }
    for (size_t i = 0; i < kSliderCount; ++i) {
        if (previous.sliders[i] != current.sliders[i]) {
            // The unused third argument stays 0, which keeps equality between changes meaningful.
            out.push_back({ChangeKind::Slider, {static_cast<int32_t>(i), current.sliders[i], 0}, 2});
        }
    }
    for (size_t i = 0; i < kHatCount; ++i) {
        if (previous.hats[i] != current.hats[i]) {
            out.push_back({ChangeKind::PointOfView, {static_cast<int32_t>(i), current.hats[i], 0}, 2});
        }
    }
    for (size_t i = 0; i < kButtonCount; ++i) {
        // Only the down bit counts: 0x80 turning into 0x81 is no change, nor is 0 turning into
        // 0x7F.
        const bool was = (previous.buttons[i] & kButtonDown) != 0;
        const bool is = (current.buttons[i] & kButtonDown) != 0;
        if (was != is) {
            out.push_back({is ? ChangeKind::ButtonPressed : ChangeKind::ButtonReleased,
                           {static_cast<int32_t>(i), 0, 0},
                           1});
        }
    }
    return out;
}

} // namespace plat::joystick
