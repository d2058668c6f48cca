#include "client/hostcomm/KXNodara.h"
#include "client/hostcomm/SessionTexts.h"
#include "client/hostcomm/tests/SessionTestSupport.h"
#include "platform/net/Socket.h"

#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <thread>

using hostcomm_test::SessionFixture;
using testhost::HostSession;

namespace {

// The library's connection manager as the transport sees it: a status the test
// sets, queries answered from a list of peers, and a record of every message
// and tunnel request. Tunnels are real connected sockets from `tunnelTo`.
class FakeNodaraManager : public INodaraConnectionManager {
public:
    struct Sent {
        nodaralib::Guid to;
        int kind;
        std::vector<uint8_t> body;
    };
    void SetEvents(INodaraEvents* e) override { events = e; }
    int GetStatus() const override { return status; }
    void Open() override {
        ++opens;
        status = kStatusConnecting;
    }
    nodaralib::Peer& LocalPeer() override { return local; }
    void Query(const std::string& filter, int page, int pageLimit, QueryResult result) override {
        filters.push_back(filter);
        EXPECT_EQ(page, 0);
        EXPECT_EQ(pageLimit, 64);
        result(peers, true);
    }
    void SendInstantMessage(const nodaralib::Peer& to, std::span<const uint8_t> body, int kind) override {
        sent.push_back({to.id, kind, {body.begin(), body.end()}});
    }
    void Connect(const nodaralib::Peer& peer, int type) override {
        EXPECT_EQ(type, 1);
        connects.push_back(peer.id);
    }

    std::atomic<int> status{kStatusConnected};
    std::atomic<int> opens{0};
    INodaraEvents* events = nullptr;
    nodaralib::Peer local;
    std::vector<nodaralib::Peer> peers;
    std::vector<std::string> filters;
    std::vector<Sent> sent;
    std::vector<nodaralib::Guid> connects;
};

nodaralib::Peer HostPeer(const std::string& id) {
    nodaralib::Peer peer;
    peer.id = nodaralib::Guid::NewGuid();
    peer["Id"] = id;
    peer["Mode"] = "Server";
    return peer;
}

std::vector<uint8_t> Bytes(const nodaralib::Peer& peer) {
    int length = 0;
    const auto bytes = peer.new_GetBytes(&length, true);
    return {bytes.get(), bytes.get() + length};
}

class PeerToPeer : public SessionFixture {
protected:
    void SetUp() override {
        SessionFixture::SetUp();
        auto owned = std::make_unique<FakeNodaraManager>();
        fake = owned.get();
        nodara = std::make_unique<CKXNodara>(std::move(owned), PeerToPeerSettings{"desk-7", false, 20});
        nodara->OpenSession();
        client = std::make_shared<CKXCommRemote>(TRANSPORT_TCPIP, "");
    }
    void TearDown() override {
        client.reset();
        nodara.reset();
        SessionFixture::TearDown();
    }
    int CountMessages(plat::UINT message) const {
        int n = 0;
        for (const auto& m : mainWindow.messages) {
            n += m.message == message;
        }
        return n;
    }
    // Connects the client as a session would, through the manager.
    void ConnectClient(const std::string& peerId) { client->Connect(peerId.c_str(), 0, 6107, false, nodara.get()); }

    FakeNodaraManager* fake = nullptr;
    std::unique_ptr<CKXNodara> nodara;
    std::shared_ptr<CKXCommRemote> client;
};

} // namespace

// Catches a rendezvous session opened without the local peer's id and mode.
TEST_F(PeerToPeer, OpeningSetsTheLocalPeerAndOpensOnlyWhenDown) {
    EXPECT_EQ(fake->local.Get("Id"), "desk-7");
    EXPECT_EQ(fake->local.Get("Mode"), "Client");
    EXPECT_EQ(fake->opens, 0); // it was connected already
}

