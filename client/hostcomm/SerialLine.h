#pragma once

#include "client/hostcomm/ModemSupport.h"
#include "client/hostcomm/ModemTimings.h"
#include "platform/serial/SerialPort.h"

#include <memory>
#include <mutex>
#include <string>
#include <vector>

// The serial port of a modem client or of the modem dialogs: opens "COM<n>"
// with the line settings, lists the ports that exist and tests whether a
// modem answers on one. The open device is kept by shared ownership, so the
// line watcher and the worker can hold it while the client closes the port.
class CSerialLine : public CSerialPort {
public:
    // TestModem results.
    enum TestResult {
        kModemOk = 0,
        kNoSuchPort = 1,
        kAccessDenied = 2,
        kOpenFailed = 3,
        kSettingsFailed = 4,
        kWriteFailed = 5,
        kStatusFailed = 6,
        kReadFailed = 7,
        kNoAnswer = 8,
        kAnswerWithoutOk = 9,
    };

    explicit CSerialLine(std::shared_ptr<plat::SerialBackend> backend, ModemTimings timings = {});
    ~CSerialLine() override;

    bool Open(const char* portName) override;
    // Drops what waits, closes the port and leaves the modem time to hang up.
    void Close();
    bool IsOpen() const;
    // The open port, or null.
    std::shared_ptr<plat::SerialDevice> Device() const;
    const ModemTimings& Timings() const { return m_timings; }

    // Lists COM1 to COM10 where a port exists, also one another program
    // holds. Once per object; returns the count.
    int EnumeratePorts();
    // The listed name, or null when index is not below the count.
    const char* GetPortName(int index) const;
    // Whether a modem answers "OK" to "AT" on the port: a TestResult. Blocks
    // for up to some seconds: run it off the user-interface thread.
    int TestModem(const char* portName);

private:
    std::shared_ptr<plat::SerialBackend> m_backend;
    ModemTimings m_timings;
    mutable std::mutex m_lock; // guards m_device
    std::shared_ptr<plat::SerialDevice> m_device;
    std::vector<std::string> m_names;
    bool m_enumerated = false;
};
