// The client released from inside its own events, and connects to a host that
// never answers.

#include "orqcomm/NetworkClient.h"
#include "orqcomm/NetworkCommand.h"
#include "orqcomm/tests/EventSinkSupport.h"
#include "platform/com/ClassTable.h"
#include "platform/com/LoopApartment.h"
#include "platform/messages/MessageLoop.h"
#include "platform/net/Socket.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <thread>

using namespace orq;
using orq::testsupport::CommandFrame;
using orq::testsupport::Listener;

namespace {

// Runs body in a forked child and gives its exit code, or -1 when it crashed or
// had not ended after timeoutSeconds (it is killed then): a hang fails the test
// instead of stopping the run.
int RunInChild(const std::function<int()>& body, int timeoutSeconds) {
    const pid_t pid = fork();
    if (pid == 0) {
        _exit(body());
    }
    if (pid < 0) {
        return -1;
    }
    int status = 0;
    for (int waited = 0; waited < timeoutSeconds * 20; ++waited) {
        if (waitpid(pid, &status, WNOHANG) == pid) {
            return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    kill(pid, SIGKILL);
    waitpid(pid, &status, 0);
    return -1;
}

// Holds the only reference to the client and drops it in the first Received.
class ReleasingSink : public orq::testsupport::EventSink<IOrqNetworkClientEvents> {
public:
    HRESULT OnConnected() override {
        connected = true;
        return S_OK;
    }
    HRESULT OnDisconnected(HRESULT reason) override {
        disconnectReason = reason;
        disconnected = true;
        return S_OK;
    }
    HRESULT OnReceived(IOrqNetworkCommand*) override {
        client.Reset();
        released = true;
        return S_OK;
    }

    ComPtr<IOrqNetworkClient> client;
    std::atomic<bool> connected{false};
    std::atomic<bool> released{false};
    std::atomic<bool> disconnected{false};
    std::atomic<HRESULT> disconnectReason{E_FAIL};
};

bool WaitUntil(const std::function<bool()>& done, int timeoutMs, plat::MessageLoop* loop = nullptr) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (!done()) {
        if (std::chrono::steady_clock::now() > end) {
            return false;
        }
        if (loop) {
            loop->RunUntil(done, 50);
        } else {
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    }
    return true;
}

// Connects a client whose only reference the sink holds, has the server send
// one command and waits for what follows the sink's release: Disconnected(S_OK)
// to the sink and the connection closed at the server.
int ReleaseInsideReceived(bool loopApartment) {
    std::unique_ptr<plat::MessageLoop> loop;
    if (loopApartment) {
        loop = std::make_unique<plat::MessageLoop>();
        if (!plat::com::EnterLoopApartment()) {
            return 2;
        }
    }
    Listener listener;
    auto sink = MakeObject<ReleasingSink>();
    {
        ComPtr<IOrqNetworkClient> client;
        if (Failed(CreateInstance(kProgIdNetworkClient, client))) {
            return 3;
        }
        uint32_t cookie = 0;
        if (Failed(orq::testsupport::AdviseSink(client.Get(), IOrqNetworkClientEvents::kIID, sink.Get(),
                                                &cookie))) {
            return 4;
        }
        client->put_RemoteHost("127.0.0.1");
        client->put_RemotePort(listener.port);
        sink->client = client;
        if (client->Connect() != S_OK) {
            return 5;
        }
    }
    plat::Socket peer = listener.socket.Accept();
    if (!peer.IsValid() || !WaitUntil([&] { return sink->connected.load(); }, 10000, loop.get())) {
        return 6;
    }
    const std::vector<uint8_t> frame = CommandFrame(25);
    peer.Send(frame.data(), frame.size());
    if (!WaitUntil([&] { return sink->disconnected.load(); }, 10000, loop.get())) {
        return 7;
    }
    if (!sink->released || sink->disconnectReason != S_OK) {
        return 8;
    }
    peer.SetReceiveTimeout(10000);
    uint8_t byte = 0;
    return peer.Recv(&byte, 1) == 0 ? 0 : 9;
}

} // namespace

// Catches a client freed while its worker still runs the event that released
// it (a free-threaded sink: use after free, no Disconnected), and a release on
// the sink's own thread that waits for the worker waiting for that thread (hang).
TEST(NetworkClientLifetime, ReleasedFromInsideItsOwnEvent) {
    EXPECT_EQ(0, RunInChild([] { return ReleaseInsideReceived(false); }, 30)) << "free-threaded sink";
    EXPECT_EQ(0, RunInChild([] { return ReleaseInsideReceived(true); }, 30)) << "sink on a loop thread";
}

// Catches a connect that blocks for the system's time-out on a host that never
// answers, holding Disconnect's effect and the final release (a user-interface
// thread waits there) for minutes.
TEST(NetworkClientLifetime, DisconnectEndsAConnectThatGetsNoAnswer) {
    // A listener whose queue is full answers no further connect.
    Listener silent(0);
    plat::Socket filler;
    filler.Create(plat::SocketType::Tcp);
    ASSERT_TRUE(filler.Connect(plat::SockAddrV4::Loopback(silent.port)));
    std::this_thread::sleep_for(std::chrono::milliseconds(100));

    auto sink = MakeObject<ReleasingSink>();
    ComPtr<IOrqNetworkClient> client;
    ASSERT_EQ(S_OK, CreateInstance(kProgIdNetworkClient, client));
    uint32_t cookie = 0;
    ASSERT_EQ(S_OK,
              orq::testsupport::AdviseSink(client.Get(), IOrqNetworkClientEvents::kIID, sink.Get(), &cookie));
    client->put_RemoteHost("127.0.0.1");
    client->put_RemotePort(silent.port);
    ASSERT_EQ(S_OK, client->Connect());
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    ASSERT_FALSE(sink->connected.load());
    ASSERT_EQ(S_OK, client->Disconnect());
    // Seconds at most, where the system's connect time-out is minutes.
    EXPECT_TRUE(WaitUntil([&] { return sink->disconnected.load(); }, 5000));
    EXPECT_FALSE(sink->connected.load());
    EXPECT_EQ(S_OK, sink->disconnectReason.load());
    client.Reset(); // joins the worker
}