// Catches a connect that queries while the rendezvous session is down.
TEST_F(PeerToPeer, AConnectWhileDownReopensOnlyThenALaterOneQueries) {
    fake->status = INodaraConnectionManager::kStatusDown;
    ConnectClient("HOST-1");
    EXPECT_EQ(fake->opens, 1);
    EXPECT_TRUE(fake->filters.empty());
    ConnectClient("HOST-1"); // still connecting
    EXPECT_TRUE(fake->filters.empty());

    fake->status = INodaraConnectionManager::kStatusConnected;
    ConnectClient("HOST-1");
    ASSERT_EQ(fake->filters.size(), 1u);
    EXPECT_EQ(fake->filters[0], "\"Properties.Mode\":\"Server\", \"Properties.Id\":\"HOST-1\"");
}

// Catches a failed search that is not reported, or one found host not introduced to.
TEST_F(PeerToPeer, FoundPeersAreIntroducedAndNoneFoundFails) {
    ConnectClient("HOST-1");
    loop.PumpPending();
    EXPECT_TRUE(mainWindow.HasText(kNoPeerFoundText));
    ASSERT_TRUE(mainWindow.Has(WTM_CONNECTFAILED));
    EXPECT_EQ(mainWindow.Find(WTM_CONNECTFAILED)->lParam, client->ClientParam());

    fake->peers = {HostPeer("HOST-2"), HostPeer("HOST-2")};
    ConnectClient("HOST-2");
    ASSERT_EQ(fake->sent.size(), 2u);
    EXPECT_EQ(fake->sent[0].to, fake->peers[0].id);
    EXPECT_EQ(fake->sent[1].to, fake->peers[1].id);
    EXPECT_EQ(fake->sent[0].kind, PEER_MSG_INTRODUCE);
    EXPECT_EQ(nodaralib::Peer::ParsePeer(fake->sent[0].body.data(), 0, int(fake->sent[0].body.size())).Get("Id"),
              "desk-7");
}

// Catches a peer id that changes what the query filter asks for.
TEST_F(PeerToPeer, PeerIdsThatCouldChangeTheFilterAreRefused) {
    ConnectClient("X\", \"Properties.Mode\":\"Client");
    EXPECT_TRUE(fake->filters.empty());
    loop.PumpPending();
    EXPECT_TRUE(mainWindow.Has(WTM_CONNECTFAILED));
    for (const char* bad : {"a\\b", "", "tab\there"}) {
        EXPECT_FALSE(CKXNodara::IsValidPeerId(bad)) << bad;
    }
    EXPECT_TRUE(CKXNodara::IsValidPeerId("Front-Desk_2.local"));
}

// Catches introductions answered by a program not set up to accept them, and
// tunnels opened toward peers nobody asked for.
TEST_F(PeerToPeer, OnlyRequestedPeersGetTunnelsAndIntroductionsNeedConsent) {
    const nodaralib::Peer stranger = HostPeer("STRANGER");
    fake->events->OnInstantMessage(PEER_MSG_INTRODUCE, Bytes(stranger));
    fake->events->OnInstantMessage(PEER_MSG_CONNECT, Bytes(stranger));
    EXPECT_TRUE(fake->sent.empty());
    EXPECT_TRUE(fake->connects.empty());

    // A stranger's tunnel is closed, never handed to a client.
    int pair[2];
    ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM, 0, pair), 0);
    nodaralib::Peer tunnel = stranger;
    tunnel.socketHandle = pair[0];
    fake->events->OnPeerConnected(tunnel);
    char byte;
    EXPECT_EQ(::read(pair[1], &byte, 1), 0); // the other end sees the close
    ::close(pair[1]);
    loop.PumpPending();
    EXPECT_FALSE(mainWindow.Has(WTM_TUNNELREADY));

    auto accepting = std::make_unique<FakeNodaraManager>();
    FakeNodaraManager* second = accepting.get();
    CKXNodara open(std::move(accepting), PeerToPeerSettings{"desk-8", true, 20});
    open.OpenSession();
    second->events->OnInstantMessage(PEER_MSG_INTRODUCE, Bytes(stranger));
    ASSERT_EQ(second->sent.size(), 1u);
    EXPECT_EQ(second->sent[0].kind, PEER_MSG_CONNECT);
    EXPECT_EQ(second->sent[0].to, stranger.id);
}

