/*
 * Test doubles that replace the main window, the client, the modem transport and the serial port,
 * and record what the code under test does to them. The spy and the modem support register
 * themselves globally when built and clear that registration when destroyed. An engine gets its
 * transport from the support's CreateTransport, and the test reaches the same object through the
 * support's pointer to it. Packets, status texts and sent buffers are kept under a mutex, because
 * worker threads may add to them while the test reads.
 */
#pragma once

#include "client/hostcomm/CommClient.h"
#include "client/hostcomm/CommProtocol.h"
#include "client/hostcomm/KXCommandProtocol.h"
#include "client/hostcomm/MainWnd.h"
#include "client/hostcomm/ModemSupport.h"
#include "platform/messages/MessageLoop.h"
#include "platform/messages/MessageTarget.h"
#include "platform/sync/Event.h"

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

namespace hostcomm_test {

// Stands in for the main window: records what engines and clients post to it.
class MainWindowSpy : public plat::MessageTarget {
public:
    // Takes over the one global target. With two spies alive, the later one gets the messages, and
    // the destruction of either clears the target for both.
    MainWindowSpy() { hostcomm::SetMainWndTarget(GetTargetId()); }
    ~MainWindowSpy() override { hostcomm::SetMainWndTarget(plat::kNoTarget); }

    plat::LRESULT OnMessage(plat::UINT message, plat::WPARAM wParam, plat::LPARAM lParam) override {
        messages.push_back({message, wParam, lParam});
        return 0;
    }
    bool Has(plat::UINT message) const {
        for (const plat::Message& m : messages) {
            if (m.message == message) {
                return true;
            }
        }
        return false;
    }
    std::vector<plat::UINT> Codes() const {
        std::vector<plat::UINT> codes;
        for (const plat::Message& m : messages) {
            codes.push_back(m.message);
        }
        return codes;
    }

    std::vector<plat::Message> messages; // the loop's thread only
};

// A client that records what reaches it, from whatever thread.
class RecordingClient : public CCommClient {
public:
    explicit RecordingClient(uint32_t kind = TRANSPORT_TCPIP, const char* portName = "")
        : CCommClient(kind, portName) {}
    // Takes the protocol down while this object is still whole. Left to the base destructor, a
    // callback could arrive after the overrides and the recorded vectors are gone.
    ~RecordingClient() override { DeleteProtocol(); }

    void OnConnected() override { connected = true; }
    void OnReceiveCommand(CCommProtocol* engine, const uint8_t* cmd, uint32_t length) override {
        // The hook runs before the command is recorded and outside the lock, so it may call
        // Packets(), which does not show this command yet.
        if (onCommand) {
            onCommand(engine, cmd, length);
        }
        Record("cmd", std::vector<uint8_t>(cmd, cmd + length));
    }
    void OnReceiveTwoPart(CCommProtocol*, const uint8_t* p1, uint32_t l1, const uint8_t* p2,
                          uint32_t l2) override {
        std::vector<uint8_t> both(p1, p1 + l1);
        // Marks where the first part ends: parts 01 02 and 03 are recorded as 01 02 7C 03.
        both.push_back('|');
        both.insert(both.end(), p2, p2 + l2);
        Record("two", both);
    }
    void OnReceiveRaw(CCommProtocol*, const uint8_t* data, uint32_t length) override {
        Record("raw", std::vector<uint8_t>(data, data + length));
    }
    void OnClosing(CCommProtocol*) override { ++closingCalls; }
    void SetStatusText(const char* text) override {
        std::lock_guard lock(mutex);
        statusTexts.emplace_back(text);
    }

    struct Received {
        std::string kind;
        std::vector<uint8_t> bytes;
    };
    // Returns a copy made under the lock, so the caller can walk through it while another thread
    // adds packets.
    std::vector<Received> Packets() const {
        std::lock_guard lock(mutex);
        return packets;
    }
    std::vector<std::string> StatusTexts() const {
        std::lock_guard lock(mutex);
        return statusTexts;
    }

