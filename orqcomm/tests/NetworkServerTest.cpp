#include "orqcomm/NetworkCommand.h"
#include "orqcomm/OrqErrors.h"
#include "orqcomm/tests/EventSinkSupport.h"
#include "platform/com/ClassTable.h"
#include "platform/com/LoopApartment.h"
#include "platform/net/Socket.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

using namespace orq;
using orq::testsupport::AdviseSink;
using orq::testsupport::CommandFrame;
using orq::testsupport::EventSink;

namespace {

constexpr auto kWait = std::chrono::seconds(20);
constexpr HRESULT kPeerClosed = static_cast<HRESULT>(0x80072746);

// One line per event, in the order they came, with the session's state at the
// time ("created 1", "received 7", "disconnected 0 state 3", "destroying 1 state 3").
class Journal {
public:
    void Add(std::string line) {
        std::lock_guard lock(mutex_);
        lines_.push_back(std::move(line));
        changed_.notify_all();
    }
    bool WaitFor(const std::function<bool(const std::vector<std::string>&)>& done) {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, kWait, [&] { return done(lines_); });
    }
    bool WaitForCount(size_t count) {
        return WaitFor([count](const auto& lines) { return lines.size() >= count; });
    }
    std::vector<std::string> Lines() {
        std::lock_guard lock(mutex_);
        return lines_;
    }
    size_t Count(const std::string& line) {
        std::lock_guard lock(mutex_);
        return static_cast<size_t>(std::count(lines_.begin(), lines_.end(), line));
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<std::string> lines_;
};

int32_t StateOf(IOrqNetworkServerSession* session) {
    SERVERSESSIONSTATE state{};
    session->get_State(&state);
    return state;
}

// A session's custom sink: records into the journal, and may hold the session
// thread inside Received until released.
class SessionSink : public EventSink<IOrqNetworkServerSessionEvents> {
public:
    SessionSink(Journal& journal, IOrqNetworkServerSession* session) : journal_(journal), session_(session) {}

    HRESULT OnDisconnected(HRESULT reason) override {
        journal_.Add("disconnected " + std::to_string(reason) + " state " +
                     std::to_string(StateOf(session_)));
        return S_OK;
    }
    HRESULT OnReceived(IOrqNetworkCommand* command) override {
        int32_t code = 0;
        command->get_Code(&code);
        journal_.Add("received " + std::to_string(code));
        std::unique_lock lock(holdMutex_);
        holdChanged_.wait(lock, [&] { return !hold_; });
        return S_OK;
    }
    void Hold(bool on) {
        std::lock_guard lock(holdMutex_);
        hold_ = on;
        holdChanged_.notify_all();
    }

private:
    Journal& journal_;
    IOrqNetworkServerSession* session_;
    std::mutex holdMutex_;
    std::condition_variable holdChanged_;
    bool hold_ = false;
};

// The server's custom sink: records the session events and advises a session
// sink on every new session (on the thread that runs this sink).
class ServerSink : public EventSink<IOrqNetworkServerEvents> {
public:
    explicit ServerSink(Journal& journal) : journal_(journal) {}

    HRESULT OnSessionCreated(IOrqNetworkServerSession* session) override {
        auto sink = MakeObject<SessionSink>(journal_, session);
        uint32_t cookie = 0;
        EXPECT_EQ(S_OK, AdviseSink(session, IOrqNetworkServerSessionEvents::kIID, sink.Get(), &cookie));
        {
            std::lock_guard lock(mutex_);
            sinks.push_back(sink);
        }
        journal_.Add("created " + std::to_string(StateOf(session)));
        return onCreated ? onCreated(session) : S_OK;
    }
    HRESULT OnSessionDestroying(IOrqNetworkServerSession* session) override {
        journal_.Add("destroying state " + std::to_string(StateOf(session)));
        return S_OK;
    }
    ComPtr<SessionSink> Sink(size_t i) {
        std::lock_guard lock(mutex_);
        return sinks.at(i);
    }

