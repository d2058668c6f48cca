// The UDP dispatcher against an emulated checkpoint server written from the message byte tables
// (tools/checkpoint/checkpoint_peer.py), on loopback, with the library's clock moved by hand.

#include "nodara/base/nodara_exception.h"
#include "nodara/checkpoint/UDPCPMessageDispatcher.h"
#include "nodara/tests/DispatcherTestSupport.h"
#include "nodara/tests/ScriptPeer.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <netinet/in.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <vector>

using namespace nodaralib;
using nodaratest::BytesHex;
using nodaratest::DispatcherEvents;
using nodaratest::ScriptPeer;
using nodaratest::StepClock;

namespace {

constexpr int kQueryPeers = static_cast<int>(CheckPointMessageType::QueryPeersRequest);
constexpr int kKeepAlive = static_cast<int>(CheckPointMessageType::KeepAlive);
constexpr int kStateChanged = static_cast<int>(CheckPointMessageType::PeerStateChanged);

class UdpDispatcherTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(peer_.Started());
        const auto words = ScriptPeer::Words(peer_.Expect("ports", 20000).text);
        ASSERT_EQ(4u, words.size());
        server_ = IPEndPoint("127.0.0.1", static_cast<uint16_t>(std::stoi(words[1])));
        samePort_ = static_cast<uint16_t>(std::stoi(words[2]));
        dispatcher_ = std::make_unique<UDPCPMessageDispatcher>(IPEndPoint("127.0.0.1", 0), 0, nullptr, 65507);
        events_.Watch(*dispatcher_);
        dispatcher_->onTooLongWaitReceive +=
            new DelegateMember<DispatcherEvents, DispatcherBase*>(&events_, &DispatcherEvents::OnTooLong, true, false);
        peer_.Command("target " + std::to_string(dispatcher_->getBindPoint().GetPort()));
    }

    CheckPointMessage Message(int type, bool noAck = false) {
        CheckPointMessage m;
        m.messageType = type;
        m.noAck = noAck;
        return m;
    }
    bool Send(CheckPointMessage& m) { return dispatcher_->SendTo(m, server_, 7, events_.Callback(), 0); }

    // Has the server acknowledge a message queued through Send and waits until its callback has
    // run. (Its leaving the queue is no sign of that: the entry leaves before its reports.)
    void Acknowledge(const Guid& id) {
        peer_.Command("ack " + BytesHex(id));
        // Up to 20 s of real time: a loaded machine runs the peer and the receiver late.
        EXPECT_TRUE(WaitUntil([&] { return events_.CountOf(events_.callbacks, BytesHex(id)) > 0; }));
        EXPECT_FALSE(dispatcher_->IsPendingInSendQueue(id));
    }

    // Polls the condition for up to 20 s of real time.
    static bool WaitUntil(const std::function<bool()>& condition) {
        for (int i = 0; i < 1000 && !condition(); ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return condition();
    }

    nodaratest::LockstepClock clock_{1'000'000};
    ScriptPeer peer_{{"python3", KX_CHECKPOINT_PEER_SCRIPT, "udp"}, [this] { return clock_.Now(); }};
    IPEndPoint server_;
    uint16_t samePort_ = 0;
    DispatcherEvents events_;
    std::unique_ptr<UDPCPMessageDispatcher> dispatcher_;
};

// Passes the dispatcher's datagrams on to the peer and stamps each with the hand clock as it
// leaves the dispatcher, so that the times do not depend on when a busy machine lets the peer
// run. Idle() holds when every datagram sent to it so far has been stamped and passed on.
// Whether a UDP socket could be bound to 0.0.0.0 on the port now.
bool PortIsFree(uint16_t port) {
    const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_ANY);
    addr.sin_port = htons(port);
    const bool free = fd >= 0 && ::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0;
    if (fd >= 0) {
        ::close(fd);
    }
    return free;
}

