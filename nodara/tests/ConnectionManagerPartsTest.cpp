// The connection manager's own pieces: the UDP port list, reassembly, query paging, the mapping
// clean-up, delayed calls and the STUN walk, with fakes where the outside world would answer.

#include "nodara/base/nodara_exception.h"
#include "nodara/checkpoint/UDPCPMessageDispatcher.h"
#include "nodara/manager/FunctionDelegate.h"
#include "nodara/manager/MessageReassembly.h"
#include "nodara/manager/PortControlCheck.h"
#include "nodara/manager/SessionPreparation.h"
#include "nodara/tests/ConnectionManagerTestAccess.h"

#include "platform/time/Tick.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

using namespace nodaralib;

// Catches capitals not being read, the short last piece being kept, and junk becoming ports.
TEST(UdpPortsReply, ReadsTheListAsTheServerWritesIt) {
    const struct {
        const char* reply;
        std::vector<uint16_t> ports;
    } cases[] = {
        {"<UDPPORTS>5000,5001</UDPPORTS>", {5000, 5001}},
        {"hello <udpports>5000,5001,7</udpports>", {5000, 5001}},
        {"<udpports>5000,x1,70000,12</udpports>", {5000, 12}},
        {"<udpports></udpports>", {}},
        {"no tag 5000", {}},
        {"<udpports>5000,6000", {5000, 6000}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.ports, session::ParseUdpPorts(c.reply)) << c.reply;
    }
}

// Catches an empty password producing a proof and the proof not being 64 upper-case hex digits
// that change with the transaction (the vector).
TEST(PasswordProof, ShapeAndDependenceOnTheVector) {
    const Guid t1 = Guid::NewGuid();
    const Guid t2 = Guid::NewGuid();
    const Guid tx = Guid::NewGuid();
    EXPECT_EQ("", session::PasswordProof("", t1, t2, tx));
    const std::string proof = session::PasswordProof("pw", t1, t2, tx);
    ASSERT_EQ(64u, proof.size());
    EXPECT_EQ(std::string::npos, proof.find_first_not_of("0123456789ABCDEF"));
    EXPECT_NE(proof, session::PasswordProof("pw", t1, t2, Guid::NewGuid()));
    // Passwords agree in their first 32 bytes only.
    EXPECT_EQ(session::PasswordProof(std::string(32, 'k') + "a", t1, t2, tx),
              session::PasswordProof(std::string(32, 'k') + "b", t1, t2, tx));
}

// Catches the sender's claims being trusted: count changes, repeated numbers, short middle
// fragments, numbers out of range; and a completed message with the wrong bytes.
TEST(MessageReassembly, TrustsOnlyWhatFitsTheFirstFragment) {
    MessageReassembly r;
    const Guid sender = Guid::NewGuid();
    const Guid id = Guid::NewGuid();
    const std::vector<uint8_t> full(1300, 'a');
    const std::vector<uint8_t> tail(7, 'c');
    const std::vector<uint8_t> mid(1300, 'b');
    EXPECT_FALSE(r.Add(sender, id, 3, 1, full, 1));
    const struct {
        int count;
        int number;
        std::vector<uint8_t> bytes;
    } rejected[] = {{4, 2, mid}, {3, 1, mid}, {3, 2, tail}, {3, 0, mid}, {3, 4, tail},
                    {3, 2, std::vector<uint8_t>(1301, 'b')}};
    for (const auto& c : rejected) {
        EXPECT_FALSE(r.Add(sender, id, c.count, c.number, c.bytes, 2));
    }
    EXPECT_EQ(1300u, r.HeldBytes());
    // Another sender cannot complete this sender's message.
    EXPECT_FALSE(r.Add(Guid::NewGuid(), id, 3, 3, tail, 3));
    EXPECT_FALSE(r.Add(sender, id, 3, 3, tail, 3));
    auto done = r.Add(sender, id, 3, 2, mid, 4);
    ASSERT_TRUE(done);
    std::vector<uint8_t> expected = full;
    expected.insert(expected.end(), mid.begin(), mid.end());
    expected.insert(expected.end(), tail.begin(), tail.end());
    EXPECT_EQ(expected, done->data);
    EXPECT_EQ(0u, r.Pending());
    EXPECT_EQ(0u, r.HeldBytes());
}

