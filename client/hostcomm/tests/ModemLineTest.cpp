#include "client/hostcomm/CommClient.h"
#include "client/hostcomm/CommProtocol.h"
#include "client/hostcomm/CommandCode.h"
#include "client/hostcomm/InfoCmd.h"
#include "client/hostcomm/ModemProtocol.h"
#include "client/hostcomm/SerialLine.h"
#include "client/hostcomm/WindowMessages.h"
#include "client/hostcomm/tests/FakeSerialLine.h"
#include "client/hostcomm/tests/TestSupport.h"

#include <gtest/gtest.h>

using hostcomm_test::FakeModem;
using hostcomm_test::FakeSerialBackend;
using hostcomm_test::Hex;
using hostcomm_test::MainWindowSpy;
using hostcomm_test::RecordingClient;

namespace {

// Every wait shortened; counts (polls, sleeps) as the line has them, except
// the stall, which a test sets where it needs it.
ModemTimings FastTimings() {
    ModemTimings t;
    t.dialFirstWaitMs = 1;
    t.dialPollMs = 2;
    t.redialPauseMs = 2;
    t.answerReadMs = 50;
    t.frameReadMs = 200;
    t.stallSleepMs = 2;
    t.writeTimeoutMs = 1000;
    t.lineWatchMs = 2;
    t.dialEndPollMs = 1;
    t.testWriteMs = 100;
    t.testPollMs = 1;
    t.testReadMs = 100;
    t.closeSettleMs = 0;
    return t;
}

// A frame as the host writes it: u32 length L (little-endian), kind, body.
std::vector<uint8_t> Frame(uint8_t kind, std::vector<uint8_t> body) {
    const auto length = static_cast<uint32_t>(body.size() + 1);
    std::vector<uint8_t> frame;
    frame.reserve(body.size() + 5);
    for (int shift = 0; shift < 32; shift += 8) {
        frame.push_back(static_cast<uint8_t>(length >> shift));
    }
    frame.push_back(kind);
    for (uint8_t b : body) {
        frame.push_back(b);
    }
    return frame;
}

class ModemLine : public ::testing::Test {
protected:
    ModemLine() : support(std::shared_ptr<plat::SerialBackend>(backend), timings) {
        backend->AddModem(2, modem);
        CModemSupport::Install(&support);
    }
    ~ModemLine() override {
        client.reset();
        CModemSupport::Install(nullptr);
    }

    void Dial(const char* number, int redials) {
        client = std::make_unique<RecordingClient>(TRANSPORT_MODEM, "COM2");
        ASSERT_TRUE(client->Connect(number, redials, 0, false));
    }
    CModemProtocol* Transport() const {
        return static_cast<CModemProtocol*>(client->GetProtocol()->GetModemTransport());
    }
    bool DialEnded() {
        return loop.RunUntil([&] { return !Transport()->IsDialing(); }, 20000);
    }

    plat::MessageLoop loop;
    MainWindowSpy spy;
    ModemTimings timings = FastTimings();
    std::shared_ptr<FakeSerialBackend> backend = std::make_shared<FakeSerialBackend>();
    std::shared_ptr<FakeModem> modem = std::make_shared<FakeModem>();
    CLineModemSupport support;
    std::unique_ptr<RecordingClient> client;
};

} // namespace