class StampingRelay {
public:
    StampingRelay(const IPEndPoint& to, std::function<uint64_t()> clock) : to_(to), clock_(std::move(clock)) {
        fd_ = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof addr;
        if (fd_ < 0 || ::bind(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
            ::getsockname(fd_, reinterpret_cast<sockaddr*>(&addr), &length) != 0) {
            return;
        }
        port_ = ntohs(addr.sin_port);
        thread_ = std::thread([this] { Run(); });
    }
    ~StampingRelay() {
        stop_ = true;
        if (thread_.joinable()) {
            thread_.join();
        }
        if (fd_ >= 0) {
            ::close(fd_);
        }
    }
    StampingRelay(const StampingRelay&) = delete;
    StampingRelay& operator=(const StampingRelay&) = delete;

    IPEndPoint EndPoint() const { return IPEndPoint("127.0.0.1", port_); }
    bool Idle() const {
        int queued = 0;
        // Queued bytes first: a datagram taken off the queue was taken after busy_ was set.
        return ::ioctl(fd_, FIONREAD, &queued) == 0 && queued == 0 && !busy_.load();
    }
    std::vector<uint64_t> Stamps() {
        std::lock_guard<std::mutex> lock(mutex_);
        return stamps_;
    }

private:
    void Run() {
        std::vector<uint8_t> buffer(65536);
        const sockaddr_in to = to_.get_sockaddr_in();
        while (!stop_) {
            pollfd p{fd_, POLLIN, 0};
            if (::poll(&p, 1, 50) <= 0) {
                continue;
            }
            busy_ = true;
            const ssize_t n = ::recv(fd_, buffer.data(), buffer.size(), MSG_DONTWAIT);
            if (n > 0) {
                {
                    std::lock_guard<std::mutex> lock(mutex_);
                    stamps_.push_back(clock_());
                }
                ::sendto(fd_, buffer.data(), static_cast<size_t>(n), 0, reinterpret_cast<const sockaddr*>(&to),
                         sizeof to);
            }
            busy_ = false;
        }
    }

    const IPEndPoint to_;
    std::function<uint64_t()> clock_;
    int fd_ = -1;
    uint16_t port_ = 0;
    std::atomic<bool> stop_{false};
    std::atomic<bool> busy_{false};
    std::mutex mutex_;
    std::vector<uint64_t> stamps_;
    std::thread thread_;
};

// Lines "got main TYPE ID ..." of one message id.
std::vector<ScriptPeer::Line> Of(const std::vector<ScriptPeer::Line>& lines, const std::string& id) {
    std::vector<ScriptPeer::Line> of;
    for (const auto& line : lines) {
        if (ScriptPeer::Words(line.text).at(3) == id) {
            of.push_back(line);
        }
    }
    return of;
}

} // namespace

// Catches a buffer size of zero being accepted (the receiver would read into nothing).
TEST(UdpDispatcherConstruction, BufferSizeBelowOneIsRefused) {
    try {
        UDPCPMessageDispatcher d(IPEndPoint("127.0.0.1", 0), 0, nullptr, 0);
        FAIL() << "constructed";
    } catch (const nodara_exception& e) {
        EXPECT_EQ(7827, e.code);
    }
}

// Catches a no-ack message being resent, kept queued, or never reported: it goes once, with its
// header word, and is reported sent at once.
TEST_F(UdpDispatcherTest, NoAckMessageGoesOnceAndReportsSuccess) {
    CheckPointMessage m = Message(kKeepAlive, true);
    const std::string id = BytesHex(m.messageId);
    ASSERT_TRUE(Send(m));
    const auto first = peer_.Expect("got main");
    const auto words = ScriptPeer::Words(first.text);
    ASSERT_EQ(6u, words.size()) << first.text;
    EXPECT_EQ(std::to_string(kKeepAlive), words[2]);
    EXPECT_EQ(id, words[3]);
    EXPECT_EQ("1", words[4]);
    EXPECT_EQ("7", words[5]);

    StepClock(clock_, 5000, 50);
    peer_.Settle();
    EXPECT_TRUE(peer_.Take("got main").empty());
    EXPECT_EQ(1u, events_.CountOf(events_.sent, id));
    const auto callbacks = events_.Copy(events_.callbacks);
    ASSERT_EQ(1u, callbacks.size());
    EXPECT_TRUE(callbacks[0].flag);
    EXPECT_FALSE(dispatcher_->IsPendingInSendQueue(m.messageId));
    EXPECT_TRUE(events_.Copy(events_.timedOut).empty());
}