// Catches unbounded growth under a flood of new transactions, and expiry at the wrong age.
TEST(MessageReassembly, CapsMessagesAndExpiresAfterTheirAge) {
    MessageReassembly r;
    for (size_t i = 0; i < MessageReassembly::MaxMessages + 10; ++i) {
        r.Add(Guid::NewGuid(), Guid::NewGuid(), 2, 1, std::vector<uint8_t>(1300), 1000);
    }
    EXPECT_EQ(MessageReassembly::MaxMessages, r.Pending());
    EXPECT_TRUE(r.Expire(1000 + 12100, 12100).empty());
    const auto expired = r.Expire(1000 + 12101, 12100);
    EXPECT_EQ(MessageReassembly::MaxMessages, expired.size());
    EXPECT_EQ(1, expired.front().received);
    EXPECT_EQ(0u, r.Pending());
}

// Catches one sender's announced counts costing memory it never sent, and its unfinished messages
// taking the room of every other sender's messages.
TEST(MessageReassembly, OneSenderCannotCrowdOutTheOthers) {
    MessageReassembly r;
    const Guid flooder = Guid::NewGuid();
    const std::vector<uint8_t> full(1300, 'f');
    for (size_t i = 0; i < MessageReassembly::MaxMessages; ++i) {
        EXPECT_FALSE(r.Add(flooder, Guid::NewGuid(), 0xFFFF, 1, full, 1000));
    }
    EXPECT_EQ(MessageReassembly::MaxMessagesPerSender, r.Pending());
    EXPECT_EQ(MessageReassembly::MaxMessagesPerSender * 1300, r.HeldBytes());
    // Counts beyond the largest message, and a first fragment the flooder could still send, are
    // refused.
    EXPECT_FALSE(r.Add(Guid::NewGuid(), Guid::NewGuid(), MessageReassembly::MaxFragments + 1, 1, full, 1000));
    EXPECT_EQ(MessageReassembly::MaxMessagesPerSender, r.Pending());

    const Guid honest = Guid::NewGuid();
    const Guid id = Guid::NewGuid();
    EXPECT_FALSE(r.Add(honest, id, 2, 1, std::vector<uint8_t>(1300, 'a'), 1001));
    const auto done = r.Add(honest, id, 2, 2, std::vector<uint8_t>(3, 'b'), 1002);
    ASSERT_TRUE(done);
    EXPECT_EQ(1303u, done->data.size());

    // Expiry frees the flooder's room again.
    EXPECT_EQ(MessageReassembly::MaxMessagesPerSender, r.Expire(1000 + 12101, 12100).size());
    EXPECT_EQ(0u, r.HeldBytes());
    EXPECT_FALSE(r.Add(flooder, Guid::NewGuid(), 2, 1, full, 20000));
    EXPECT_EQ(1u, r.Pending());
}

// Catches the wrong number of results expected for a page.
TEST(QueryPaging, ExpectedCountPerPage) {
    const struct {
        int total, page, limit, expected;
    } cases[] = {{100, 0, 64, 64}, {100, 1, 64, 36}, {128, 1, 64, 64}, {3, 0, 256, 3}, {5, 0, 0, 5}, {0, 0, 64, 0}};
    for (const auto& c : cases) {
        EXPECT_EQ(c.expected, ExpectedQueryResults(c.total, c.page, c.limit)) << c.total << "/" << c.page;
    }
}

