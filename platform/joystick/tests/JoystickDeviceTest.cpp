/*
 * Runs Joystick against two kinds of source. The first test uses a pipe, where it controls both
 * the records and the values a resync reads, so the two can be made to disagree. The second
 * creates a virtual stick in the kernel and goes through the real evdev code, skipping itself when
 * the system does not allow that. Both acquire the stick before they poll, since Acquire throws
 * away whatever is already queued.
 */
#include "platform/joystick/JoystickDevice.h"
#include "platform/joystick/tests/PipeSource.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <linux/uinput.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <thread>

using namespace plat::joystick;
using joytest::PipeDevice;

// Catches a poll that stops after the first batch of records, a grab not
// taken or given back, or a resync that is not read from the device.
TEST(JoystickDevice, PollDrainsRecordsAndResyncsAfterALoss) {
    PipeDevice pipe;
    // Set before Acquire without writing any record, so x can only come from the first read of the
    // device.
    pipe.state->axisValues[ABS_X] = 32767;
    Joystick stick(pipe.TakeSource());
    ASSERT_TRUE(stick.Acquire());
    EXPECT_TRUE(pipe.state->grabbed);
    EXPECT_EQ(stick.State().x, 1000) << "the first reading is the device's current one";
    EXPECT_EQ(stick.State().sliders[0], 4) << "a 0..255 throttle at 128 is about 0";

    // With the button below this queues 202 records, more than three times what one 64-record read
    // returns. The last y is -32768 + 99, which scales to -996.98 and so reads -997.
    for (int i = 0; i < 100; ++i) {
        pipe.Abs(ABS_Y, -32768 + i);
        pipe.Report();
    }
    pipe.Key(BTN_TRIGGER + 5, 1);
    pipe.Report();
    // A full pipe would lose records, and the checks below would then blame Poll for it.
    ASSERT_FALSE(pipe.failedWrite);
    ASSERT_TRUE(stick.Poll());
    EXPECT_EQ(stick.State().y, -997);
    EXPECT_EQ(stick.State().buttons[5], kButtonDown);

    // No record announces these two changes, so they show only if the resync asks the device. The
    // Z record goes the other way: it sits before the loss while the device still holds 0.
    pipe.state->axisValues[ABS_X] = 0;
    pipe.state->axisValues[ABS_HAT0Y] = -1;
    pipe.Abs(ABS_Z, 32767);
    pipe.Write(EV_SYN, SYN_DROPPED, 0);
    pipe.Report();
    ASSERT_TRUE(stick.Poll());
    EXPECT_EQ(stick.State().x, 0);
    EXPECT_EQ(stick.State().z, 0);
    EXPECT_EQ(stick.State().hats[0], 0);
    // Button 5 was pressed by a record alone. The device's own key bits never had it, so the
    // resync releases it.
    EXPECT_EQ(stick.State().buttons[5], 0);

    pipe.state->failed = true;
    EXPECT_FALSE(stick.Poll());
    EXPECT_EQ(stick.State().hats[0], 0) << "a failed read keeps the last reading";
    stick.Unacquire();
    EXPECT_FALSE(pipe.state->grabbed);
}