// Catches a wrong resend cadence, a missing or early too-long-wait report, and a time-out that
// comes at the wrong time or not exactly once.
TEST_F(UdpDispatcherTest, UnansweredMessageIsResentThenTimesOut) {
    // The clock moves in 10 ms steps, each once the sender has run a whole turn at it and the
    // relay has stamped what that turn sent: the times are the dispatcher's own, whatever the
    // load. It stops once the time-out has been reported in full: the message leaves the queue
    // before its reports are made, and a clock moved on meanwhile would stamp them late.
    StampingRelay relay(server_, [this] { return clock_.Now(); });
    CheckPointMessage m = Message(kQueryPeers);
    const std::string id = BytesHex(m.messageId);
    ASSERT_TRUE(dispatcher_->SendTo(m, relay.EndPoint(), 7, events_.Callback(), 0));
    ASSERT_FALSE(peer_.Expect("got main", 20000).text.empty());
    nodaratest::LockstepClock::Waits lockstep;
    lockstep.awaited = [&] { return events_.Copy(events_.callbacks).empty(); };
    lockstep.ready = [&] { return relay.Idle(); };
    lockstep.turns = [&] { return dispatcher_->SenderTurns(); };
    lockstep.reads = 0;
    lockstep.maxWaitMs = 30000;
    ASSERT_EQ(0, clock_.Step(16000, 10, lockstep)) << "the clock ran ahead of the sender";
    peer_.Settle();

    // Every send, the first one included, as it left the dispatcher; each reached the peer.
    const uint64_t start = 1'000'000;
    const std::vector<uint64_t> at = relay.Stamps();
    ASSERT_FALSE(at.empty());
    EXPECT_EQ(start, at[0]);
    EXPECT_EQ(at.size(), Of(peer_.Take("got main"), id).size() + 1);
    ASSERT_GE(at.size(), 7u);
    ASSERT_LE(at.size(), 8u);
    // The cadence is 2100 ms with up to 80 ms of jitter; the clock moves in 10 ms steps, and each
    // gap keeps the room it had when the clock could run ahead of the sender.
    for (size_t i = 2; i < at.size(); ++i) {
        const uint64_t gap = at[i] - at[i - 1];
        EXPECT_GE(gap, 1900u) << "resend " << i;
        EXPECT_LE(gap, 2400u) << "resend " << i;
    }

    const auto timeouts = events_.Copy(events_.timedOut);
    ASSERT_EQ(1u, timeouts.size());
    EXPECT_EQ(id, timeouts[0].id);
    EXPECT_GE(timeouts[0].at, start + 15000 - 80);
    EXPECT_LE(timeouts[0].at, start + 15000 + 80 + 60);
    const auto callbacks = events_.Copy(events_.callbacks);
    ASSERT_EQ(1u, callbacks.size());
    EXPECT_FALSE(callbacks[0].flag);

    // Reported at the first resend past half the time-out, then not within 4000 ms.
    const auto tooLong = events_.Copy(events_.tooLongWaits);
    ASSERT_FALSE(tooLong.empty());
    EXPECT_GE(tooLong[0], start + 7500 - 80);
    EXPECT_LE(tooLong[0], start + 8400 + 200);
    for (size_t i = 1; i < tooLong.size(); ++i) {
        EXPECT_GT(tooLong[i] - tooLong[i - 1], 4000u);
    }
    EXPECT_FALSE(dispatcher_->IsPendingInSendQueue(m.messageId));
}

