#include "orqcomm/NetworkClient.h"
#include "orqcomm/NetworkCommand.h"
#include "orqcomm/OrqErrors.h"
#include "orqcomm/tests/EventSinkSupport.h"
#include "platform/com/ClassTable.h"
#include "platform/com/LoopApartment.h"
#include "platform/net/Socket.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

using namespace orq;
using orq::testsupport::CommandFrame;
using orq::testsupport::Listener;

namespace {

// Records the client's events as the custom sink sees them.
class EventLog : public orq::testsupport::EventSink<IOrqNetworkClientEvents> {
public:
    HRESULT OnConnected() override { return Add("C", 0); }
    HRESULT OnDisconnected(HRESULT reason) override { return Add("D", reason); }
    HRESULT OnReceived(IOrqNetworkCommand* command) override {
        int32_t code = 0;
        command->get_Code(&code);
        return Add("R", code);
    }
    bool WaitFor(size_t count) {
        std::unique_lock lock(mutex);
        return changed.wait_for(lock, std::chrono::seconds(10), [&] { return events.size() >= count; });
    }
    std::vector<std::pair<std::string, int32_t>> Events() {
        std::lock_guard lock(mutex);
        return events;
    }

    std::mutex mutex;
    std::condition_variable changed;
    std::vector<std::pair<std::string, int32_t>> events;

private:
    HRESULT Add(const char* what, int32_t value) {
        std::lock_guard lock(mutex);
        events.emplace_back(what, value);
        changed.notify_all();
        return S_OK;
    }
};

ComPtr<IOrqNetworkClient> NewClient(ComPtr<EventLog>& log, uint32_t& cookie) {
    ComPtr<IOrqNetworkClient> client;
    EXPECT_EQ(S_OK, CreateInstance(kProgIdNetworkClient, client));
    log = MakeObject<EventLog>();
    EXPECT_EQ(S_OK,
              orq::testsupport::AdviseSink(client.Get(), IOrqNetworkClientEvents::kIID, log.Get(), &cookie));
    return client;
}

bool ReadAll(plat::Socket& s, uint8_t* into, size_t n) {
    size_t got = 0;
    while (got < n) {
        const int r = s.Recv(into + got, n - got);
        if (r <= 0) {
            return false;
        }
        got += static_cast<size_t>(r);
    }
    return true;
}

int32_t ReadFrameCode(plat::Socket& s) {
    uint8_t head[4];
    if (!ReadAll(s, head, 4)) {
        return -1;
    }
    const uint32_t total =
        head[0] | (head[1] << 8) | (head[2] << 16) | (static_cast<uint32_t>(head[3]) << 24);
    std::vector<uint8_t> body(total - 4);
    if (!ReadAll(s, body.data(), body.size())) {
        return -1;
    }
    auto command = CreateNetworkCommand();
    ComPtr<IPersistStreamInit> persist;
    command->QueryInterface(IID_IPersistStreamInit, persist.AsOut());
    persist->Load(CreateMemoryStream(std::move(body)).Get());
    int32_t code = 0;
    command->get_Code(&code);
    return code;
}

} // namespace

// Catches state rules of the client: port range, sends outside a connection,
// a second Connect and Disconnect with nothing to end.
TEST(NetworkClient, StateRules) {
    ComPtr<EventLog> log;
    uint32_t cookie = 0;
    auto client = NewClient(log, cookie);
    EXPECT_EQ(E_INVALIDARG, client->put_RemotePort(65536));
    EXPECT_EQ(E_INVALIDARG, client->put_RemotePort(-1));
    EXPECT_EQ(S_OK, client->put_RemotePort(65535));
    EXPECT_EQ(S_OK, client->put_RemotePort(0));
    EXPECT_EQ(E_INVALIDARG, client->Send(nullptr));
    EXPECT_EQ(ORQ_E_WRONGSTATE, client->Send(CreateNetworkCommand().Get()));
    EXPECT_EQ(S_FALSE, client->Disconnect());
    EXPECT_EQ(E_INVALIDARG, client->get_Unsent(nullptr));
    // No host and no port: the failure comes as the only event.
    EXPECT_EQ(S_OK, client->Connect());
    ASSERT_TRUE(log->WaitFor(1));
    EXPECT_EQ((std::vector<std::pair<std::string, int32_t>>{{"D", ORQ_E_NOSERVER}}), log->Events());
    EXPECT_EQ(ORQ_E_WRONGSTATE, client->Connect());
    CLIENTSTATE state{};
    client->get_State(&state);
    EXPECT_EQ(CLIENTSTATE_DISCONNECTED, state);
    EXPECT_EQ(S_FALSE, client->Disconnect());
}