    std::function<void(CCommProtocol*, const uint8_t*, uint32_t)> onCommand;
    std::atomic<bool> connected{false};
    std::atomic<int> closingCalls{0};

private:
    void Record(const char* kind, std::vector<uint8_t> bytes) {
        std::lock_guard lock(mutex);
        packets.push_back({kind, std::move(bytes)});
    }
    mutable std::mutex mutex;
    std::vector<Received> packets;
    std::vector<std::string> statusTexts;
};

// A modem transport for engine tests: keeps what the engine
// writes and runs the comm-event worker until the line is stopped.
class FakeModemMedia : public CModemMedia {
public:
    explicit FakeModemMedia(CCommProtocol* engine) : CModemMedia(engine) {}

    bool Connect(const char*, uint32_t) override { return true; }
    int SendPacket(CKXCommandProtocol& packet) override {
        {
            // The lock is released before the hook runs, so onSend may call Sent() without locking
            // the same mutex twice.
            std::lock_guard lock(mutex);
            sent.emplace_back(packet.GetBuffer(), packet.GetBuffer() + packet.GetSize());
        }
        if (onSend) {
            onSend(m_pEngine);
        }
        return 0;
    }
    int ReceivePacket() override { return 0; }
    void OnTransferError() override {}
    int ReadModemAnswer() override { return 0; }
    int CheckCarrier() override { return 0; }
    void CheckLineErrors() override {}
    void OnLineDropped() override {}
    void ShowStatus(const char*) override {}
    void OnConnect(int) override {}
    // Sets the engine's event with no data behind it, since ReceivePacket here only returns 0.
    void OnReceive(int) override { m_pEngine->GetReceiveEvent().Set(); }
    void OnClose(int) override {}
    void SetRedialLimit(int count) override { redialLimit = count; }
    void StopDial() override { dialStopped = true; }
    // Holds the comm-event worker with no timeout, so the thread ends only after the line stop
    // event is set.
    void CommEventThread() override { m_pEngine->GetLineStopEvent().Wait(plat::INFINITE); }

    std::vector<std::vector<uint8_t>> Sent() const {
        std::lock_guard lock(mutex);
        return sent;
    }

    // Stays -1 until SetRedialLimit is called, which tells an untouched limit from one set to 0.
    std::atomic<int> redialLimit{-1};
    std::atomic<bool> dialStopped{false};
    // Runs on the engine's worker after each packet went out (set before sending).
    std::function<void(CCommProtocol*)> onSend;

private:
    mutable std::mutex mutex;
    std::vector<std::vector<uint8_t>> sent;
};

// Opens no device. Open gives the answer chosen at construction, so a test can also take the path
// of a port that fails to open.
class FakeSerialPort : public CSerialPort {
public:
    explicit FakeSerialPort(bool opens) : m_opens(opens) {}
    bool Open(const char*) override { return m_opens; }

private:
    bool m_opens;
};

// Installs itself for the test's lifetime.
class FakeModemSupport : public CModemSupport {
public:
    explicit FakeModemSupport(bool portOpens = true) : m_portOpens(portOpens) {
        CModemSupport::Install(this);
    }
    ~FakeModemSupport() override { CModemSupport::Install(nullptr); }

    std::unique_ptr<CSerialPort> CreateSerialPort() override {
        return std::make_unique<FakeSerialPort>(m_portOpens);
    }
    std::unique_ptr<CModemMedia> CreateTransport(CCommProtocol& engine, CSerialPort*) override {
        auto media = std::make_unique<FakeModemMedia>(&engine);
        // The caller becomes the owner. This is a borrowed pointer to the newest transport, valid
        // only until that owner destroys it.
        last = media.get();
        return media;
    }

    FakeModemMedia* last = nullptr;

private:
    bool m_portOpens;
};

// Writes upper-case pairs with a space between them and none at the ends: bytes 10 and 255 give
// "0A FF", and an empty vector gives an empty string.
inline std::string Hex(const std::vector<uint8_t>& bytes) {
    static const char* digits = "0123456789ABCDEF";
    std::string out;
    for (size_t i = 0; i < bytes.size(); ++i) {
        if (i > 0) {
            out += ' ';
        }
        out += digits[bytes[i] >> 4];
        out += digits[bytes[i] & 15];
    }
    return out;
}

} // namespace hostcomm_test