// Catches redials beyond the limit or without their texts, a CONNECT text
// shown with its suffix, a connected notice raised twice, polls not counted
// across redials, and a failure answer that keeps dialling.
TEST_F(ModemLine, DialOutcomes) {
    struct Case {
        const char* what;
        std::vector<std::string> answers;
        int redials;
        std::vector<std::string> texts;
        size_t dials;
        bool connected;
    } cases[] = {
        {"busy twice, then connect",
         {"BUSY", "BUSY", "CONNECT 33600/ARQ"},
         2,
         {"Dialing to server...", "Busy Signal", "Wait for redial. Attempt 1.", "Busy Signal",
          "Wait for redial. Attempt 2.", "CONNECT 33600"},
         3,
         true},
        {"busy beyond the limit",
         {"BUSY", "BUSY", "BUSY", "BUSY"},
         2,
         {"Dialing to server...", "Busy Signal", "Wait for redial. Attempt 1.", "Busy Signal",
          "Wait for redial. Attempt 2.", "Busy Signal"},
         3,
         false},
        {"no redials", {"BUSY", "BUSY"}, 0, {"Dialing to server...", "Busy Signal"}, 1, false},
        {"no dial tone", {"NO DIAL TONE"}, 3, {"Dialing to server...", "No Dial Tone"}, 1, false},
        {"line error", {"ERROR"}, 3, {"Dialing to server...", "Line Error"}, 1, false},
        {"no carrier", {"NO CARRIER"}, 3, {"Dialing to server...", "NO CARRIER"}, 1, false},
        {"silence", {}, 3, {"Dialing to server...", "Failed to connect. Timeout."}, 1, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        modem = std::make_shared<FakeModem>();
        backend->AddModem(2, modem);
        modem->Script(c.answers);
        Dial("555 1234", c.redials);
        ASSERT_TRUE(DialEnded());
        EXPECT_EQ(client->StatusTexts(), c.texts);
        EXPECT_EQ(modem->Commands(), std::vector<std::string>(c.dials, "ATDT555 1234"));
        EXPECT_EQ(client->connected.load(), c.connected);
        EXPECT_EQ(Transport()->IsConnected(), c.connected);
        // No carrier before CONNECT: the watcher leaves the line alone.
        loop.RunFor(20);
        EXPECT_FALSE(spy.Has(WTM_DISCONNECT));
    }
}

// Catches modem commands smuggled in through the telephone number (a typed
// or imported entry) and a number too long for the dial command.
TEST_F(ModemLine, OnlyDialableNumbersAreDialled) {
    for (const std::string& number : {std::string("555;ATH"), std::string("555\rATZ"), std::string(95, '5'),
                                     std::string(""), std::string("555\x01")}) {
        SCOPED_TRACE(Hex(std::vector<uint8_t>(number.begin(), number.end())));
        Dial(number.c_str(), 0);
        EXPECT_EQ(client->StatusTexts(), std::vector<std::string>{"Invalid telephone number."});
        EXPECT_FALSE(Transport()->IsDialing());
    }
    EXPECT_TRUE(modem->Commands().empty());
    modem->Script({"CONNECT 9600"});
    const std::string longest = "*70,(555) 12-34 #" + std::string(77, '9');
    ASSERT_EQ(longest.size(), CModemProtocol::kMaxNumberLength);
    Dial(longest.c_str(), 0);
    ASSERT_TRUE(DialEnded());
    EXPECT_EQ(modem->Commands(), std::vector<std::string>{"ATDT" + longest});
}

// Catches frames not crossing byte for byte, a CR before a length word taken
// as part of it, the pad rule ignored for L = 13, and carrier loss that does
// not close the line (or, before CONNECT, one that does).
TEST_F(ModemLine, FramesCrossAndCarrierLossCloses) {
    modem->Script({"CONNECT 33600"});
    Dial("5551234", 0);
    ASSERT_TRUE(DialEnded());
    ASSERT_TRUE(client->connected.load());

    std::vector<uint8_t> bytes = {13};
    const std::vector<uint8_t> first = Frame(1, {CMD_HOSTVERSION, 1, 2, 3});
    std::vector<uint8_t> padded(12, 0x41); // kind + 12 bytes = 13: padded to 14 on a modem line
    padded[0] = CMD_BOOST;
    padded.push_back(0);
    bytes.insert(bytes.end(), first.begin(), first.end());
    const std::vector<uint8_t> second = Frame(1, padded);
    bytes.insert(bytes.end(), second.begin(), second.end());
    modem->Feed(bytes);
    ASSERT_TRUE(loop.RunUntil([&] { return client->Packets().size() >= 2; }, 20000));
    const auto packets = client->Packets();
    EXPECT_EQ(Hex(packets[0].bytes), Hex({CMD_HOSTVERSION, 1, 2, 3}));
    EXPECT_EQ(Hex(packets[1].bytes), Hex(padded));

    std::vector<uint8_t> body(12, 0x42);
    body[0] = CMD_BOOST;
    client->SendCmd(1, body.data(), static_cast<uint32_t>(body.size()));
    ASSERT_TRUE(loop.RunUntil([&] { return modem->Data().size() >= 18; }, 20000));
    EXPECT_EQ(Hex(modem->Data()), "0E 00 00 00 01 " + Hex(body) + " 00");

    EXPECT_FALSE(spy.Has(WTM_DISCONNECT));
    modem->SetCarrier(false);
    ASSERT_TRUE(loop.RunUntil([&] { return spy.Has(WTM_DISCONNECT); }, 20000));
    EXPECT_EQ(spy.messages.back().wParam, 1u);
    EXPECT_EQ(spy.messages.back().lParam, client->ClientParam());
}

// Catches a frame whose bytes stop coming held forever (or given up without
// its text), an oversized length word believed, and a cut frame left at the
// front of the receive list.
TEST_F(ModemLine, StalledOrOversizedFrameEndsTheLine) {
    struct Case {
        const char* what;
        std::vector<uint8_t> bytes;
        const char* text;
    } cases[] = {
        {"stall", {10, 0, 0, 0, 1, CMD_BOOST, 1}, "Transmission interrupted for more than 30 sec."},
        {"length", {0x21, 0xA1, 0x07, 0x00, 1}, "Unrecoverable packet error (length)"},
    };
    timings.stallSleeps = 25;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        spy.messages.clear();
        modem = std::make_shared<FakeModem>();
        backend->AddModem(2, modem);
        CLineModemSupport shortStall(backend, timings);
        CModemSupport::Install(&shortStall);
        modem->Script({"CONNECT"});
        Dial("5551234", 0);
        ASSERT_TRUE(DialEnded());
        modem->Feed(c.bytes);
        ASSERT_TRUE(loop.RunUntil([&] { return spy.Has(WTM_DISCONNECT); }, 20000));
        EXPECT_EQ(client->StatusTexts().back(), c.text);
        EXPECT_TRUE(client->Packets().empty());
        EXPECT_TRUE(client->GetProtocol()->GetReceiveList().empty());
        client.reset();
        CModemSupport::Install(&support);
    }
}

