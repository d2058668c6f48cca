// The transport's connection manager over the library's real one, logged into the emulated
// rendezvous server (tools/checkpoint/rendezvous_server.py) on loopback.

#include "client/hostcomm/NodaraConnection.h"
#include "nodara/tests/ManagerHarness.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

using nodaratest::Rendezvous;
using nodaratest::ScriptPeer;

namespace {

// What the transport would be told, kept for the test.
class EventRecord : public INodaraEvents {
public:
    struct Message {
        int kind;
        std::vector<uint8_t> body;
    };
    void OnSessionDown() override {
        std::lock_guard lock(mutex);
        ++sessionDowns;
        cv.notify_all();
    }
    void OnInstantMessage(int kind, std::span<const uint8_t> body) override {
        std::lock_guard lock(mutex);
        messages.push_back({kind, {body.begin(), body.end()}});
        cv.notify_all();
    }
    void OnPeerConnected(const nodaralib::Peer&) override {}
    void OnConnectFailure(const nodaralib::Peer&) override {}

    template <class P> bool WaitFor(P predicate) {
        std::unique_lock lock(mutex);
        return cv.wait_for(lock, std::chrono::seconds(5), predicate);
    }

    std::mutex mutex;
    std::condition_variable cv;
    int sessionDowns = 0;
    std::vector<Message> messages;
};

NodaraAccess AccessTo(const Rendezvous& server) {
    return {server.EndPoint(), nodaralib::Guid("11111111-2222-3333-4444-555555555555"),
            nodaralib::Guid("66666666-7777-8888-9999-aaaaaaaaaaaa"), "s3cret"};
}

bool WaitStatus(const INodaraConnectionManager& manager, int status) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (manager.GetStatus() != status) {
        if (std::chrono::steady_clock::now() > end) {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

bool WaitConnected(const INodaraConnectionManager& manager) {
    return WaitStatus(manager, INodaraConnectionManager::kStatusConnected);
}

} // namespace

// Catches the desk's session never opening for real, queries or instant messages not mapped onto
// the library's calls (wrong peer ids, kind or body), and the server's drop not reaching the
// transport (or reaching the peer that was not dropped).
TEST(NodaraConnectionTest, OpensQueriesCarriesAMessageAndReportsTheDrop) {
    Rendezvous server;
    EventRecord recordA;
    EventRecord recordB;
    CNodaraConnection a(AccessTo(server));
    CNodaraConnection b(AccessTo(server));
    a.SetEvents(&recordA);
    b.SetEvents(&recordB);

    EXPECT_EQ(INodaraConnectionManager::kStatusNone, a.GetStatus());
    a.Open();
    EXPECT_EQ("ok", ScriptPeer::Words(server.peer.Expect("login 0").text).at(2));
    ASSERT_TRUE(WaitConnected(a));
    b.Open();
    ASSERT_TRUE(WaitConnected(b));
    EXPECT_FALSE(b.LocalPeer().id == nodaralib::Guid::Empty);

    server.Set("queryreply 2 2 2");
    std::mutex queryMutex;
    std::condition_variable queryDone;
    std::vector<nodaralib::Peer> found;
    bool answered = false;
    bool complete = false;
    a.Query("\"Properties.Mode\":\"Server\"", 0, 64,
            [&](const std::vector<nodaralib::Peer>& peers, bool done) {
                std::lock_guard lock(queryMutex);
                found = peers;
                complete = done;
                answered = true;
                queryDone.notify_all();
            });
    EXPECT_NE("", server.peer.Expect("query").text);
    {
        std::unique_lock lock(queryMutex);
        ASSERT_TRUE(queryDone.wait_for(lock, std::chrono::seconds(5), [&] { return answered; }));
        EXPECT_TRUE(complete);
        EXPECT_EQ(2u, found.size());
    }

    const std::vector<uint8_t> body = {1, 2, 3, 0, 255};
    a.SendInstantMessage(b.LocalPeer(), body, 52);
    ASSERT_TRUE(recordB.WaitFor([&] { return !recordB.messages.empty(); }));
    {
        std::lock_guard lock(recordB.mutex);
        EXPECT_EQ(52, recordB.messages[0].kind);
        EXPECT_EQ(body, recordB.messages[0].body);
    }

    server.peer.Command("down 0");
    ASSERT_TRUE(recordA.WaitFor([&] { return recordA.sessionDowns == 1; }));
    // The library reports the drop before it sets the status.
    EXPECT_TRUE(WaitStatus(a, INodaraConnectionManager::kStatusDown));
    EXPECT_EQ(INodaraConnectionManager::kStatusConnected, b.GetStatus());
    {
        std::lock_guard lock(recordB.mutex);
        EXPECT_EQ(0, recordB.sessionDowns);
    }
    {
        std::lock_guard lock(recordA.mutex);
        EXPECT_TRUE(recordA.messages.empty());
    }

    a.SetEvents(nullptr);
    b.SetEvents(nullptr);
}

// Catches a query the server never answers being leaked, or answered into a freed callback, when
// the desk's manager goes first (seen as a leak or use after free under the address sanitizer).
TEST(NodaraConnectionTest, UnansweredQueryEndsWithTheManager) {
    Rendezvous server;
    auto answered = std::make_shared<std::atomic<int>>(0);
    {
        CNodaraConnection a(AccessTo(server));
        a.Open();
        ASSERT_TRUE(WaitConnected(a));
        a.Query("\"Properties.Mode\":\"Server\"", 0, 64,
                [answered](const std::vector<nodaralib::Peer>&, bool) { ++*answered; });
        EXPECT_NE("", server.peer.Expect("query").text);
    }
    EXPECT_EQ(0, answered->load());
}

// Catches the desk letting in tunnels it never asked for: every unsolicited accept request must be
// answered with a refusal, and no handshake connection may be opened for any of them.
TEST(NodaraConnectionTest, RefusesEveryUnsolicitedTunnelRequest) {
    Rendezvous server;
    // Stands in for the handshake server the requests name; counts who comes.
    const int listener = ::socket(AF_INET, SOCK_STREAM, 0);
    ASSERT_GE(listener, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(0, ::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address));
    ASSERT_EQ(0, ::listen(listener, 128));
    socklen_t length = sizeof address;
    ASSERT_EQ(0, ::getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length));
    const int handshakePort = ntohs(address.sin_port);

    EventRecord record;
    CNodaraConnection desk(AccessTo(server));
    desk.SetEvents(&record);
    desk.Open();
    ASSERT_TRUE(WaitConnected(desk));

    constexpr int kRequests = 20;
    server.Set("unsolicited 0 " + std::to_string(kRequests) + " " + std::to_string(handshakePort));
    for (int i = 0; i < kRequests; ++i) {
        const auto line = server.peer.Expect("acceptresponse");
        ASSERT_NE("", line.text) << "answer " << i;
        EXPECT_EQ("acceptresponse 0", line.text);
    }
    server.peer.Settle();
    pollfd waiting{listener, POLLIN, 0};
    EXPECT_EQ(0, ::poll(&waiting, 1, 0)) << "a handshake connection was opened for a request nobody made";
    ::close(listener);
    desk.SetEvents(nullptr);
}

// Catches the desk waiting on the rendezvous server when it opens the session (it opens from the
// main view's constructor): with the server down, silent, streaming or trickling, Open must return
// at once, the session must read as connecting meanwhile, and the desk must be able to go right
// after: Exit ends the opening under way well within 5 s.
TEST(NodaraConnectionTest, OpenReturnsAtOnceWhateverTheServerDoes) {
    const struct {
        const char* what;
        std::vector<std::string> arguments; // of the hostile server; none: nothing listens
        bool staysConnecting;               // a streaming server is found out within moments
    } cases[] = {{"down", {}, false},
                 {"silent", {"silent"}, true},
                 {"streaming", {"stream"}, false},
                 {"trickling", {"trickle", "100"}, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::unique_ptr<ScriptPeer> server;
        uint16_t port = 0;
        if (c.arguments.empty()) {
            // A port that was just free: connections to it are refused.
            const int probe = ::socket(AF_INET, SOCK_STREAM, 0);
            sockaddr_in address{};
            address.sin_family = AF_INET;
            address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
            ASSERT_EQ(0, ::bind(probe, reinterpret_cast<sockaddr*>(&address), sizeof address));
            socklen_t length = sizeof address;
            ASSERT_EQ(0, ::getsockname(probe, reinterpret_cast<sockaddr*>(&address), &length));
            port = ntohs(address.sin_port);
            ::close(probe);
        } else {
            std::vector<std::string> command = {"python3", KX_HOSTILE_CHECKPOINT_SCRIPT};
            command.insert(command.end(), c.arguments.begin(), c.arguments.end());
            server = std::make_unique<ScriptPeer>(command, [] { return uint64_t{0}; });
            const auto words = ScriptPeer::Words(server->Expect("port").text);
            ASSERT_EQ(2u, words.size());
            port = static_cast<uint16_t>(std::stoi(words[1]));
        }
        auto desk = std::make_unique<CNodaraConnection>(
            NodaraAccess{nodaralib::IPEndPoint("127.0.0.1", port), nodaralib::Guid::NewGuid(),
                         nodaralib::Guid::NewGuid(), "s3cret"});
        const auto start = std::chrono::steady_clock::now();
        desk->Open();
        const auto openMs =
            std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count();
        EXPECT_LT(openMs, 1000);
        if (server) {
            EXPECT_NE("", server->Expect("word").text);
            if (c.staysConnecting) {
                EXPECT_EQ(INodaraConnectionManager::kStatusConnecting, desk->GetStatus());
            }
        } else {
            EXPECT_TRUE(WaitStatus(*desk, INodaraConnectionManager::kStatusDown));
        }
        const auto exitStart = std::chrono::steady_clock::now();
        desk.reset();
        EXPECT_LT(std::chrono::steady_clock::now() - exitStart, std::chrono::seconds(5)) << "the desk's exit";
        if (server) {
            EXPECT_NE("", server->Expect("closed").text) << "the opening's connection outlived the desk";
        }
    }
}
