/*
 * Checks the joystick logic without a device, from pure functions up to the decoder's record
 * handling. Compare, ScaleAxis and HatReading are run on tables of values, and DeviceLayout on
 * made-up capability bits. The decoder tests feed hand-built records in the order the kernel would
 * send them and look at the state between steps, so the order of the calls inside a test matters.
 */
#include "platform/joystick/EventDecoder.h"
#include "platform/joystick/JoystickState.h"

#include <gtest/gtest.h>

#include <vector>

using namespace plat::joystick;

namespace {

// Everything not passed in, the timestamp included, stays zero.
input_event Record(uint16_t type, uint16_t code, int32_t value) {
    input_event e{};
    e.type = type;
    e.code = code;
    e.value = value;
    return e;
}

// Buttons are numbered by ascending key code, so trigger, thumb and base become buttons 0, 1 and
// 2. Throttle feeds slider 0 and rudder slider 1. Only hat 1 exists, which leaves hat 0 to stand
// for an absent one.
DeviceLayout StickLayout() {
    std::array<AxisRange, ABS_CNT> axes{};
    for (int code : {ABS_X, ABS_Y, ABS_Z, ABS_RX}) {
        axes[static_cast<size_t>(code)] = {true, -32768, 32767};
    }
    axes[ABS_THROTTLE] = {true, 0, 255};
    axes[ABS_RUDDER] = {true, 0, 1023};
    axes[ABS_HAT1X] = {true, -1, 1};
    axes[ABS_HAT1Y] = {true, -1, 1};
    KeyBits keys;
    for (int code : {BTN_TRIGGER, BTN_THUMB, BTN_BASE}) {
        keys.set(static_cast<size_t>(code));
    }
    return DeviceLayout::From(keys, axes);
}

} // namespace

// Catches changes reported in the wrong order, axes reported per axis instead
// of once with all three values, or buttons keyed on the whole byte.
TEST(JoystickCompare, ReportsChangesInOrderOnce) {
    JoystickState before;
    // The fields are set in a different order from the one expected in the result, so the order
    // must come from Compare.
    JoystickState after = before;
    after.x = 500;
    after.z = -3;
    after.sliders[1] = 200;
    after.rz = 7;
    after.hats[2] = 9000;
    after.buttons[5] = kButtonDown;
    // A stray low bit next to the down bit must still count as one plain press.
    after.buttons[0] = kButtonDown | 0x01;
    after.buttons[9] = 0x7F; // no down bit: no change
    const std::vector<Change> expected = {
        {ChangeKind::Axes, {500, 0, -3}, 3},       {ChangeKind::Rotation, {0, 0, 7}, 3},
        {ChangeKind::Slider, {1, 200, 0}, 2},      {ChangeKind::PointOfView, {2, 9000, 0}, 2},
        {ChangeKind::ButtonPressed, {0, 0, 0}, 1}, {ChangeKind::ButtonPressed, {5, 0, 0}, 1},
    };
    EXPECT_EQ(Compare(before, after), expected);
    // The way back gives the same six places in the same order, but with the values of the centred
    // reading and releases in place of presses.
    const std::vector<Change> back = Compare(after, before);
    ASSERT_EQ(back.size(), expected.size());
    EXPECT_EQ(back[4], (Change{ChangeKind::ButtonReleased, {0, 0, 0}, 1}));
    EXPECT_EQ(back[5], (Change{ChangeKind::ButtonReleased, {5, 0, 0}, 1}));
    EXPECT_EQ(back[3], (Change{ChangeKind::PointOfView, {2, kHatCentred, 0}, 2}));
    EXPECT_TRUE(Compare(after, after).empty());
}

// Catches scaling that is off at the ends, overflows on wide ranges, does not
// clamp readings outside the range, or divides by an empty range.
TEST(JoystickDecoder, ScalesAxesOntoTheControlsRange) {
    struct Case {
        int32_t value, minimum, maximum, expected;
    };
    // Results are rounded to the nearest whole number: 128 in 0..255 is 128 * 2000 / 255 - 1000 =
    // 3.92, so 4. The full int32 range has a width that no longer fits an int32. The reversed
    // range is swapped first: 512 in 0..1023 is 0.98, so 1, where using it unswapped would give
    // -1.
    const Case cases[] = {
        {-32768, -32768, 32767, -1000}, {32767, -32768, 32767, 1000}, {0, -32768, 32767, 0},
        {0, 0, 255, -1000},             {255, 0, 255, 1000},          {128, 0, 255, 4},
        {127, 0, 255, -4},              {300, 0, 255, 1000},          {-5, 0, 255, -1000},
        {5, 7, 7, 0},                   {INT32_MAX, INT32_MIN, INT32_MAX, 1000},
        {INT32_MIN, INT32_MIN, INT32_MAX, -1000},
        {512, 1023, 0, 1},              // a range given upside down
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ScaleAxis(c.value, AxisRange{true, c.minimum, c.maximum}), c.expected)
            << c.value << " in " << c.minimum << ".." << c.maximum;
    }
}

