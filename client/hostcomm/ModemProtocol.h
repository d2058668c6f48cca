#pragma once

#include "client/hostcomm/ModemSupport.h"
#include "client/hostcomm/ModemTimings.h"
#include "platform/sync/Event.h"

#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

class CCommClient;
class CSerialLine;

// The modem's answers.
enum ModemAnswer {
    kAnswerNone = 0,
    kAnswerBusy = 2,
    kAnswerError = 3,
    kAnswerConnect = 4,
    kAnswerNoDialTone = 5,
    kAnswerNoCarrier = 6,
};

// What the modem's answer says, looked for in the order "NO DIAL TONE",
// "CONNECT", "BUSY", "ERROR", "NO CARRIER"; the text the line shows; for
// CONNECT, whether its line ended in what was read and the bytes after it.
struct ModemAnswerText {
    int code = kAnswerNone;
    std::string shown;
    bool lineEnded = false;
    std::string_view rest;
};
ModemAnswerText ClassifyModemAnswer(std::string_view answer);

namespace plat {
class SerialBackend;
class SerialDevice;
}

// The modem transport of one engine: dials with "ATDT", reads the modem's
// answers, watches carrier and received bytes, and moves frames over the
// line. Four threads meet here: the queueing thread, the engine's worker
// (frames), the dial thread (dial command and answers) and the line watcher
// (CommEventThread). The connected flag is atomic; the dial thread is joined
// by Connect's next call and by the destructor. The open device is held by
// shared ownership while it is used.
class CModemProtocol final : public CModemMedia {
public:
    // Longest telephone number: "ATDT", the number and CR fit 100 bytes with
    // the terminating NUL.
    static constexpr size_t kMaxNumberLength = 94;

    CModemProtocol(CCommProtocol* engine, CSerialLine* line);
    ~CModemProtocol() override;

    // Only digits, blanks and the dial characters *#,+-()PpTtWw!@: anything
    // else (a CR or ';' would start a modem command of its own) refuses.
    static bool IsDialableNumber(std::string_view number);

    // Starts the dial thread. A number that is not dialable shows "Invalid
    // telephone number." and dials nothing; the client stays until closed,
    // as after a failed dial.
    bool Connect(const char* number, uint32_t port) override;
    int SendPacket(CKXCommandProtocol& packet) override;
    int ReceivePacket() override;
    void OnTransferError() override { CheckCarrier(); }
    int ReadModemAnswer() override;
    int CheckCarrier() override;
    void CheckLineErrors() override {}
    void OnLineDropped() override;
    void ShowStatus(const char* text) override;
    void OnConnect(int error) override;
    void OnReceive(int error) override;
    void OnClose(int error) override;
    void SetRedialLimit(int count) override { m_redialLimit = count; }
    void StopDial() override { m_dialStop.Set(); }
    void CommEventThread() override;

    bool IsConnected() const { return m_connected.load(); }
    bool IsDialing() const { return m_dialRunning.load(); }

private:
    void DialThread();
    CCommClient* Client() const;
    std::shared_ptr<plat::SerialDevice> Device() const;
    // Bytes the frame reader has: those kept from the modem's answer, then
    // the port's.
    bool Waiting(plat::SerialDevice& device, size_t& count);
    long ReadLine(plat::SerialDevice& device, uint8_t* data, size_t size, uint32_t timeoutMs);
    // Reads exactly size bytes that are known to wait; false on a failure.
    bool ReadWaiting(plat::SerialDevice& device, uint8_t* data, size_t size);
    // Drops the rest of the CONNECT line when it came after the answer was
    // read; false while its end has not come yet.
    bool SkipAnswerTail(plat::SerialDevice& device);

    CSerialLine* m_line;
    ModemTimings m_timings;
    plat::Event m_dialStop{true, false};
    std::thread m_dialThread;
    std::atomic<bool> m_dialRunning{false};
    std::atomic<bool> m_connected{false};
    // Set once the modem answered CONNECT: the line watcher then acts on
    // carrier changes.
    std::atomic<bool> m_watchCarrier{false};
    std::atomic<int> m_redialLimit{1};
    std::string m_dialCommand;
    // Bytes after the CONNECT line, read with the answer: the host's.
    std::mutex m_keptLock; // guards m_kept
    std::vector<uint8_t> m_kept;
    // The worker's alone once connected: the CONNECT line's end is still to come.
    std::atomic<bool> m_skipToLineEnd{false};
};

// The modem support of the program: serial ports from `backend`, transports
// over them.
class CLineModemSupport final : public CModemSupport {
public:
    explicit CLineModemSupport(std::shared_ptr<plat::SerialBackend> backend, ModemTimings timings = {});
    std::unique_ptr<CSerialPort> CreateSerialPort() override;
    std::unique_ptr<CModemMedia> CreateTransport(CCommProtocol& engine, CSerialPort* port) override;

private:
    std::shared_ptr<plat::SerialBackend> m_backend;
    ModemTimings m_timings;
};

// The ports of this machine: COM1-COM10 on the devices the setting
// "SerialPortDevices" lists (';'-separated), else the default devices.
std::shared_ptr<plat::SerialBackend> MakeSystemSerialBackend();