// Catches duplicates delivered twice, duplicates left unacknowledged, and a memory of received
// ids that is shorter or longer than 400.
TEST_F(UdpDispatcherTest, DuplicateIsAckedEachTimeAndDeliveredOnceUntil400Others) {
    const Guid first = nodaratest::GuidFilled(0xa0);
    const std::string id = BytesHex(first);
    peer_.Command("send main " + std::to_string(kStateChanged) + " " + id + " copies 2 gap 100");
    ASSERT_FALSE(peer_.Expect("got main 255 " + id).text.empty());
    ASSERT_FALSE(peer_.Expect("got main 255 " + id).text.empty());
    EXPECT_EQ(1u, events_.CountOf(events_.received, id));

    // 399 others: the first id is still remembered.
    peer_.Command("burst 399 " + std::to_string(kStateChanged));
    ASSERT_EQ("burst done 399", peer_.Expect("burst done", 30000).text);
    peer_.Command("send main " + std::to_string(kStateChanged) + " " + id);
    ASSERT_FALSE(peer_.Expect("got main 255 " + id).text.empty());
    EXPECT_EQ(1u, events_.CountOf(events_.received, id));

    // The 400th other pushes it out.
    peer_.Command("burst 1 " + std::to_string(kStateChanged));
    ASSERT_EQ("burst done 1", peer_.Expect("burst done").text);
    peer_.Command("send main " + std::to_string(kStateChanged) + " " + id);
    ASSERT_FALSE(peer_.Expect("got main 255 " + id).text.empty());
    peer_.Settle();
    EXPECT_EQ(2u, events_.CountOf(events_.received, id));
    EXPECT_EQ(1u + 399u + 1u + 1u, events_.Copy(events_.received).size());
}