// Catches hat directions turned the wrong way (evdev's y grows downwards) or
// a centred hat that does not read 0xFFFFFFFF.
TEST(JoystickDecoder, HatsReadHundredthsOfADegreeFromUp) {
    struct Case {
        int32_t x, y, expected;
    };
    // Each eighth of a turn adds 4500, going clockwise. The last two rows show that the size of a
    // deflection does not change the angle.
    const Case cases[] = {{0, -1, 0},      {1, -1, 4500},   {1, 0, 9000},   {1, 1, 13500},
                          {0, 1, 18000},   {-1, 1, 22500},  {-1, 0, 27000}, {-1, -1, 31500},
                          {0, 0, -1},      {0, -127, 0},    {90, 0, 9000}};
    for (const Case& c : cases) {
        EXPECT_EQ(HatReading(c.x, c.y), c.expected) << c.x << "," << c.y;
    }
    EXPECT_EQ(static_cast<uint32_t>(kHatCentred), 0xFFFFFFFFu);
}

// Catches buttons numbered by raw code, keys below the joystick range taken as
// buttons, more than 128 buttons, or wrong object counts and device kinds.
TEST(JoystickDecoder, LayoutNumbersButtonsAndCountsObjects) {
    KeyBits keys;
    // KEY_A and BTN_LEFT lie below BTN_TRIGGER and must not take a button number. If they did, the
    // trigger would not be button 0.
    keys.set(KEY_A);
    keys.set(BTN_LEFT);
    keys.set(BTN_TOP);
    keys.set(BTN_TRIGGER);
    // With the loop below this sets 64 + 100 keys, 166 with top and trigger, which is well over
    // the limit of 128 buttons.
    for (int code = BTN_TRIGGER_HAPPY; code < KEY_CNT; ++code) {
        keys.set(static_cast<size_t>(code));
    }
    for (int code = BTN_DIGI; code < BTN_DIGI + 100; ++code) {
        keys.set(static_cast<size_t>(code));
    }
    std::array<AxisRange, ABS_CNT> axes{};
    // Hat 2 has only its Y axis here and still counts as a hat. The wheel has no field of its own
    // in JoystickState.
    for (int code : {ABS_X, ABS_Y, ABS_RZ, ABS_THROTTLE, ABS_HAT0X, ABS_HAT0Y, ABS_HAT2Y, ABS_WHEEL}) {
        axes[static_cast<size_t>(code)] = {true, 0, 10};
    }
    const DeviceLayout layout = DeviceLayout::From(keys, axes);
    ASSERT_EQ(layout.buttons.size(), kButtonCount);
    EXPECT_EQ(layout.buttons[0], BTN_TRIGGER);
    EXPECT_EQ(layout.buttons[1], BTN_TOP);
    EXPECT_EQ(layout.buttons[2], BTN_DIGI);
    EXPECT_FALSE(layout.gamepad);
    const ObjectCounts counts = layout.Counts();
    // The first six slots are X, Y, Z and their rotations, followed by the slider and the 128
    // buttons. The 2 stands for hats 0 and 2, and the final 1 for the wheel.
    const ObjectCounts expected = {1, 1, 0, 0, 0, 1, 1, 128, 0, 2, 1};
    EXPECT_EQ(counts, expected);

    KeyBits pad;
    // The same axes with BTN_SOUTH make a gamepad, so the kind depends on the keys.
    pad.set(BTN_SOUTH);
    EXPECT_TRUE(DeviceLayout::From(pad, axes).gamepad);

    AbsBits xy;
    xy.set(ABS_X);
    xy.set(ABS_Y);
    AbsBits xOnly;
    xOnly.set(ABS_X);
    KeyBits mouse;
    mouse.set(BTN_LEFT);
    EXPECT_TRUE(IsJoystick(xy, pad));
    // This set also holds BTN_LEFT: a mouse button does not rule a joystick out, it just is not
    // enough to make one.
    EXPECT_TRUE(IsJoystick(xy, keys));
    EXPECT_FALSE(IsJoystick(xy, mouse)) << "a touchpad or tablet is not a joystick";
    EXPECT_FALSE(IsJoystick(xOnly, pad));
}

