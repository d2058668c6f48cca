// The TCP dispatcher against an emulated checkpoint server written from the message byte tables
// (tools/checkpoint/checkpoint_peer.py), on loopback, with the library's clock moved by hand.

#include "nodara/base/config.h"
#include "nodara/checkpoint/TCPCPMessageDispatcher.h"
#include "nodara/tests/DispatcherTestSupport.h"
#include "nodara/tests/ScriptPeer.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <future>
#include <memory>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

using namespace nodaralib;
using nodaratest::BytesHex;
using nodaratest::DispatcherEvents;
using nodaratest::ScriptPeer;
using nodaratest::StepClock;

namespace {

constexpr int kStateChanged = static_cast<int>(CheckPointMessageType::PeerStateChanged);
constexpr uint64_t kStart = 2'000'000;

class TcpDispatcherTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(peer_.Started());
        const auto words = ScriptPeer::Words(peer_.Expect("port", 20000).text);
        ASSERT_EQ(2u, words.size());
        server_ = IPEndPoint("127.0.0.1", static_cast<uint16_t>(std::stoi(words[1])));
        const int s = ::socket(AF_INET, SOCK_STREAM, 0);
        const sockaddr_in to = server_.get_sockaddr_in();
        ASSERT_EQ(0, ::connect(s, reinterpret_cast<const sockaddr*>(&to), sizeof(to)));
        ASSERT_FALSE(peer_.Expect("accepted").text.empty());
        dispatcher_ = std::make_unique<TCPCPMessageDispatcher>(s, 77);
        events_.Watch(*dispatcher_);
        using Handler = DelegateMember<DispatcherEvents, DispatcherBase*>;
        dispatcher_->onTcpDispatcherConnectionLost += new Handler(&events_, &DispatcherEvents::OnLost, true, false);
        dispatcher_->onTcpDispatcherRecovered += new Handler(&events_, &DispatcherEvents::OnRecovered, true, false);
        dispatcher_->onTcpDispatcherRecoveryFailed +=
            new Handler(&events_, &DispatcherEvents::OnRecoveryFailed, true, false);
    }

    // The dispatcher writes its log line after it raised the event the test
    // waited for: the line can still be on its way.
    bool WaitForLogLine(const std::string& text) {
        for (int i = 0; i < 500 && !log_.Contains(text); ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return log_.Contains(text);
    }

    void WaitForLost() {
        for (int i = 0; i < 1000 && events_.Copy(events_.lost).empty(); ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
    }

    nodaratest::LogCapture log_;
    nodaratest::LockstepClock clock_{kStart};
    ScriptPeer peer_{{"python3", KX_CHECKPOINT_PEER_SCRIPT, "tcp"}, [this] { return clock_.Now(); }};
    IPEndPoint server_;
    DispatcherEvents events_;
    std::unique_ptr<TCPCPMessageDispatcher> dispatcher_;
};

} // namespace