// Catches new messages sent in the order they were queued instead of by message id, and a
// message sent before the one it waits for was acknowledged.
TEST_F(UdpDispatcherTest, HeldBackMessagesGoAfterTheAckInMessageIdOrder) {
    CheckPointMessage leader = Message(kQueryPeers);
    const std::string leaderId = BytesHex(leader.messageId);
    ASSERT_TRUE(Send(leader));
    ASSERT_FALSE(peer_.Expect("got main " + std::to_string(kQueryPeers) + " " + leaderId).text.empty());

    std::vector<std::string> ids;
    const std::vector<uint8_t> firsts = {0x30, 0x20, 0x10};
    for (const uint8_t first : firsts) {
        CheckPointMessage m = Message(kQueryPeers);
        m.messageId = nodaratest::GuidFilled(first);
        m.waitForAck = true;
        m.waitForMessageId = leader.messageId;
        ids.push_back(BytesHex(m.messageId));
        ASSERT_TRUE(Send(m));
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_TRUE(peer_.Take("got main").empty()) << "sent before the leader was acknowledged";

    peer_.Command("ack " + leaderId);
    std::vector<std::string> order;
    for (int i = 0; i < 3; ++i) {
        const auto words = ScriptPeer::Words(peer_.Expect("got main").text);
        ASSERT_EQ(6u, words.size());
        order.push_back(words[3]);
    }
    EXPECT_EQ((std::vector<std::string>{ids[2], ids[1], ids[0]}), order);
    // The leader leaves the queue before its success is reported, so the others can go first.
    EXPECT_TRUE(WaitUntil([&] { return events_.CountOf(events_.sent, leaderId) > 0; }));
    EXPECT_EQ(1u, events_.CountOf(events_.sent, leaderId));
    for (const uint8_t first : firsts) {
        Acknowledge(nodaratest::GuidFilled(first));
    }
}

// Catches clear requests that leave messages queued (still resent, later timed out) or that
// report them as if they had ended.
TEST_F(UdpDispatcherTest, ClearRequestsDropQueuedMessagesSilently) {
    DispatcherEvents ownCallbacks;
    DelegateMember<DispatcherEvents, CheckPointMessage&, bool> callback(&ownCallbacks, &DispatcherEvents::OnCallback,
                                                                       false, false);
    CheckPointMessage byTransaction = Message(kQueryPeers);
    CheckPointMessage byType = Message(static_cast<int>(CheckPointMessageType::PeerConnectRequest));
    CheckPointMessage kept = Message(static_cast<int>(CheckPointMessageType::RegisterPeerStateTrack));
    for (CheckPointMessage* m : {&byTransaction, &byType, &kept}) {
        ASSERT_TRUE(dispatcher_->SendTo(*m, server_, 0, &callback, 0));
    }
    for (int i = 0; i < 3; ++i) {
        ASSERT_FALSE(peer_.Expect("got main").text.empty());
    }
    EXPECT_TRUE(dispatcher_->TransactionIsInSendQueue(byTransaction.transactionId));

    dispatcher_->ClearTransactionFromSendQueue(byTransaction.transactionId);
    dispatcher_->ClearMessageTypeFromSendQueue(CheckPointMessageType::PeerConnectRequest);
    StepClock(clock_, 5000, 50);
    peer_.Settle();
    EXPECT_FALSE(dispatcher_->IsPendingInSendQueue(byTransaction.messageId));
    EXPECT_FALSE(dispatcher_->IsPendingInSendQueue(byType.messageId));
    EXPECT_FALSE(dispatcher_->TransactionIsInSendQueue(byTransaction.transactionId));
    EXPECT_TRUE(dispatcher_->IsPendingInSendQueue(kept.messageId));
    const auto resent = peer_.Take("got main");
    EXPECT_TRUE(Of(resent, BytesHex(byTransaction.messageId)).empty());
    EXPECT_TRUE(Of(resent, BytesHex(byType.messageId)).empty());
    EXPECT_FALSE(Of(resent, BytesHex(kept.messageId)).empty());

    StepClock(clock_, 11000, 50);
    const auto timeouts = events_.Copy(events_.timedOut);
    ASSERT_EQ(1u, timeouts.size());
    EXPECT_EQ(BytesHex(kept.messageId), timeouts[0].id);
    EXPECT_EQ(1u, ownCallbacks.Copy(ownCallbacks.callbacks).size());
}

// Catches datagrams from anyone but the named server being read, acknowledged or delivered
// (a forged redirect or a forged acknowledgement would steer the session).
TEST_F(UdpDispatcherTest, OnlyTheNamedServerIsHeard) {
    const std::string type = std::to_string(static_cast<int>(CheckPointMessageType::RedirectCheckPoint));
    struct Case {
        const char* rule;
        const char* from;
        bool heard;
    };
    const Case cases[] = {
        {"endpoint", "same", false}, {"endpoint", "other", false}, {"endpoint", "main", true},
        {"address", "other", false}, {"address", "same", true},    {"any", "other", true},
    };
    uint8_t first = 0x40;
    for (const Case& c : cases) {
        const std::string rule = c.rule;
        if (rule == "endpoint") {
            dispatcher_->AcceptOnlyFrom(server_);
        } else if (rule == "address") {
            dispatcher_->AcceptOnlyFrom(server_.GetAddress());
        } else {
            dispatcher_->AcceptFromAnySource();
        }
        const std::string id = BytesHex(nodaratest::GuidFilled(first++));
        peer_.Command(std::string("send ") + c.from + " " + type + " " + id);
        const bool acked = !peer_.Expect(std::string("got ") + c.from + " 255 " + id, c.heard ? 20000 : 400).text.empty();
        EXPECT_EQ(c.heard, acked) << c.rule << " from " << c.from;
        // The acknowledgement goes out before the delivery is reported: give the report a moment.
        for (int i = 0; c.heard && i < 200 && events_.CountOf(events_.received, id) == 0; ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        EXPECT_EQ(c.heard ? 1u : 0u, events_.CountOf(events_.received, id)) << c.rule << " from " << c.from;
    }

    // An acknowledgement from elsewhere does not complete a queued message.
    dispatcher_->AcceptOnlyFrom(server_);
    CheckPointMessage m = Message(kQueryPeers);
    const std::string id = BytesHex(m.messageId);
    ASSERT_TRUE(Send(m));
    ASSERT_FALSE(peer_.Expect("got main " + std::to_string(kQueryPeers) + " " + id).text.empty());
    peer_.Command("send same 255 " + id);
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_TRUE(dispatcher_->IsPendingInSendQueue(m.messageId));
    peer_.Command("ack " + id);
    for (int i = 0; i < 100 && dispatcher_->IsPendingInSendQueue(m.messageId); ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    EXPECT_EQ(1u, events_.CountOf(events_.sent, id));
}

namespace {

struct AddressChanges {
    void On(DispatcherBase*, IP4Address address) { seen.push_back(address.ToString()); }
    std::vector<std::string> seen;
};

} // namespace

// Catches a dead socket reported as a queued message, recovery tried more often than every
// 4000 ms, a recovered socket that moved to another port or lost the answer to its first message
// (the old socket, still held by a waiting thread, would take it), and a new bind address not
// reported.
TEST_F(UdpDispatcherTest, SocketDownTimesOutAtOnceUntilRecovered) {
    const uint16_t port = dispatcher_->getBindPoint().GetPort();
    AddressChanges changes;
    DelegateMember<AddressChanges, DispatcherBase*, IP4Address> onChange(&changes, &AddressChanges::On, false, false);
    dispatcher_->onBindAddressChanged += &onChange;
    EXPECT_TRUE(dispatcher_->Recover(IP4Address("127.0.0.1")));
    EXPECT_EQ(port, dispatcher_->getBindPoint().GetPort());
    EXPECT_EQ(std::vector<std::string>{"127.0.0.1"}, changes.seen);
    // An address this machine does not have: the socket cannot be bound.
    EXPECT_FALSE(dispatcher_->Recover(IP4Address("192.0.2.1")));
    EXPECT_EQ(1u, changes.seen.size()) << "a failed recovery reported a new address";

    CheckPointMessage refused = Message(kQueryPeers);
    EXPECT_FALSE(Send(refused));
    EXPECT_EQ(1u, events_.CountOf(events_.timedOut, BytesHex(refused.messageId)));
    ASSERT_EQ(1u, events_.Copy(events_.callbacks).size());

    dispatcher_->SetBindAddressNoN();
    CheckPointMessage tooSoon = Message(kQueryPeers);
    EXPECT_FALSE(Send(tooSoon));

    // The closed socket stays bound while a thread still waits on it; the dispatcher wakes that
    // thread, but a busy machine may run it only much later. The recovery on 0.0.0.0 needs the
    // port free, so wait for that first.
    EXPECT_TRUE(WaitUntil([&] { return PortIsFree(port); })) << "the closed socket was never let go";
    clock_.Advance(4001);
    CheckPointMessage sent = Message(kQueryPeers);
    ASSERT_TRUE(Send(sent));
    EXPECT_EQ(port, dispatcher_->getBindPoint().GetPort());
    ASSERT_FALSE(
        peer_.Expect("got main " + std::to_string(kQueryPeers) + " " + BytesHex(sent.messageId), 20000).text.empty());
    Acknowledge(sent.messageId);
    dispatcher_->onBindAddressChanged -= &onChange;
}

// Catches the receiver reading one datagram per cycle: beside a flood of 20,000 datagrams a second
// from a sender it does not listen to, the server's own messages must still come through (the
// socket's buffer, filled by the flood, would drop them).
TEST(UdpDispatcherFloodTest, ServerMessagesGetThroughAFloodFromElsewhere) {
    ScriptPeer flooder({"python3", KX_UDP_FLOODER_SCRIPT}, [] { return uint64_t{0}; });
    const auto words = ScriptPeer::Words(flooder.Expect("ports").text);
    ASSERT_EQ(3u, words.size());
    UDPCPMessageDispatcher dispatcher(IPEndPoint("127.0.0.1", 0), 0, nullptr, 65507);
    DispatcherEvents events;
    events.Watch(dispatcher);
    dispatcher.AcceptOnlyFrom(IPEndPoint("127.0.0.1", static_cast<uint16_t>(std::stoi(words[2]))));
    constexpr size_t kMessages = 400;
    flooder.Command("go 127.0.0.1 " + std::to_string(dispatcher.getBindPoint().GetPort()) + " " +
                    std::to_string(kMessages) + " 20000");
    const auto sent = ScriptPeer::Words(flooder.Expect("sent").text);
    ASSERT_EQ(3u, sent.size());
    // Whatever is still in flight arrives within moments; a short wait for the last ones.
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (events.Copy(events.received).size() < kMessages && std::chrono::steady_clock::now() < end) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    const size_t received = events.Copy(events.received).size();
    // One datagram a cycle let a few dozen of 400 through; a busy machine costs some more.
    EXPECT_GE(received, kMessages / 2) << "flooded with " << sent[2] << " datagrams";
}