    std::function<HRESULT(IOrqNetworkServerSession*)> onCreated;

private:
    Journal& journal_;
    std::mutex mutex_;
    std::vector<ComPtr<SessionSink>> sinks;
};

ComPtr<IOrqNetworkServer> NewServer() {
    ComPtr<IOrqNetworkServer> server;
    EXPECT_EQ(S_OK, CreateInstance(kProgIdNetworkServer, server));
    return server;
}

ComPtr<ServerSink> AdviseServer(IOrqNetworkServer* server, Journal& journal) {
    auto sink = MakeObject<ServerSink>(journal);
    uint32_t cookie = 0;
    EXPECT_EQ(S_OK, AdviseSink(server, IOrqNetworkServerEvents::kIID, sink.Get(), &cookie));
    return sink;
}

// Activates on loopback with a port the system picks; returns that port.
uint16_t Listen(IOrqNetworkServer* server) {
    EXPECT_EQ(S_OK, server->put_LocalHost("127.0.0.1"));
    EXPECT_EQ(S_OK, server->put_Active(1));
    int32_t port = 0;
    server->get_LocalPortEffective(&port);
    EXPECT_NE(0, port);
    return static_cast<uint16_t>(port);
}

plat::Socket Dial(uint16_t port) {
    plat::Socket socket;
    EXPECT_TRUE(socket.Create(plat::SocketType::Tcp));
    EXPECT_TRUE(socket.Connect(plat::SockAddrV4::Loopback(port)));
    return socket;
}

int32_t SessionCount(IOrqNetworkServer* server) {
    ComPtr<IOrqNetworkServerSessions> sessions;
    server->get_Sessions(sessions.ReleaseAndGetAddressOf());
    int32_t count = -1;
    sessions->get_Count(&count);
    return count;
}

// The session leaves the list just after SessionDestroying has run.
bool WaitForSessionCount(IOrqNetworkServer* server, int32_t count) {
    const auto deadline = std::chrono::steady_clock::now() + kWait;
    while (SessionCount(server) != count) {
        if (std::chrono::steady_clock::now() > deadline) {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

// Records a client's events.
class ClientSink : public EventSink<IOrqNetworkClientEvents> {
public:
    explicit ClientSink(Journal& journal) : journal_(journal) {}
    HRESULT OnConnected() override {
        journal_.Add("client connected");
        return S_OK;
    }
    HRESULT OnDisconnected(HRESULT reason) override {
        journal_.Add("client disconnected " + std::to_string(reason));
        return S_OK;
    }
    HRESULT OnReceived(IOrqNetworkCommand* command) override {
        int32_t code = 0;
        command->get_Code(&code);
        journal_.Add("client received " + std::to_string(code));
        return S_OK;
    }

private:
    Journal& journal_;
};

} // namespace

// Catches wrong defaults, a port range that lets bad values in, an Active that
// reads -1, a repeated activation that is not a no-op, and an effective port
// that is lost or copied into LocalPort.
TEST(NetworkServer, PropertiesAndActivation) {
    auto server = NewServer();
    VARIANT_BOOL active = -1;
    int32_t port = -1;
    int32_t effective = -1;
    Bstr host = "x";
    server->get_Active(&active);
    server->get_LocalPort(&port);
    server->get_LocalPortEffective(&effective);
    server->get_LocalHost(&host);
    EXPECT_EQ(0, active);
    EXPECT_EQ(0, port);
    EXPECT_EQ(0, effective);
    EXPECT_EQ("", host);
    EXPECT_EQ(0, SessionCount(server.Get()));
    EXPECT_EQ(E_POINTER, server->get_Active(nullptr));
    EXPECT_EQ(E_INVALIDARG, server->put_LocalPort(65536));
    EXPECT_EQ(E_INVALIDARG, server->put_LocalPort(-1));
    EXPECT_EQ(S_OK, server->put_LocalPort(65535));
    EXPECT_EQ(S_OK, server->put_LocalPort(0));

    EXPECT_EQ(S_OK, server->put_Active(0)); // already inactive
    server->put_LocalHost("127.0.0.1");
    EXPECT_EQ(S_OK, server->put_Active(-1));
    EXPECT_EQ(S_OK, server->put_Active(1)); // already active
    server->get_Active(&active);
    server->get_LocalPort(&port);
    server->get_LocalPortEffective(&effective);
    EXPECT_EQ(1, active);
    EXPECT_EQ(0, port);
    ASSERT_NE(0, effective);
    plat::Socket peer = Dial(static_cast<uint16_t>(effective));
    EXPECT_EQ(S_OK, server->put_Active(0));
    EXPECT_EQ(S_OK, server->put_Active(0));
    server->get_Active(&active);
    int32_t kept = 0;
    server->get_LocalPortEffective(&kept);
    EXPECT_EQ(0, active);
    EXPECT_EQ(effective, kept);
}

// Catches a failed activation that leaves the server marked active or unable
// to activate again, and host names that are not resolved or refused right.
TEST(NetworkServer, ActivationFailures) {
    plat::Socket taken;
    ASSERT_TRUE(taken.Create(plat::SocketType::Tcp));
    ASSERT_TRUE(taken.Bind(plat::SockAddrV4::Loopback(0)));
    ASSERT_TRUE(taken.Listen());
    plat::SockAddrV4 local;
    taken.LocalAddress(local);

    struct Case {
        const char* host;
        bool takenPort;
        HRESULT expected;
    };
    const Case cases[] = {
        {"127.0.0.1", true, static_cast<HRESULT>(0x80072740)},
        {"no-such-host.invalid", false, static_cast<HRESULT>(0x80072741)},
        {"127.0.0.1", false, S_OK},
        {"localhost", false, S_OK},
    };
    for (const Case& c : cases) {
        auto server = NewServer();
        server->put_LocalHost(c.host);
        server->put_LocalPort(c.takenPort ? local.port : 0);
        EXPECT_EQ(c.expected, server->put_Active(1)) << c.host;
        VARIANT_BOOL active = -1;
        server->get_Active(&active);
        EXPECT_EQ(c.expected == S_OK ? 1 : 0, active) << c.host;
        if (c.expected != S_OK) {
            // A later activation on a free port succeeds.
            server->put_LocalHost("127.0.0.1");
            server->put_LocalPort(0);
            EXPECT_EQ(S_OK, server->put_Active(1)) << c.host;
        } else {
            int32_t port = 0;
            server->get_LocalPortEffective(&port);
            plat::Socket peer = Dial(static_cast<uint16_t>(port)); // reachable on loopback
        }
    }
}

// Catches lost or reordered commands in either direction between the
// library's client and server, and a wrong order of the session's events.
TEST(NetworkServer, TalksToTheClientInOrder) {
    Journal journal;
    auto server = NewServer();
    auto serverSink = AdviseServer(server.Get(), journal);
    serverSink->onCreated = [](IOrqNetworkServerSession* session) {
        // A command queued from inside SessionCreated goes out after it returns.
        auto hello = CreateNetworkCommand();
        hello->put_Code(100);
        EXPECT_EQ(S_OK, session->Send(hello.Get()));
        return S_OK;
    };
    const uint16_t port = Listen(server.Get());

    Journal clientJournal;
    ComPtr<IOrqNetworkClient> client;
    ASSERT_EQ(S_OK, CreateInstance(kProgIdNetworkClient, client));
    ComPtr<IConnectionPointContainer> container;
    ComPtr<IConnectionPoint> point;
    uint32_t cookie = 0;
    client.As(container);
    container->FindConnectionPoint(IOrqNetworkClientEvents::kIID, point.ReleaseAndGetAddressOf());
    point->Advise(MakeObject<ClientSink>(clientJournal).Get(), &cookie);
    client->put_RemoteHost("127.0.0.1");
    client->put_RemotePort(port);
    ASSERT_EQ(S_OK, client->Connect());
    ASSERT_TRUE(clientJournal.WaitForCount(2)); // connected, received 100
    for (int code = 1; code <= 10; ++code) {
        auto command = CreateNetworkCommand();
        command->put_Code(code);
        ASSERT_EQ(S_OK, client->Send(command.Get()));
    }
    ASSERT_TRUE(journal.WaitForCount(11));
    ComPtr<IOrqNetworkServerSessions> sessions;
    server->get_Sessions(sessions.ReleaseAndGetAddressOf());
    ComPtr<IOrqNetworkServerSession> session;
    ASSERT_EQ(S_OK, sessions->get_Item(Variant::I4(0), session.ReleaseAndGetAddressOf()));
    for (int code = 201; code <= 210; ++code) {
        auto command = CreateNetworkCommand();
        command->put_Code(code);
        ASSERT_EQ(S_OK, session->Send(command.Get()));
    }
    ASSERT_TRUE(clientJournal.WaitForCount(12));
    client->Disconnect();
    ASSERT_TRUE(journal.WaitForCount(13));

    std::vector<std::string> expected = {"created 1"};
    for (int code = 1; code <= 10; ++code) {
        expected.push_back("received " + std::to_string(code));
    }
    expected.push_back("disconnected " + std::to_string(kPeerClosed) + " state 3");
    expected.push_back("destroying state 3");
    EXPECT_EQ(expected, journal.Lines());
    std::vector<std::string> clientExpected = {"client connected"};
    for (int code : {100, 201, 202, 203, 204, 205, 206, 207, 208, 209, 210}) {
        clientExpected.push_back("client received " + std::to_string(code));
    }
    auto clientLines = clientJournal.Lines();
    clientLines.resize(std::min<size_t>(clientLines.size(), 12));
    EXPECT_EQ(clientExpected, clientLines);

    // The host kept the session after it ended.
    EXPECT_EQ(SERVERSESSIONSTATE_DISCONNECTED, StateOf(session.Get()));
    EXPECT_EQ(S_FALSE, session->Disconnect());
    EXPECT_EQ(ORQ_E_WRONGSTATE, session->Send(CreateNetworkCommand().Get()));
    EXPECT_TRUE(WaitForSessionCount(server.Get(), 0));
}

// Catches a wrong disconnection reason for what the peer does, and events that
// come out of order or with the session not yet DISCONNECTED.
TEST(NetworkServer, PeerEndsTheSessionWithItsReason) {
    struct Case {
        const char* what;
        std::vector<uint8_t> bytes;
        HRESULT reason;
    };
    std::vector<uint8_t> badTag = CommandFrame(5);
    badTag[4] = 2;
    const Case cases[] = {
        {"close", {}, kPeerClosed},
        {"length below 4", {2, 0, 0, 0}, E_OUTOFMEMORY},
        {"huge length", {0xFF, 0xFF, 0xFF, 0x7F}, E_OUTOFMEMORY},
        {"not a command", badTag, ORQ_E_CORRUPTSTREAM},
        {"empty body", {4, 0, 0, 0}, ORQ_E_CORRUPTSTREAM},
    };
    for (const Case& c : cases) {
        Journal journal;
        auto server = NewServer();
        auto sink = AdviseServer(server.Get(), journal);
        plat::Socket peer = Dial(Listen(server.Get()));
        ASSERT_TRUE(journal.WaitForCount(1)) << c.what;
        if (c.bytes.empty()) {
            peer.Close();
        } else {
            peer.Send(c.bytes.data(), c.bytes.size());
        }
        ASSERT_TRUE(journal.WaitForCount(3)) << c.what;
        EXPECT_EQ(
            (std::vector<std::string>{"created 1", "disconnected " + std::to_string(c.reason) + " state 3",
                                      "destroying state 3"}),
            journal.Lines())
            << c.what;
    }
}

// Catches a Disconnect that is refused while the connection is still ending,
// sends accepted after it, and queued commands that still go out.
TEST(NetworkServer, DisconnectDropsQueuedCommands) {
    Journal journal;
    auto server = NewServer();
    auto serverSink = AdviseServer(server.Get(), journal);
    plat::Socket peer = Dial(Listen(server.Get()));
    ASSERT_TRUE(journal.WaitForCount(1));
    ComPtr<IOrqNetworkServerSessions> sessions;
    server->get_Sessions(sessions.ReleaseAndGetAddressOf());
    ComPtr<IOrqNetworkServerSession> session;
    ASSERT_EQ(S_OK, sessions->get_Item(Variant::I4(0), session.ReleaseAndGetAddressOf()));

    // Hold the session thread inside Received so nothing is sent meanwhile.
    serverSink->Sink(0)->Hold(true);
    const auto frame = CommandFrame(1);
    peer.Send(frame.data(), frame.size());
    ASSERT_TRUE(journal.WaitForCount(2));
    for (int i = 0; i < 2; ++i) {
        ASSERT_EQ(S_OK, session->Send(CreateNetworkCommand().Get()));
    }
    int32_t unsent = 0;
    session->get_Unsent(&unsent);
    EXPECT_EQ(2, unsent);
    EXPECT_EQ(S_OK, session->Disconnect());
    EXPECT_EQ(S_OK, session->Disconnect()); // still ending
    EXPECT_EQ(SERVERSESSIONSTATE_DISCONNECTING, StateOf(session.Get()));
    EXPECT_EQ(ORQ_E_WRONGSTATE, session->Send(CreateNetworkCommand().Get()));
    session->get_Unsent(&unsent);
    EXPECT_EQ(2, unsent);
    serverSink->Sink(0)->Hold(false);

    ASSERT_TRUE(journal.WaitForCount(4));
    EXPECT_EQ("disconnected 0 state 3", journal.Lines()[2]);
    session->get_Unsent(&unsent);
    EXPECT_EQ(0, unsent);
    EXPECT_EQ(S_FALSE, session->Disconnect());
    uint8_t byte = 0;
    EXPECT_EQ(0, peer.Recv(&byte, 1)); // closed without a frame
}

// Catches positions taken as signed or one-based, a string position that is
// not converted, and an enumeration that follows the live list.
TEST(NetworkServer, SessionsCollection) {
    Journal journal;
    auto server = NewServer();
    auto sink = AdviseServer(server.Get(), journal);
    const uint16_t port = Listen(server.Get());
    std::vector<plat::Socket> peers;
    for (int i = 0; i < 3; ++i) {
        peers.push_back(Dial(port));
        ASSERT_TRUE(journal.WaitForCount(static_cast<size_t>(i + 1)));
    }
    ComPtr<IOrqNetworkServerSessions> sessions;
    server->get_Sessions(sessions.ReleaseAndGetAddressOf());
    ComPtr<IOrqNetworkServerSession> item;
    EXPECT_EQ(E_INVALIDARG, sessions->get_Item(Variant::I4(-1), item.ReleaseAndGetAddressOf()));
    EXPECT_EQ(E_INVALIDARG, sessions->get_Item(Variant::I4(3), item.ReleaseAndGetAddressOf()));
    EXPECT_EQ(E_INVALIDARG, sessions->get_Item(Variant::Text("one"), item.ReleaseAndGetAddressOf()));
    EXPECT_EQ(E_POINTER, sessions->get_Item(Variant::I4(0), nullptr));

    ComPtr<IUnknown> enumUnknown;
    ASSERT_EQ(S_OK, sessions->get__NewEnum(enumUnknown.ReleaseAndGetAddressOf()));
    ComPtr<IEnumVARIANT> enumerator;
    ASSERT_EQ(S_OK, enumUnknown->QueryInterface(IEnumVARIANT::kIID, enumerator.AsOut()));

    // The second session by the string "1", and through late binding.
    ComPtr<IOrqNetworkServerSession> second;
    ASSERT_EQ(S_OK, sessions->get_Item(Variant::Text("1"), second.ReleaseAndGetAddressOf()));
    Variant byDispatch;
    const Variant args[1] = {Variant::I4(1)};
    ASSERT_EQ(S_OK, sessions->Invoke(0, DISPATCH_METHOD | DISPATCH_PROPERTYGET, args, &byDispatch));
    EXPECT_EQ(static_cast<IUnknown*>(second.Get()), byDispatch.object.Get());

    // The first session ends; the enumeration taken before still yields it.
    second.Reset();
    ComPtr<IOrqNetworkServerSession> first;
    sessions->get_Item(Variant::I4(0), first.ReleaseAndGetAddressOf());
    first->Disconnect();
    ASSERT_TRUE(journal.WaitForCount(5));
    EXPECT_TRUE(WaitForSessionCount(server.Get(), 2));
    Variant items[4];
    uint32_t fetched = 0;
    EXPECT_EQ(S_FALSE, enumerator->Next(4, items, &fetched));
    ASSERT_EQ(3u, fetched);
    EXPECT_EQ(static_cast<IUnknown*>(first.Get()), items[0].object.Get());
}

// Catches a deactivation or final release on a thread with a message loop that
// deadlocks (the sessions' sinks run on that thread) or returns before every
// session has fired Disconnected(0) and SessionDestroying.
TEST(NetworkServer, DeactivationAndReleaseEndThreeSessionsFirst) {
    for (bool release : {false, true}) {
        plat::MessageLoop loop;
        ASSERT_TRUE(plat::com::EnterLoopApartment());
        Journal journal;
        auto server = NewServer();
        auto sink = AdviseServer(server.Get(), journal); // advised here: its calls come to this thread
        const uint16_t port = Listen(server.Get());
        std::vector<plat::Socket> peers;
        for (int i = 0; i < 3; ++i) {
            peers.push_back(Dial(port));
        }
        ASSERT_TRUE(loop.RunUntil([&] { return journal.Lines().size() == 3; }, 20000));
        if (release) {
            server.Reset();
        } else {
            EXPECT_EQ(S_OK, server->put_Active(0));
            EXPECT_EQ(0, SessionCount(server.Get()));
        }
        EXPECT_EQ(3u, journal.Count("disconnected 0 state 3")) << release;
        EXPECT_EQ(3u, journal.Count("destroying state 3")) << release;
        EXPECT_EQ(9u, journal.Lines().size()) << release;
        plat::com::LeaveApartment();
    }
}