// Catches readings published before the report ends, auto-repeat or foreign
// keys taken as presses, and codes beyond the tables reaching memory.
TEST(JoystickDecoder, PublishesOnlyCompleteReports) {
    EventDecoder decoder(StickLayout());
    EXPECT_EQ(decoder.State().hats[1], kHatCentred);
    EXPECT_EQ(decoder.State().hats[0], kHatCentred) << "an absent hat reads centred";

    // Feed only collects values here; the SYN_REPORT below publishes all three at once.
    EXPECT_EQ(decoder.Feed(Record(EV_ABS, ABS_X, 32767)), EventDecoder::Step::Pending);
    EXPECT_EQ(decoder.Feed(Record(EV_KEY, BTN_BASE, 1)), EventDecoder::Step::Pending);
    EXPECT_EQ(decoder.Feed(Record(EV_ABS, ABS_HAT1Y, 1)), EventDecoder::Step::Pending);
    EXPECT_EQ(decoder.State().x, 0) << "nothing before the report";
    EXPECT_EQ(decoder.Feed(Record(EV_SYN, SYN_REPORT, 0)), EventDecoder::Step::Frame);
    EXPECT_EQ(decoder.State().x, 1000);
    EXPECT_EQ(decoder.State().buttons[2], kButtonDown);
    EXPECT_EQ(decoder.State().hats[1], 18000);

    // Value 2 is evdev's auto-repeat. The 0xFFFF codes lie beyond both the key and the axis
    // tables, so using them as an index would run past the end. The closing report publishes
    // whatever was wrongly taken in.
    for (const input_event& e : {Record(EV_KEY, BTN_BASE, 2), Record(EV_KEY, KEY_A, 1),
                                 Record(EV_KEY, 0xFFFF, 1), Record(EV_ABS, 0xFFFF, 5),
                                 Record(EV_REL, REL_X, 3), Record(EV_SYN, SYN_REPORT, 0)}) {
        decoder.Feed(e);
    }
    EXPECT_EQ(decoder.State().buttons[2], kButtonDown) << "auto-repeat keeps the button down";
    EXPECT_EQ(decoder.Feed(Record(EV_KEY, BTN_BASE, 0)), EventDecoder::Step::Pending);
    decoder.Feed(Record(EV_ABS, ABS_RUDDER, 1023));
    decoder.Feed(Record(EV_SYN, SYN_REPORT, 0));
    EXPECT_EQ(decoder.State().buttons[2], 0);
    EXPECT_EQ(decoder.State().sliders[1], 1000);
    // The layout has an X rotation too, and the rudder must not end up in it.
    EXPECT_EQ(decoder.State().rx, 0);
}

// Catches a decoder that keeps the partial records around a loss, or that
// does not take the device's own values when it resynchronises.
TEST(JoystickDecoder, DroppedRecordsResyncFromTheDevice) {
    EventDecoder decoder(StickLayout());
    decoder.Feed(Record(EV_KEY, BTN_TRIGGER, 1));
    decoder.Feed(Record(EV_SYN, SYN_REPORT, 0));
    ASSERT_EQ(decoder.State().buttons[0], kButtonDown);

    // One record before the loss and one after it: both belong to a report with a gap, so neither
    // may show.
    decoder.Feed(Record(EV_ABS, ABS_Y, 32767));
    EXPECT_EQ(decoder.Feed(Record(EV_SYN, SYN_DROPPED, 0)), EventDecoder::Step::Pending);
    decoder.Feed(Record(EV_ABS, ABS_X, -32768));
    EXPECT_EQ(decoder.Feed(Record(EV_SYN, SYN_REPORT, 0)), EventDecoder::Step::NeedsSync);
    EXPECT_EQ(decoder.State().x, 0) << "records around a loss are not published";

    // These values differ from the lost records on purpose: x is 0 here, although -32768 was the
    // last value fed.
    std::array<int32_t, ABS_CNT> values{};
    values[ABS_Z] = 32767;
    values[ABS_HAT1X] = -1;
    KeyBits keys;
    keys.set(BTN_THUMB);
    // Sync publishes at once, without waiting for a SYN_REPORT.
    decoder.Sync(values, keys);
    EXPECT_EQ(decoder.State().x, 0);
    EXPECT_EQ(decoder.State().z, 1000);
    EXPECT_EQ(decoder.State().hats[1], 27000);
    EXPECT_EQ(decoder.State().buttons[0], 0) << "the release lost in the drop is seen";
    EXPECT_EQ(decoder.State().buttons[1], kButtonDown);

    // After the sync the decoder must be back to normal, with a complete report giving a Frame
    // again.
    decoder.Feed(Record(EV_ABS, ABS_X, 32767));
    EXPECT_EQ(decoder.Feed(Record(EV_SYN, SYN_REPORT, 0)), EventDecoder::Step::Frame);
    EXPECT_EQ(decoder.State().x, 1000);
}
