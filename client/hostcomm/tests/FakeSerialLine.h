#pragma once

#include "platform/serial/SerialPort.h"

#include <algorithm>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace hostcomm_test {

// A modem behind a fake serial port, as a test scripts it: it answers each
// dial command ("ATD...\r") with the next scripted answer (empty: silence),
// "AT\r" with "OK" when it is present, and once an answer holds "CONNECT"
// carries data both ways. The test reads what the client sent and feeds
// what the host sends. Lines are set by the test. Thread-safe.
class FakeModem {
public:
    void Script(std::vector<std::string> answers) {
        std::lock_guard lock(m_mutex);
        m_answers.assign(answers.begin(), answers.end());
    }
    void SetPresent(bool present) {
        std::lock_guard lock(m_mutex);
        m_present = present;
    }
    void SetCarrier(bool on) {
        std::lock_guard lock(m_mutex);
        m_carrier = on;
    }
    void SetCarrierOnConnect(bool on) {
        std::lock_guard lock(m_mutex);
        m_carrierOnConnect = on;
    }
    // Bytes from the host (or the modem) to the client.
    void Feed(const std::vector<uint8_t>& bytes) {
        std::lock_guard lock(m_mutex);
        m_toClient.insert(m_toClient.end(), bytes.begin(), bytes.end());
    }
    void Feed(const std::string& text) { Feed(std::vector<uint8_t>(text.begin(), text.end())); }
    // What the client wrote once connected.
    std::vector<uint8_t> Data() const {
        std::lock_guard lock(m_mutex);
        return m_data;
    }
    // Commands the client wrote before connecting.
    std::vector<std::string> Commands() const {
        std::lock_guard lock(m_mutex);
        return m_commands;
    }
    void FailLines(bool fail) {
        std::lock_guard lock(m_mutex);
        m_failLines = fail;
    }

    // --- the device side ---
    size_t Waiting() const {
        std::lock_guard lock(m_mutex);
        return m_toClient.size();
    }
    long Take(uint8_t* data, size_t size) {
        std::lock_guard lock(m_mutex);
        const size_t n = std::min(size, m_toClient.size());
        std::copy_n(m_toClient.begin(), n, data);
        m_toClient.erase(m_toClient.begin(), m_toClient.begin() + static_cast<long>(n));
        return static_cast<long>(n);
    }
    void Written(const uint8_t* data, size_t size) {
        std::lock_guard lock(m_mutex);
        if (m_connected) {
            m_data.insert(m_data.end(), data, data + size);
            return;
        }
        m_line.append(reinterpret_cast<const char*>(data), size);
        size_t cr;
        while ((cr = m_line.find('\r')) != std::string::npos) {
            const std::string command = m_line.substr(0, cr);
            m_line.erase(0, cr + 1);
            m_commands.push_back(command);
            if (!m_present) {
                continue;
            }
            if (command == "AT") {
                const std::string ok = "\r\nOK\r\n";
                m_toClient.insert(m_toClient.end(), ok.begin(), ok.end());
            } else if (command.rfind("ATD", 0) == 0 && !m_answers.empty()) {
                // Result lines as a modem in verbose mode sends them.
                const std::string answer = m_answers.front().empty() ? "" : "\r\n" + m_answers.front() + "\r\n";
                m_answers.pop_front();
                m_toClient.insert(m_toClient.end(), answer.begin(), answer.end());
                if (answer.find("CONNECT") != std::string::npos) {
                    m_connected = true;
                    m_carrier = m_carrier || m_carrierOnConnect;
                }
            }
        }
    }
    bool Lines(plat::ModemLines& lines) const {
        std::lock_guard lock(m_mutex);
        if (m_failLines) {
            return false;
        }
        lines.carrier = m_carrier;
        lines.cts = lines.dsr = m_present;
        return true;
    }
    void Purge() {
        std::lock_guard lock(m_mutex);
        // What the modem answers after a purge is still to come: only what
        // waited is dropped.
        m_toClient.clear();
    }

private:
    mutable std::mutex m_mutex;
    std::deque<std::string> m_answers;
    std::deque<uint8_t> m_toClient;
    std::vector<uint8_t> m_data;
    std::vector<std::string> m_commands;
    std::string m_line;
    bool m_present = true;
    bool m_carrier = false;
    bool m_carrierOnConnect = true;
    bool m_connected = false;
    bool m_failLines = false;
};

class FakeSerialDevice : public plat::SerialDevice {
public:
    explicit FakeSerialDevice(std::shared_ptr<FakeModem> modem) : m_modem(std::move(modem)) {}
    bool BytesWaiting(size_t& count) override {
        count = m_modem->Waiting();
        return true;
    }
    long Read(uint8_t* data, size_t size, uint32_t) override { return m_modem->Take(data, size); }
    long Write(const uint8_t* data, size_t size, uint32_t) override {
        m_modem->Written(data, size);
        return static_cast<long>(size);
    }
    bool GetLines(plat::ModemLines& lines) override { return m_modem->Lines(lines); }
    void Purge() override { m_modem->Purge(); }

private:
    std::shared_ptr<FakeModem> m_modem;
};

// Ports by number: a modem, a port another program holds, or none.
class FakeSerialBackend : public plat::SerialBackend {
public:
    void AddModem(int number, std::shared_ptr<FakeModem> modem) { m_modems[number] = std::move(modem); }
    void AddHeld(int number) { m_held.push_back(number); }
    plat::SerialOpenResult Open(int number, std::unique_ptr<plat::SerialDevice>& device) override {
        if (std::find(m_held.begin(), m_held.end(), number) != m_held.end()) {
            return plat::SerialOpenResult::AccessDenied;
        }
        const auto it = m_modems.find(number);
        if (it == m_modems.end()) {
            return plat::SerialOpenResult::NoSuchPort;
        }
        ++opened[number];
        device = std::make_unique<FakeSerialDevice>(it->second);
        return plat::SerialOpenResult::Ok;
    }
    std::map<int, int> opened;

private:
    std::map<int, std::shared_ptr<FakeModem>> m_modems;
    std::vector<int> m_held;
};

} // namespace hostcomm_test
