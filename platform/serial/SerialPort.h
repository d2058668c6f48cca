#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

// Serial ports for modem lines, by the names "COM1" to "COM10". Each name
// stands for a device of a list (a setting, or the default list below), so a
// stored port name keeps its meaning on every machine of one kind.
namespace plat {

// The modem lines a port reports.
struct ModemLines {
    bool carrier = false; // DCD
    bool cts = false;
    bool dsr = false;
    bool ring = false;
};

enum class SerialOpenResult {
    Ok,
    NoSuchPort,     // no device behind the name
    AccessDenied,   // another program holds the port
    Failed,         // any other open failure
    SettingsFailed, // the line settings could not be read or applied
};

// One open port. Reads and writes never block longer than their time-outs.
// Not thread-safe for two readers or two writers; one reader and one writer
// may run at once.
class SerialDevice {
public:
    virtual ~SerialDevice() = default;
    // Bytes waiting in the input queue; false when the port cannot say.
    virtual bool BytesWaiting(size_t& count) = 0;
    // Reads up to `size` bytes, waiting at most timeoutMs for the first:
    // the count (0 after the time-out), or -1 on an error.
    virtual long Read(uint8_t* data, size_t size, uint32_t timeoutMs) = 0;
    // Writes, waiting at most timeoutMs in all for room: the bytes written
    // (fewer after the time-out), or -1 on an error.
    virtual long Write(const uint8_t* data, size_t size, uint32_t timeoutMs) = 0;
    // False when the lines cannot be read (a pseudo terminal has none).
    virtual bool GetLines(ModemLines& lines) = 0;
    // Drops what waits in both directions.
    virtual void Purge() = 0;
};

// Where ports come from: the system's devices, or a test's.
class SerialBackend {
public:
    virtual ~SerialBackend() = default;
    // Opens port `number` (1-10) exclusively with the modem line settings.
    virtual SerialOpenResult Open(int number, std::unique_ptr<SerialDevice>& device) = 0;
};

inline constexpr int kMaxSerialPorts = 10;

// 3 for "COM3" (any case), 0 for anything else or a number outside 1-10.
int SerialPortNumber(std::string_view name);
// "COM<n>".
std::string SerialPortName(int number);

// The devices COM1, COM2, ... stand for: `mapping` as device paths separated
// by ';' (empty entries keep the default), else /dev/ttyS0-3, /dev/ttyACM0-1,
// /dev/ttyUSB0-3 in this order.
std::vector<std::string> SerialDevicePaths(std::string_view mapping);

// Ports on the system's terminal devices: opened without becoming the
// controlling terminal and without waiting for carrier, held exclusively
// (TIOCEXCL and a lock, so a held port answers AccessDenied), raw 57600 baud
// 8N1 with RTS/CTS flow control, DTR raised.
std::unique_ptr<SerialBackend> MakeTerminalSerialBackend(std::vector<std::string> devicePaths);

} // namespace plat