// Catches a connect failure or tunnel handed to another attempt's client.
TEST_F(PeerToPeer, PeerEventsReachTheAttemptWhosePeerTheyConcern) {
    const nodaralib::Peer one = HostPeer("ONE");
    const nodaralib::Peer two = HostPeer("TWO");
    auto other = std::make_shared<CKXCommRemote>(TRANSPORT_TCPIP, "");
    fake->peers = {one};
    ConnectClient("ONE");
    fake->peers = {two};
    other->Connect("TWO", 0, 6107, false, nodara.get());

    fake->events->OnInstantMessage(PEER_MSG_CONNECT, Bytes(two));
    EXPECT_EQ(fake->connects, std::vector<nodaralib::Guid>{two.id});
    fake->events->OnConnectFailure(two);
    loop.PumpPending();
    ASSERT_EQ(CountMessages(WTM_CONNECTFAILED), 1);
    EXPECT_EQ(mainWindow.Find(WTM_CONNECTFAILED)->lParam, other->ClientParam());
    other.reset();
}

// Catches a reopen after a drop that goes on once the program is closing.
TEST_F(PeerToPeer, ADroppedSessionIsReopenedUnlessClosing) {
    fake->status = INodaraConnectionManager::kStatusDown;
    fake->events->OnSessionDown();
    ASSERT_TRUE(loop.RunUntil([&] { return fake->opens == 1; }, 2000));
    fake->status = INodaraConnectionManager::kStatusDown;
    nodara->SetClosing();
    fake->events->OnSessionDown();
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_EQ(fake->opens, 1);
}

// Catches a tunnel that does not reach the client or a session that cannot log in over it.
TEST_F(PeerToPeer, ATunnelIsHandedOverAndTheSessionLogsInOverIt) {
    HostSession hostSide(host, {});
    const nodaralib::Peer hostPeer = HostPeer("HOST-9");
    fake->peers = {hostPeer};
    SessionEntryOptions options;
    options.hostName = "Tunnelled";
    client->SetEntryOptions(options);
    client->Start("HOST-9", 0, "operator", "secret", 0, kMjpg, 5000, 10, 0, false, 6107, nodara.get());
    ASSERT_EQ(fake->sent.size(), 1u);

    // The host answers the introduction; the library builds the tunnel.
    fake->events->OnInstantMessage(PEER_MSG_CONNECT, Bytes(hostPeer));
    ASSERT_EQ(fake->connects.size(), 1u);
    plat::Socket tunnel;
    ASSERT_TRUE(tunnel.Create(plat::SocketType::Tcp));
    ASSERT_TRUE(tunnel.Connect(plat::SockAddrV4::Loopback(host.Port())));
    nodaralib::Peer ready = hostPeer;
    ready.socketHandle = tunnel.Release();
    fake->events->OnPeerConnected(ready);

    ASSERT_TRUE(WaitForMessage(WTM_TUNNELREADY));
    const plat::Message* handed = mainWindow.Find(WTM_TUNNELREADY);
    ASSERT_EQ(handed->lParam, client->ClientParam());
    client->AttachSocket(static_cast<int>(handed->wParam));
    ASSERT_TRUE(host.WaitForClient(5000));
    ASSERT_TRUE(hostSide.SendHostVersion());
    ASSERT_TRUE(WaitForMessage(WTM_CONNECT));
    EXPECT_TRUE(client->IsLoggedIn());
    EXPECT_TRUE(client->IsPeerToPeer());
}
