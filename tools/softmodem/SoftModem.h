#pragma once

#include <atomic>
#include <cstdint>
#include <deque>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace softmodem {

// A modem on a pseudo terminal, for trying and testing modem lines without
// one: the client opens the terminal's device as its serial port. The modem
// answers "AT" with OK and each dial command ("ATD...") with the next answer
// of its script ("BUSY", "NO DIAL TONE", "" for silence, ...); an answer
// holding "CONNECT" connects it to the host at hostAddress:hostPort over TCP,
// and from then on it carries frames both ways. Frames from the host are
// padded by the modem line's rule (a length whose low byte is 13 grows by one
// byte), as a host on a modem line sends them. A pseudo terminal has no modem
// lines: carrier is never raised or dropped.
class SoftModem {
public:
    struct Options {
        std::string hostAddress = "127.0.0.1";
        uint16_t hostPort = 0;
        // Answers to dial commands in order; when used up, "CONNECT 33600".
        std::vector<std::string> script;
    };

    explicit SoftModem(Options options);
    ~SoftModem();
    SoftModem(const SoftModem&) = delete;
    SoftModem& operator=(const SoftModem&) = delete;

    // Opens the terminal and starts answering; false when it cannot.
    bool Start();
    void Stop();
    // The device the client opens (empty before Start).
    const std::string& DevicePath() const { return m_devicePath; }
    // The command lines the modem received (without their CR).
    std::vector<std::string> Commands() const;
    bool IsConnected() const { return m_connected.load(); }

private:
    void Run();
    void OnLineBytes(const uint8_t* data, size_t size);
    void OnHostBytes(const uint8_t* data, size_t size);
    void Answer(const std::string& text);
    void WriteLine(const uint8_t* data, size_t size);
    bool ConnectHost();

    Options m_options;
    std::string m_devicePath;
    int m_master = -1;
    int m_slave = -1; // kept open, so the terminal stays while clients come and go
    int m_host = -1;
    int m_stopPipe[2] = {-1, -1};
    std::thread m_thread;
    std::atomic<bool> m_connected{false};
    mutable std::mutex m_lock; // guards m_commands
    std::vector<std::string> m_commands;
    std::deque<std::string> m_script;
    std::string m_commandLine;
    std::vector<uint8_t> m_fromHost; // host bytes not yet a whole frame
};

} // namespace softmodem