namespace {

std::time_t Local(int year, int month, int day, int hour, int minute) {
    std::tm t{};
    t.tm_year = year - 1900;
    t.tm_mon = month - 1;
    t.tm_mday = day;
    t.tm_hour = hour;
    t.tm_min = minute;
    t.tm_isdst = -1;
    return std::mktime(&t);
}

class FakeGateway : public PortControlGateway {
public:
    bool found = true;
    bool throwOnRead = false;
    std::vector<UPnPMapping> mappings;
    std::vector<std::string> added;
    std::vector<std::string> deleted;
    IP4Address external;
    bool Search(const IP4Address&) override { return found; }
    void Cancel() override {}
    std::vector<UPnPMapping> ReadMappings() override {
        if (throwOnRead) {
            throw nodara_exception(nodara_exception::UpnpErrorNotParsed);
        }
        return mappings;
    }
    void DeleteMapping(const UPnPMapping& m) override { deleted.push_back(m.description); }
    void AddMapping(int, const std::string& d, const std::string&, const IPEndPoint&) override { added.push_back(d); }
    IP4Address NatPmpExternalAddress(const IP4Address&) override { return external; }
};

} // namespace

// Catches our stale mappings surviving (or fresh and foreign ones going), and the probe mapping
// being left forwarded.
TEST(PortControlCheck, CleansStaleMappingsAndRemovesTheProbe) {
    const std::time_t created = Local(2024, 1, 15, 9, 30);
    EXPECT_FALSE(MappingIsStale("NODARA 2401150930xyz", created + 10080 * 60, 10080));
    EXPECT_TRUE(MappingIsStale("NODARA 2401150930xyz", created + 10080 * 60 + 60, 10080));
    EXPECT_FALSE(MappingIsStale("OTHER 2401150930", created + 999999, 10080));
    EXPECT_FALSE(MappingIsStale("NODARA 24011509", created + 999999, 10080));

    FakeGateway gateway;
    gateway.mappings = {UPnPMapping(true, "TCP", "", 1, "", 1, "NODARA 2401150930abc", 0),
                        UPnPMapping(true, "TCP", "", 2, "", 2, "NODARA 2401220930abc", 0),
                        UPnPMapping(true, "TCP", "", 3, "", 3, "someone else", 0)};
    auto log = [](const std::string&) {};
    auto result = CheckPortControl(gateway, IP4Address(), IPEndPoint::ANY, 4000, Local(2024, 1, 22, 9, 31), log);
    EXPECT_TRUE(result.upnp);
    EXPECT_FALSE(result.natPmp);
    EXPECT_EQ(std::vector<std::string>{"NODARA 2401150930abc"}, gateway.deleted);

    FakeGateway empty;
    empty.mappings.clear();
    empty.external = IP4Address("10.1.2.3");
    result = CheckPortControl(empty, IP4Address(), IPEndPoint::ANY, 4000, created, log);
    EXPECT_TRUE(result.upnp);
    EXPECT_TRUE(result.natPmp);
    EXPECT_EQ(std::vector<std::string>{ProbeMappingDescription}, empty.added);
    EXPECT_EQ(std::vector<std::string>{ProbeMappingDescription}, empty.deleted);

    FakeGateway failing;
    failing.throwOnRead = true;
    result = CheckPortControl(failing, IP4Address(), IPEndPoint::ANY, 4000, created, log);
    EXPECT_FALSE(result.upnp);
}

