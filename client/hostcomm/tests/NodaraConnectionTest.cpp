// The transport's connection manager over the library's real one, logged into the emulated
// rendezvous server (tools/checkpoint/rendezvous_server.py) on loopback.

#include "client/hostcomm/NodaraConnection.h"
#include "nodara/tests/ManagerHarness.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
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
