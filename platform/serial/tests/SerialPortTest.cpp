#include "platform/serial/SerialPort.h"

#include <gtest/gtest.h>

#include <pty.h>
#include <termios.h>
#include <unistd.h>

namespace {

using namespace plat;

// Catches a stored "COM3" meaning another device than before, names outside
// COM1-COM10 accepted, and a partial mapping losing the default entries.
TEST(SerialPortTest, NamesAndDeviceMapping) {
    struct {
        const char* name;
        int number;
    } names[] = {{"COM1", 1}, {"com10", 10}, {"Com3", 3}, {"COM0", 0}, {"COM11", 0}, {"COM", 0},
                 {"LPT1", 0}, {"COM1 ", 0},  {"COMx", 0}, {"", 0}};
    for (const auto& n : names) {
        EXPECT_EQ(SerialPortNumber(n.name), n.number) << n.name;
    }
    EXPECT_EQ(SerialPortName(7), "COM7");
    const std::vector<std::string> defaults = SerialDevicePaths("");
    ASSERT_EQ(defaults.size(), 10u);
    EXPECT_EQ(defaults[0], "/dev/ttyS0");
    EXPECT_EQ(defaults[4], "/dev/ttyACM0");
    EXPECT_EQ(defaults[9], "/dev/ttyUSB3");
    const std::vector<std::string> mapped = SerialDevicePaths("/dev/a;;/dev/c");
    EXPECT_EQ(mapped[0], "/dev/a");
    EXPECT_EQ(mapped[1], "/dev/ttyS1");
    EXPECT_EQ(mapped[2], "/dev/c");
    EXPECT_EQ(mapped[3], "/dev/ttyS3");
}

// Catches line settings not applied (speed, 8N1, hardware flow control), a
// second open of a held port succeeding, missing devices reported as busy,
// and bytes not crossing the line.
TEST(SerialPortTest, TerminalPortSettingsAndExclusiveOpen) {
    int master = -1, slave = -1;
    char name[256] = {};
    ASSERT_EQ(openpty(&master, &slave, name, nullptr, nullptr), 0);
    auto backend = MakeTerminalSerialBackend({name, "/nonexistent/tty"});

    std::unique_ptr<SerialDevice> device;
    ASSERT_EQ(backend->Open(1, device), SerialOpenResult::Ok);
    ASSERT_TRUE(device);
    termios t{};
    ASSERT_EQ(tcgetattr(slave, &t), 0);
    EXPECT_EQ(cfgetospeed(&t), static_cast<speed_t>(B57600));
    EXPECT_EQ(t.c_cflag & CSIZE, static_cast<tcflag_t>(CS8));
    EXPECT_EQ(t.c_cflag & (PARENB | CSTOPB), 0u);
    EXPECT_NE(t.c_cflag & CRTSCTS, 0u);
    EXPECT_EQ(t.c_iflag & (IXON | IXOFF), 0u);

    std::unique_ptr<SerialDevice> second;
    EXPECT_EQ(backend->Open(1, second), SerialOpenResult::AccessDenied);
    EXPECT_FALSE(second);
    EXPECT_EQ(backend->Open(2, second), SerialOpenResult::NoSuchPort);
    EXPECT_EQ(backend->Open(3, second), SerialOpenResult::NoSuchPort);

    const uint8_t at[] = {'A', 'T', '\r'};
    EXPECT_EQ(device->Write(at, sizeof at, 1000), 3);
    uint8_t got[8] = {};
    ASSERT_EQ(::read(master, got, sizeof got), 3);
    ASSERT_EQ(::write(master, "OK\r\n", 4), 4);
    uint8_t answer[8] = {};
    long n = 0;
    for (int i = 0; i < 50 && n < 4; ++i) {
        const long r = device->Read(answer + n, sizeof answer - static_cast<size_t>(n), 100);
        ASSERT_GE(r, 0);
        n += r;
    }
    EXPECT_EQ(std::string(reinterpret_cast<char*>(answer), static_cast<size_t>(n)), "OK\r\n");
    EXPECT_EQ(device->Read(answer, sizeof answer, 20), 0); // nothing more: the time-out

    device.reset(); // closing lets the next opener in
    EXPECT_EQ(backend->Open(1, second), SerialOpenResult::Ok);
    second.reset();
    ::close(slave);
    ::close(master);
}

} // namespace
