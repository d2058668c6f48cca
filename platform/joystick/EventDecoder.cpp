/*
 * Collects evdev records into raw axis values and button flags, and turns them into a reading only
 * when a report ends. The layout fixes button numbers and axis ranges; the constructor inverts its
 * button list so that Feed can go from key code to button directly. After a SYN_DROPPED, Feed
 * ignores input up to the next report and then asks for Sync, which overwrites the raw values with
 * the device's own. Publish builds the reading in full before storing it, so State() does not show
 * half a report.
 */
#include "platform/joystick/EventDecoder.h"

#include <algorithm>
#include <cmath>

namespace plat::joystick {

namespace {

// Slider number to axis code; the order decides which slider index a reading lands in.
constexpr int kSliderCodes[kSliderCount] = {ABS_THROTTLE, ABS_RUDDER};

bool IsHatCode(int code) {
    return code >= ABS_HAT0X && code <= ABS_HAT3Y;
}

} // namespace

DeviceLayout DeviceLayout::From(const KeyBits& keys, const std::array<AxisRange, ABS_CNT>& axes) {
    DeviceLayout layout;
    layout.axes = axes;
    // The position in the list becomes the button number, so gaps between key codes vanish: keys
    // at BTN_JOYSTICK and BTN_JOYSTICK + 2 become buttons 0 and 1.
    for (int code = BTN_JOYSTICK; code < KEY_CNT && layout.buttons.size() < kButtonCount; ++code) {
        if (keys.test(static_cast<size_t>(code))) {
            layout.buttons.push_back(static_cast<uint16_t>(code));
        }
    }
    // Tests the key bits rather than the button list, so the cap on buttons cannot hide a gamepad
    // key.
    for (int code = BTN_GAMEPAD; code < BTN_DIGI; ++code) {
        layout.gamepad = layout.gamepad || keys.test(static_cast<size_t>(code));
    }
    return layout;
}

ObjectCounts DeviceLayout::Counts() const {
    ObjectCounts counts{};
    auto count = [&](ObjectKind kind) { ++counts[static_cast<size_t>(kind)]; };
    for (int code = 0; code < ABS_CNT; ++code) {
        if (!axes[static_cast<size_t>(code)].present) {
            continue;
        }
        switch (code) {
        case ABS_X: count(ObjectKind::AxisX); break;
        case ABS_Y: count(ObjectKind::AxisY); break;
        case ABS_Z: count(ObjectKind::AxisZ); break;
        case ABS_RX: count(ObjectKind::RotationX); break;
        case ABS_RY: count(ObjectKind::RotationY); break;
        case ABS_RZ: count(ObjectKind::RotationZ); break;
        case ABS_THROTTLE:
        case ABS_RUDDER: count(ObjectKind::Slider); break;
        default:
            // A hat is one object for its two axes.
            if (IsHatCode(code)) {
                // Hat codes alternate X, Y from ABS_HAT0X. An X axis counts at once; a Y axis
                // counts only when its X, one code lower, is absent.
                if ((code - ABS_HAT0X) % 2 == 0 || !axes[static_cast<size_t>(code - 1)].present) {
                    count(ObjectKind::PointOfView);
                }
            } else {
                count(ObjectKind::Unknown);
            }
        }
    }
    counts[static_cast<size_t>(ObjectKind::Button)] = static_cast<int32_t>(buttons.size());
    return counts;
}

bool IsJoystick(const AbsBits& axes, const KeyBits& keys) {
    if (!axes.test(ABS_X) || !axes.test(ABS_Y)) {
        return false;
    }
    // Stops before BTN_DIGI, where pen and touch keys begin, so a touchpad with X and Y axes does
    // not pass on those keys.
    for (int code = BTN_JOYSTICK; code < BTN_DIGI; ++code) {
        if (keys.test(static_cast<size_t>(code))) {
            return true;
        }
    }
    return false;
}

int32_t ScaleAxis(int32_t value, const AxisRange& range) {
    // Copes with a reversed range; 64 bits because the width of a range can exceed int32_t.
    const int64_t lo = std::min(range.minimum, range.maximum);
    const int64_t hi = std::max(range.minimum, range.maximum);
    // Also keeps the division below from dividing by zero.
    if (hi == lo) {
        return 0;
    }
    const int64_t v = std::clamp<int64_t>(value, lo, hi);
    // Adding half the divisor does the rounding. For a range of 0..255, value 0 gives 255 / 510 =
    // 0 and so kAxisMin, and value 255 gives the full span and so kAxisMax.
    const int64_t span = kAxisMax - kAxisMin;
    // Rounded to nearest, halves away from the low end.
    const int64_t scaled = ((v - lo) * span * 2 + (hi - lo)) / ((hi - lo) * 2);
    return static_cast<int32_t>(kAxisMin + scaled);
}

int32_t HatReading(int32_t x, int32_t y) {
    const int sx = (x > 0) - (x < 0);
    const int sy = (y > 0) - (y < 0);
    // Indexed by [sy + 1][sx + 1].
    static constexpr int32_t kTable[3][3] = {
        {31500, 0, 4500},
        {27000, kHatCentred, 9000},
        {22500, 18000, 13500},
    };
    // Only the signs matter: x = 1, y = -1 picks row 0, column 2, which is 4500, up and right.
    return kTable[sy + 1][sx + 1];
}

EventDecoder::EventDecoder(DeviceLayout layout) : layout_(std::move(layout)) {
    // -1 marks a key without a button; 0 would send it to button 0.
    buttonOfKey_.fill(-1);
    for (size_t i = 0; i < layout_.buttons.size(); ++i) {
        buttonOfKey_[layout_.buttons[i]] = static_cast<int16_t>(i);
    }
    // Gives State() a reading before any record arrives. The raw values are still 0, which on a
    // 0..255 axis reads as the low end, until Sync brings the real ones.
    Publish();
}

EventDecoder::Step EventDecoder::Feed(const input_event& record) {
    if (record.type == EV_SYN) {
        if (record.code == SYN_DROPPED) {
            dropping_ = true;
            return Step::Pending;
        }
        if (record.code != SYN_REPORT) {
            return Step::Pending;
        }
        if (dropping_) {
            // Everything up to this report is incomplete: the device's own
            // values replace it.
            dropping_ = false;
            // State() keeps the last full reading until the caller has called Sync.
            return Step::NeedsSync;
        }
        Publish();
        return Step::Frame;
    }
    if (dropping_) {
        return Step::Pending;
    }
    if (record.type == EV_ABS && record.code < ABS_CNT) {
        // Kept raw; scaling waits for Publish.
        values_[record.code] = record.value;
    } else if (record.type == EV_KEY && record.code < KEY_CNT) {
        const int16_t button = buttonOfKey_[record.code];
        // 2 is the key's auto-repeat: no change.
        if (button >= 0 && (record.value == 0 || record.value == 1)) {
            down_[static_cast<size_t>(button)] = record.value == 1;
        }
    }
    return Step::Pending;
}

void EventDecoder::Sync(std::span<const int32_t, ABS_CNT> axisValues, const KeyBits& keys) {
    std::copy(axisValues.begin(), axisValues.end(), values_.begin());
    for (size_t i = 0; i < layout_.buttons.size(); ++i) {
        down_[i] = keys.test(layout_.buttons[i]);
    }
    // A sync also ends a loss still in progress, so the next records count again.
    dropping_ = false;
    Publish();
}

void EventDecoder::Publish() {
    auto axis = [&](int code) { return ScaleAxis(values_[static_cast<size_t>(code)], layout_.axes[static_cast<size_t>(code)]); };
    auto present = [&](int code) { return layout_.axes[static_cast<size_t>(code)].present; };
    JoystickState s;
    s.x = present(ABS_X) ? axis(ABS_X) : 0;
    s.y = present(ABS_Y) ? axis(ABS_Y) : 0;
    s.z = present(ABS_Z) ? axis(ABS_Z) : 0;
    s.rx = present(ABS_RX) ? axis(ABS_RX) : 0;
    s.ry = present(ABS_RY) ? axis(ABS_RY) : 0;
    s.rz = present(ABS_RZ) ? axis(ABS_RZ) : 0;
    for (size_t i = 0; i < kSliderCount; ++i) {
        s.sliders[i] = present(kSliderCodes[i]) ? axis(kSliderCodes[i]) : 0;
    }
    // Hat i uses the code pair at ABS_HAT0X + 2i, so hat 1 reads ABS_HAT1X and ABS_HAT1Y.
    for (size_t i = 0; i < kHatCount; ++i) {
        const int hx = ABS_HAT0X + static_cast<int>(i) * 2;
        const int hy = hx + 1;
        if (present(hx) || present(hy)) {
            // Raw values will do, as only their signs are used. A missing axis counts as centred,
            // so a hat with X alone gives 27000, 9000 or kHatCentred.
            s.hats[i] = HatReading(present(hx) ? values_[static_cast<size_t>(hx)] : 0,
                                   present(hy) ? values_[static_cast<size_t>(hy)] : 0);
        }
    }
    for (size_t i = 0; i < layout_.buttons.size(); ++i) {
        s.buttons[i] = down_[i] ? kButtonDown : 0;
    }
    state_ = s;
}

} // namespace plat::joystick