// Catches a lost or reordered command in either direction, a frame that only
// assembles when it arrives whole, and the wrong reason when the server closes.
TEST(NetworkClient, ExchangesCommandsInOrderOverLoopback) {
    Listener listener;
    ComPtr<EventLog> log;
    uint32_t cookie = 0;
    auto client = NewClient(log, cookie);
    client->put_RemoteHost("127.0.0.1");
    client->put_RemotePort(listener.port);
    ASSERT_EQ(S_OK, client->Connect());
    plat::Socket peer = listener.socket.Accept();
    ASSERT_TRUE(peer.IsValid());
    ASSERT_TRUE(log->WaitFor(1));
    for (int code = 1; code <= 20; ++code) {
        auto command = CreateNetworkCommand();
        command->put_Code(code);
        ASSERT_EQ(S_OK, client->Send(command.Get()));
    }
    for (int code = 1; code <= 20; ++code) {
        ASSERT_EQ(code, ReadFrameCode(peer));
    }
    // One frame a byte at a time, then two frames in one send.
    for (uint8_t b : CommandFrame(31)) {
        peer.Send(&b, 1);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    auto two = CommandFrame(32);
    auto third = CommandFrame(33);
    two.insert(two.end(), third.begin(), third.end());
    peer.Send(two.data(), two.size());
    ASSERT_TRUE(log->WaitFor(4));
    peer.Close();
    ASSERT_TRUE(log->WaitFor(5));
    EXPECT_EQ((std::vector<std::pair<std::string, int32_t>>{
                  {"C", 0}, {"R", 31}, {"R", 32}, {"R", 33}, {"D", static_cast<int32_t>(0x80072746)}}),
              log->Events());
}

// Catches an announced frame length that is accepted beyond the cap or below
// its own size: the connection must end instead of allocating.
TEST(NetworkClient, BadLengthWordEndsTheConnection) {
    for (uint32_t length : {0u, 3u, kMaxFrameBytes + 1, 0xFFFFFFFFu}) {
        Listener listener;
        ComPtr<EventLog> log;
        uint32_t cookie = 0;
        auto client = NewClient(log, cookie);
        client->put_RemoteHost("localhost");
        client->put_RemotePort(listener.port);
        ASSERT_EQ(S_OK, client->Connect());
        plat::Socket peer = listener.socket.Accept();
        ASSERT_TRUE(log->WaitFor(1));
        const uint8_t word[4] = {static_cast<uint8_t>(length), static_cast<uint8_t>(length >> 8),
                                 static_cast<uint8_t>(length >> 16), static_cast<uint8_t>(length >> 24)};
        peer.Send(word, 4);
        ASSERT_TRUE(log->WaitFor(2));
        EXPECT_EQ(E_OUTOFMEMORY, log->Events()[1].second) << length;
    }
}

// Catches a name that does not resolve being reported as anything but
// WSAEADDRNOTAVAIL.
TEST(NetworkClient, UnresolvableHostFails) {
    ComPtr<EventLog> log;
    uint32_t cookie = 0;
    auto client = NewClient(log, cookie);
    client->put_RemoteHost("no-such-host.invalid");
    client->put_RemotePort(6109);
    ASSERT_EQ(S_OK, client->Connect());
    ASSERT_TRUE(log->WaitFor(1));
    EXPECT_EQ(static_cast<int32_t>(0x80072741), log->Events()[0].second);
}

// Catches the deadlock of a final release on a loop thread whose sink the
// worker is calling, and a release that returns before Disconnected(S_OK).
TEST(NetworkClient, FinalReleaseOnLoopThreadFiresDisconnectedFirst) {
    plat::MessageLoop loop;
    ASSERT_TRUE(plat::com::EnterLoopApartment());
    Listener listener;
    ComPtr<EventLog> log;
    uint32_t cookie = 0;
    auto client = NewClient(log, cookie);
    client->put_RemoteHost("127.0.0.1");
    client->put_RemotePort(listener.port);
    ASSERT_EQ(S_OK, client->Connect());
    plat::Socket peer = listener.socket.Accept();
    ASSERT_TRUE(loop.RunUntil([&] { return log->Events().size() == 1; }, 10000));
    client.Reset(); // the last reference
    EXPECT_EQ((std::vector<std::pair<std::string, int32_t>>{{"C", 0}, {"D", 0}}), log->Events());
    plat::com::LeaveApartment();
}