// Catches a real evdev joystick that is not found, grabbed or decoded: a
// virtual stick made through uinput (skipped where /dev/uinput is closed).
TEST(JoystickDevice, FindsAndReadsAVirtualStick) {
    const int ui = ::open("/dev/uinput", O_WRONLY | O_NONBLOCK | O_CLOEXEC);
    if (ui < 0) {
        GTEST_SKIP() << "/dev/uinput is not usable here";
    }
    // Enables the axis and then gives its range, both before the device is created.
    auto absSetup = [&](uint16_t code, int32_t min, int32_t max) {
        uinput_abs_setup a{};
        a.code = code;
        a.absinfo.minimum = min;
        a.absinfo.maximum = max;
        return ::ioctl(ui, UI_SET_ABSBIT, code) == 0 && ::ioctl(ui, UI_ABS_SETUP, &a) == 0;
    };
    bool ok = ::ioctl(ui, UI_SET_EVBIT, EV_KEY) == 0 && ::ioctl(ui, UI_SET_EVBIT, EV_ABS) == 0 &&
              ::ioctl(ui, UI_SET_EVBIT, EV_SYN) == 0;
    for (int i = 0; i < 4 && ok; ++i) {
        ok = ::ioctl(ui, UI_SET_KEYBIT, BTN_TRIGGER + i) == 0;
    }
    ok = ok && absSetup(ABS_X, 0, 255) && absSetup(ABS_Y, 0, 255) && absSetup(ABS_HAT0X, -1, 1) &&
         absSetup(ABS_HAT0Y, -1, 1);
    uinput_setup setup{};
    setup.id.bustype = BUS_VIRTUAL;
    std::strcpy(setup.name, "KX Virtual Stick");
    // Creation comes last, as the kernel fixes the device's abilities at that point.
    ok = ok && ::ioctl(ui, UI_DEV_SETUP, &setup) == 0 && ::ioctl(ui, UI_DEV_CREATE) == 0;
    if (!ok) {
        ::close(ui);
        GTEST_SKIP() << "uinput refused the virtual stick";
    }
    char sysname[64] = {};
    ::ioctl(ui, UI_GET_SYSNAME(sizeof(sysname)), sysname);
    // The node appears once the device manager has made it: wait for that,
    // for two seconds at most.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(2);
    std::string node;
    while (node.empty() && std::chrono::steady_clock::now() < deadline) {
        std::error_code ec;
        // With the error code, a directory that is not there yet gives an empty range instead of
        // an exception, and the outer loop tries again.
        for (const auto& e : std::filesystem::directory_iterator(
                 std::string("/sys/devices/virtual/input/") + sysname, ec)) {
            const std::string name = e.path().filename().string();
            // The entry under /sys can exist before its node in /dev, so both are required.
            if (name.rfind("event", 0) == 0 && std::filesystem::exists("/dev/input/" + name)) {
                node = "/dev/input/" + name;
            }
        }
        std::this_thread::yield();
    }
    auto emit = [&](uint16_t type, uint16_t code, int32_t value) {
        input_event e{};
        e.type = type;
        e.code = code;
        e.value = value;
        return ::write(ui, &e, sizeof e) == static_cast<ssize_t>(sizeof e);
    };
    // Opened by its path, because a real stick on the machine could come first in
    // FindFirstJoystick.
    std::unique_ptr<IDeviceSource> source = node.empty() ? nullptr : OpenEvdevDevice(node);
    if (!source) {
        ::ioctl(ui, UI_DEV_DESTROY);
        ::close(ui);
        GTEST_SKIP() << "the virtual stick's node cannot be opened";
    }
    EXPECT_EQ(source->Info().productName, "KX Virtual Stick");
    // Joystick is 4 and the traditional sub-type 2 << 8, as trigger keys do not make a gamepad.
    EXPECT_EQ(source->Info().deviceType, 0x204u);
    EXPECT_EQ(source->Info().layout.Counts()[7], 4);
    Joystick stick(std::move(source));
    ASSERT_TRUE(stick.Acquire());
    EXPECT_TRUE(emit(EV_ABS, ABS_X, 255) && emit(EV_KEY, BTN_TRIGGER + 3, 1) &&
                emit(EV_ABS, ABS_HAT0X, 1) && emit(EV_SYN, SYN_REPORT, 0));
    const auto readBy = std::chrono::steady_clock::now() + std::chrono::seconds(2);
    // Poll also returns true when nothing has arrived yet, hence the loop. The report is published
    // as a whole, so once x is 1000 the button and the hat are there too.
    while (stick.State().x != 1000 && std::chrono::steady_clock::now() < readBy) {
        ASSERT_TRUE(stick.Poll());
    }
    EXPECT_EQ(stick.State().x, 1000);
    EXPECT_EQ(stick.State().buttons[3], kButtonDown);
    EXPECT_EQ(stick.State().hats[0], 9000);
    // Gives the grab back while the device still exists; the destructor then finds nothing to
    // release.
    stick.Unacquire();
    ::ioctl(ui, UI_DEV_DESTROY);
    ::close(ui);
}
