// Feeds arbitrary evdev records to the joystick decoder (a device's records
// are outside input). Readings must stay in their ranges whatever arrives.
#include "platform/joystick/EventDecoder.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

namespace {

uint32_t U32(const uint8_t* p) {
    return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 | static_cast<uint32_t>(p[2]) << 16 |
           static_cast<uint32_t>(p[3]) << 24;
}

bool HatOk(int32_t v) {
    return v == plat::joystick::kHatCentred || (v >= 0 && v <= 31500 && v % 4500 == 0);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace plat::joystick;
    if (size < 16) {
        return 0;
    }
    // The first 16 bytes choose the device: which axes it has, their ranges
    // and its buttons.
    std::array<AxisRange, ABS_CNT> axes{};
    const uint64_t present = static_cast<uint64_t>(U32(data)) | static_cast<uint64_t>(U32(data + 4)) << 32;
    for (int code = 0; code < ABS_CNT; ++code) {
        if (present >> code & 1) {
            axes[static_cast<size_t>(code)] = {true, static_cast<int32_t>(U32(data + 8)),
                                               static_cast<int32_t>(U32(data + 12))};
        }
    }
    KeyBits keys;
    for (int code = BTN_JOYSTICK; code < KEY_CNT; code += 1 + data[code % 16] % 7) {
        keys.set(static_cast<size_t>(code));
    }
    EventDecoder decoder(DeviceLayout::From(keys, axes));
    std::array<int32_t, ABS_CNT> values{};
    for (size_t at = 16; at + 8 <= size; at += 8) {
        input_event e{};
        e.type = static_cast<uint16_t>(data[at] | data[at + 1] << 8);
        e.code = static_cast<uint16_t>(data[at + 2] | data[at + 3] << 8);
        e.value = static_cast<int32_t>(U32(data + at + 4));
        values[e.code % ABS_CNT] = e.value;
        if (decoder.Feed(e) == EventDecoder::Step::NeedsSync) {
            decoder.Sync(values, keys);
        }
        const JoystickState& s = decoder.State();
        for (int32_t v : {s.x, s.y, s.z, s.rx, s.ry, s.rz, s.sliders[0], s.sliders[1]}) {
            if (v < kAxisMin || v > kAxisMax) {
                std::abort();
            }
        }
        for (int32_t h : s.hats) {
            if (!HatOk(h)) {
                std::abort();
            }
        }
        for (uint8_t b : s.buttons) {
            if (b != 0 && b != kButtonDown) {
                std::abort();
            }
        }
    }
    return 0;
}