// Catches a call without delay that waits for the clock to move, delayed calls that run before
// their delay, or a deadlock when a call schedules its successor. The clock is held still until
// the first call has run.
TEST(ManagerDelay, RunsPromptlyAndLetsACallScheduleTheNext) {
    plat::ScopedTickOverride clock(9'000'000);
    ConnectionManager manager(IPEndPoint("127.0.0.1", 9));
    std::atomic<int> first{0};
    std::atomic<int> second{0};
    FunctionDelegate<> successor([&] { second = 1; }, false);
    FunctionDelegate<> immediate(
        [&] {
            first = 1;
            manager.Delay(&successor, 500);
        },
        false);
    const auto start = std::chrono::steady_clock::now();
    manager.Delay(&immediate, 0);
    while (first == 0 && std::chrono::steady_clock::now() - start < std::chrono::seconds(20)) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ASSERT_EQ(1, first.load());
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    clock.Advance(499);
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_EQ(0, second.load());
    clock.Advance(2);
    for (int i = 0; i < 200 && second == 0; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    EXPECT_EQ(1, second.load());
}

namespace {
class ScriptedStun : public StunProbe {
public:
    std::vector<int> answers;  // -1 throws 9935
    std::atomic<int> asked{0};
    StunResponse Query(SOCKET, const IP4Address&, uint16_t, uint16_t) override {
        const int i = asked++;
        if (answers.at(static_cast<size_t>(i)) < 0) {
            throw nodara_exception(nodara_exception::StunNoResponse);
        }
        StunResponse r;
        r.natType = answers[static_cast<size_t>(i)];
        r.publicEndPoint = IPEndPoint("192.0.2.1", 4444);
        return r;
    }
};
} // namespace

// Catches a throwing STUN server ending the walk (or the process), servers after the first good
// answer still being asked, and anything happening without servers.
TEST(ManagerStun, FirstUsefulAnswerWinsAndFailuresMoveOn) {
    const struct {
        std::vector<int> answers;
        int asked;
        int natType;
    } cases[] = {{{}, 0, Peer::UnknownNatType}, {{-1, 100, 200}, 2, 100}, {{10, -1, 50}, 3, 50}};
    for (const auto& c : cases) {
        auto stun = std::make_unique<ScriptedStun>();
        stun->answers = c.answers;
        ScriptedStun* probe = stun.get();
        ConnectionManager::Services services;
        services.stun = std::move(stun);
        ConnectionManager manager(IPEndPoint("127.0.0.1", 9), std::move(services));
        manager.localPeer.localEndPoint = IPEndPoint("127.0.0.1", 0);
        std::vector<IPEndPoint> servers(c.answers.size(), IPEndPoint("127.0.0.1", 3478));
        ConnectionManagerTestAccess::SetStunServers(manager, servers);
        ConnectionManagerTestAccess::RunStunQuery(manager);
        EXPECT_EQ(c.asked, probe->asked.load());
        EXPECT_EQ(c.natType, manager.localPeer.natType);
    }
}

// Catches requests made without a session passing silently, and misuse after disposal.
TEST(ManagerMisuse, NoSessionAndDisposedManagerAreRefused) {
    ConnectionManager manager(IPEndPoint("127.0.0.1", 9));
    EXPECT_THROW(manager.Query("x", nullptr, 0, 0), nodara_exception);
    EXPECT_THROW(manager.Connect(Guid::Empty, Guid::Empty, ConnectionType::TCP, IPEndPoint::ANY, nullptr),
                 nodara_exception);
    EXPECT_TRUE(manager.BrodcastStateChange() == Guid::Empty);
    auto dispatcher = std::make_shared<UDPCPMessageDispatcher>(IPEndPoint("127.0.0.1", 0), 0, nullptr, 65507);
    ConnectionManagerTestAccess::LogIn(manager, dispatcher, IPEndPoint("127.0.0.1", 9), Guid::NewGuid());
    std::vector<uint8_t> tooLong(ConnectionManager::MaxInstantMessageLength + 1);
    try {
        manager.SendInstantMessage(Guid::Empty, Guid::Empty, tooLong.data(), static_cast<int>(tooLong.size()), 1,
                                   nullptr);
        ADD_FAILURE();
    } catch (const nodara_exception& e) {
        EXPECT_EQ(nodara_exception::InstantMessageTooLong, e.code);
    }
    // More fragments than 16 bits can count.
    std::vector<uint8_t> manyFragments(65536 * 1300);
    EXPECT_THROW(manager.SendInstantMessage(Guid::Empty, Guid::Empty, manyFragments.data(),
                                            static_cast<int>(manyFragments.size()), 1, nullptr),
                 nodara_exception);
    EXPECT_THROW(manager.setCheckpointCommunicationType(ConnectionType::UDP), nodara_exception);
    manager.Dispose();
    EXPECT_THROW(manager.Open(nullptr), nodara_exception);
}