// Catches a held port left out of the list, a missing port listed, and the
// modem test's results mixed up.
TEST_F(ModemLine, PortsAreListedAndTested) {
    auto silent = std::make_shared<FakeModem>();
    silent->SetPresent(false);
    backend->AddModem(5, silent);
    backend->AddHeld(7);
    CSerialLine line(backend, timings);
    ASSERT_EQ(line.EnumeratePorts(), 3);
    EXPECT_STREQ(line.GetPortName(0), "COM2");
    EXPECT_STREQ(line.GetPortName(1), "COM5");
    EXPECT_STREQ(line.GetPortName(2), "COM7");
    EXPECT_EQ(line.GetPortName(3), nullptr);
    EXPECT_EQ(line.GetPortName(-1), nullptr);
    EXPECT_EQ(line.EnumeratePorts(), 3); // once per object

    EXPECT_EQ(line.TestModem("COM2"), CSerialLine::kModemOk);
    EXPECT_EQ(line.TestModem("COM5"), CSerialLine::kNoAnswer);
    EXPECT_EQ(line.TestModem("COM7"), CSerialLine::kAccessDenied);
    EXPECT_EQ(line.TestModem("COM3"), CSerialLine::kNoSuchPort);
    EXPECT_EQ(line.TestModem("LPT1"), CSerialLine::kNoSuchPort);

    EXPECT_TRUE(line.Open("COM2"));
    EXPECT_TRUE(line.IsOpen());
    line.Close();
    EXPECT_FALSE(line.IsOpen());
    EXPECT_FALSE(line.Open("COM3"));
}