// Catches a missing or early keep-alive, and a connection kept although the server has been
// silent for 18000 ms (our own keep-alives must not count as traffic from it).
TEST_F(TcpDispatcherTest, KeepAliveAfter5500AndLostAfter18000OfSilence) {
    // The clock moves in lockstep with the worker: after each step it waits for a whole turn of
    // the worker at the new time, so that no check comes late however busy the machine (a late
    // keep-alive moves every later one): coarse steps where nothing falls due, fine ones where
    // the time is checked closely. The worker's first turn (its start times and one check)
    // comes before the first step.
    nodaratest::LockstepClock::Waits lockstep;
    lockstep.turns = [this] { return dispatcher_->WorkerTurns(); };
    lockstep.reads = 0;
    lockstep.maxWaitMs = 30000;
    for (int i = 0; i < 1000 && dispatcher_->WorkerTurns() < 1; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    ASSERT_GE(dispatcher_->WorkerTurns(), 1u);
    ASSERT_EQ(0, clock_.Step(5400, 300, lockstep));
    peer_.Settle(100);
    EXPECT_TRUE(peer_.Take("keepalive").empty());
    ASSERT_EQ(0, clock_.Step(300, 100, lockstep));
    const auto first = peer_.Expect("keepalive");
    ASSERT_FALSE(first.text.empty());
    EXPECT_GE(first.stamp, kStart + 5500);

    ASSERT_EQ(0, clock_.Step(12200, 610, lockstep));
    // Two more fall due in that time. The peer reports each some time after the worker sent it,
    // on a busy machine well after the clock has stopped: wait for both, then for no third.
    for (int i = 0; i < 2; ++i) {
        EXPECT_FALSE(peer_.Expect("keepalive").text.empty()) << "keep-alive " << i + 2 << " missing";
    }
    peer_.Settle(100);
    EXPECT_TRUE(peer_.Take("keepalive").empty()) << "more than one keep-alive in 5500 ms";
    EXPECT_TRUE(events_.Copy(events_.lost).empty()) << "lost before 18000 ms";
    nodaratest::LockstepClock::Waits untilLost = lockstep;
    untilLost.awaited = [this] { return events_.Copy(events_.lost).empty(); };
    ASSERT_EQ(0, clock_.Step(200, 10, untilLost));
    WaitForLost();
    const auto lost = events_.Copy(events_.lost);
    ASSERT_EQ(1u, lost.size());
    EXPECT_GT(lost[0], kStart + 18000);
    EXPECT_LE(lost[0], kStart + 18000 + 100);
    EXPECT_TRUE(WaitForLogLine("Connection dropped, over receive IDLE timout"));
}

// Catches a zero length word delivered as a message or not counted as traffic, and frames that
// only parse when they come in one piece.
TEST_F(TcpDispatcherTest, ZeroLengthKeepsAliveAndSplitFramesArrive) {
    for (int i = 0; i < 8; ++i) {
        peer_.Command("raw 00000000");
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        StepClock(clock_, 5000, 50);
    }
    EXPECT_TRUE(events_.Copy(events_.lost).empty());
    EXPECT_TRUE(events_.Copy(events_.received).empty());

    // One message in three writes: the length word cut in two, then the rest.
    CheckPointMessage m;
    m.messageType = kStateChanged;
    int length = 0;
    const auto bytes = m.new_GetBytesWithLengthPrefix(&length);
    std::string hex;
    for (int i = 0; i < length; ++i) {
        char digits[3];
        std::snprintf(digits, sizeof(digits), "%02x", bytes[i]);
        hex += digits;
    }
    peer_.Command("raw " + hex.substr(0, 4));
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    peer_.Command("raw " + hex.substr(4, 20));
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    peer_.Command("raw " + hex.substr(24));
    peer_.Command("frame " + std::to_string(kStateChanged) + " " + BytesHex(nodaratest::GuidFilled(1)));
    for (int i = 0; i < 100 && events_.Copy(events_.received).size() < 2; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    const auto received = events_.Copy(events_.received);
    ASSERT_EQ(2u, received.size());
    EXPECT_EQ(BytesHex(m.messageId), received[0].id);
    EXPECT_EQ(BytesHex(nodaratest::GuidFilled(1)), received[1].id);
}

// Catches an unbounded length word: a word above 1 MiB must end the connection, not grow the
// buffer to it.
TEST_F(TcpDispatcherTest, LengthWordAboveTheCapEndsTheConnection) {
    peer_.Command("raw 01001000");  // 0x00100001
    WaitForLost();
    EXPECT_EQ(1u, events_.Copy(events_.lost).size());
    EXPECT_TRUE(WaitForLogLine("exceeds"));
    EXPECT_TRUE(events_.Copy(events_.received).empty());
}

// Catches our messages reaching the server in a form only our own reader understands.
TEST_F(TcpDispatcherTest, SentMessageReachesTheServer) {
    CheckPointMessage m;
    m.messageType = static_cast<int>(CheckPointMessageType::QueryPeersRequest);
    DispatcherEvents own;
    ASSERT_TRUE(dispatcher_->Send(m, own.Callback()));
    EXPECT_EQ("frame 123 " + BytesHex(m.messageId), peer_.Expect("frame").text);
    const auto callbacks = own.Copy(own.callbacks);
    ASSERT_EQ(1u, callbacks.size());
    EXPECT_TRUE(callbacks[0].flag);
}

// Catches a recovery that accepts what the server did not give: only a lone non-zero word is a
// new session; the request carries the token, or the new-session word without one.
TEST_F(TcpDispatcherTest, RecoveryAnswers) {
    struct Case {
        const char* answer;
        int token;
        const char* word;
        bool recovered;
        const char* logText;
    };
    const Case cases[] = {
        {"token 4242", 77, "4d000000", true, "Recover dispatcher operation succesided!"},
        {"zero", 0, "dddddddd", false, "Recover dispatcher operation failed - supernode not ready"},
        {"zero-extra", 5, "05000000", false, "Recover dispatcher operation failed - supernode not ready"},
        {"other-extra 9", 5, "05000000", false, "Recover dispatcher operation failed - supernode invalid response"},
    };
    int failures = 0;
    for (const Case& c : cases) {
        nodaratest::LogCapture log;
        peer_.Command(std::string("recovery ") + c.answer);
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        EXPECT_EQ(c.recovered, dispatcher_->Recover(server_, c.token, 0)) << c.answer;
        EXPECT_EQ(std::string("word ") + c.word, peer_.Expect("word").text) << c.answer;
        EXPECT_TRUE(log.Contains(c.logText)) << c.answer;
        failures += c.recovered ? 0 : 1;
        if (c.recovered) {
            EXPECT_EQ(4242, dispatcher_->SessionToken());
            // The new connection carries messages both ways.
            peer_.Command("frame " + std::to_string(kStateChanged) + " " + BytesHex(nodaratest::GuidFilled(9)));
            for (int i = 0; i < 100 && events_.Copy(events_.received).empty(); ++i) {
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
            }
            EXPECT_EQ(1u, events_.CountOf(events_.received, BytesHex(nodaratest::GuidFilled(9))));
        }
    }
    EXPECT_EQ(1, events_.Read(events_.recovered));
    EXPECT_EQ(failures, events_.Read(events_.recoveryFailed));
}

// Catches a recovery that waits for the server's answer beyond 20000 ms, or gives up early.
TEST_F(TcpDispatcherTest, SilentServerFailsTheRecoveryAt20000) {
    peer_.Command("recovery silent");
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    auto result = std::async(std::launch::async, [&] { return dispatcher_->Recover(server_, 77, 0); });
    ASSERT_FALSE(peer_.Expect("word").text.empty());
    StepClock(clock_, 19900, 50);
    EXPECT_EQ(std::future_status::timeout, result.wait_for(std::chrono::milliseconds(200)));
    StepClock(clock_, 200, 50);
    ASSERT_EQ(std::future_status::ready, result.wait_for(std::chrono::seconds(20)));
    EXPECT_FALSE(result.get());
    EXPECT_EQ(1, events_.Read(events_.recoveryFailed));
}

// Catches a delayed recovery that runs at once, or never: it waits on the Worker for its time.
TEST_F(TcpDispatcherTest, DelayedRecoveryRunsWhenDue) {
    peer_.Command("recovery token 31");
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_FALSE(dispatcher_->Recover(server_, 77, 3000));
    StepClock(clock_, 2900, 50);
    peer_.Settle(100);
    EXPECT_TRUE(peer_.Take("word").empty());
    StepClock(clock_, 200, 50);
    EXPECT_EQ("word 4d000000", peer_.Expect("word").text);
    for (int i = 0; i < 100 && events_.Read(events_.recovered) == 0; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    EXPECT_EQ(31, dispatcher_->SessionToken());
}
