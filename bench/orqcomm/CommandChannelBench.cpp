// Command objects over loopback between the library's client and server: round
// trips of small PTZ commands (the server's session echoes each one back) and
// the throughput of 1 MB commands from the client to the server.
#include <benchmark/benchmark.h>

#include "orqcomm/NetworkClient.h"
#include "orqcomm/NetworkCommand.h"
#include "orqcomm/NetworkServer.h"
#include "orqcomm/tests/EventSinkSupport.h"
#include "platform/com/ClassTable.h"

#include <condition_variable>
#include <cstdint>
#include <mutex>

using namespace orq;
using orq::testsupport::AdviseSink;
using orq::testsupport::EventSink;

namespace {

// Counts arrivals and lets the benchmark wait for the next one.
class Arrivals {
public:
    void Add() {
        std::lock_guard lock(mutex_);
        ++count_;
        changed_.notify_all();
    }
    // Waits for a running total, not for a signal, so an arrival that comes before the call is not
    // missed. There is no timeout: if the arrival never comes, the benchmark hangs.
    void WaitFor(uint64_t count) {
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [&] { return count_ >= count; });
    }
    uint64_t Count() {
        std::lock_guard lock(mutex_);
        return count_;
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    uint64_t count_ = 0;
};

// The session's sink: counts what arrives and, when echoing, sends it back.
class SessionSink : public EventSink<IOrqNetworkServerSessionEvents> {
public:
    // The session is held as a plain pointer without a reference of its own, and the counter by
    // reference, so both must outlive the calls made to this sink.
    SessionSink(IOrqNetworkServerSession* session, Arrivals& arrivals, bool echo)
        : session_(session), arrivals_(arrivals), echo_(echo) {}
    HRESULT OnDisconnected(HRESULT) override { return S_OK; }
    HRESULT OnReceived(IOrqNetworkCommand* command) override {
        // The received object itself goes back on the same session. The echo is sent before the
        // arrival is counted, so a count at the server means that Send has already returned.
        if (echo_) {
            session_->Send(command);
        }
        arrivals_.Add();
        return S_OK;
    }

private:
    IOrqNetworkServerSession* session_;
    Arrivals& arrivals_;
    bool echo_;
};

// Gives each new session its own SessionSink as soon as it is announced, so that the sink is in
// place for the session's commands. All sessions share one counter.
class ServerSink : public EventSink<IOrqNetworkServerEvents> {
public:
    ServerSink(Arrivals& arrivals, bool echo) : arrivals_(arrivals), echo_(echo) {}
    HRESULT OnSessionCreated(IOrqNetworkServerSession* session) override {
        uint32_t cookie = 0;
        // The cookie is dropped because the sink is never detached by hand. The temporary pointer
        // ends with this statement, so the sink lives on through the reference held by the
        // connection it was advised on.
        return AdviseSink(session, IOrqNetworkServerSessionEvents::kIID,
                          MakeObject<SessionSink>(session, arrivals_, echo_).Get(), &cookie);
    }
    HRESULT OnSessionDestroying(IOrqNetworkServerSession*) override { return S_OK; }

private:
    Arrivals& arrivals_;
    bool echo_;
};

// Connecting and receiving raise the same counter. After the connection it stands at 1, so
// benchmarks start from Count() rather than from zero.
class ClientSink : public EventSink<IOrqNetworkClientEvents> {
public:
    explicit ClientSink(Arrivals& arrivals) : arrivals_(arrivals) {}
    HRESULT OnConnected() override {
        arrivals_.Add();
        return S_OK;
    }
    HRESULT OnDisconnected(HRESULT) override { return S_OK; }
    HRESULT OnReceived(IOrqNetworkCommand*) override {
        arrivals_.Add();
        return S_OK;
    }

private:
    Arrivals& arrivals_;
};

// A connected client and server over loopback.
struct Link {
    // The counters are declared before the server and client so that they are destroyed after
    // them; the sinks hold references to them.
    Arrivals atServer;
    Arrivals atClient;
    ComPtr<IOrqNetworkServer> server;
    ComPtr<IOrqNetworkClient> client;

    // The order matters: the server's sink is attached before it goes active, and the client's
    // before Connect. A notice sent before its sink was attached would be lost, and the wait at
    // the end would never return.
    explicit Link(bool echo) {
        CreateInstance(kProgIdNetworkServer, server);
        uint32_t cookie = 0;
        AdviseSink(server.Get(), IOrqNetworkServerEvents::kIID, MakeObject<ServerSink>(atServer, echo).Get(),
                   &cookie);
        server->put_LocalHost("127.0.0.1");
        server->put_Active(1);
        int32_t port = 0;
        // No port was set, so the one actually in use is asked for once the server is active, and
        // then given to the client.
        server->get_LocalPortEffective(&port);
        CreateInstance(kProgIdNetworkClient, client);
        AdviseSink(client.Get(), IOrqNetworkClientEvents::kIID, MakeObject<ClientSink>(atClient).Get(),
                   &cookie);
        client->put_RemoteHost("127.0.0.1");
        client->put_RemotePort(port);
        client->Connect();
        atClient.WaitFor(1); // connected
    }
    // The client goes first, then the server, while the counters their sinks write to still exist.
    ~Link() {
        client.Reset();
        server.Reset();
    }
};

ComPtr<IOrqNetworkCommand> PtzCommand() {
    auto command = CreateNetworkCommand();
    command->put_Code(25);
    command->put_Param(504, Variant::I4(12));
    command->put_Param(505, Variant::I4(4));
    command->put_Param(506, Variant::Text("left"));
    return command;
}

void BM_PtzRoundTrip(benchmark::State& state) {
    Link link(true);
    auto command = PtzCommand();
    // The connection has already counted as 1, so the first echo is awaited as 2.
    uint64_t expected = link.atClient.Count();
    for (auto _ : state) {
        // Only one command is under way at a time, so the time per iteration is the latency of a
        // full round trip, not the rate a pipelined sender could reach.
        link.client->Send(command.Get());
        link.atClient.WaitFor(++expected);
    }
    state.SetItemsProcessed(state.iterations());
}
// Wall-clock time is needed because this thread mostly sleeps in WaitFor, and its CPU time would
// leave out the wait for the echo.
BENCHMARK(BM_PtzRoundTrip)->UseRealTime();

void BM_OneMegabyteCommands(benchmark::State& state) {
    constexpr uint32_t kBytes = 1u << 20;
    // Without the echo nothing comes back to the client, so the loop has to wait on the server's
    // counter. That one does not count connections and so starts at 0.
    Link link(false);
    auto command = CreateNetworkCommand();
    command->put_Code(1);
    auto array = SafeArray::Create(VT_UI1, 0, kBytes);
    // The array is filled in and moved into the command once; the loop sends the same object again
    // and again, so building the payload is not measured.
    command->put_Param(1, Variant::Array(std::move(array), VT_UI1));
    uint64_t expected = link.atServer.Count();
    for (auto _ : state) {
        link.client->Send(command.Get());
        link.atServer.WaitFor(++expected);
    }
    // Counts the 1,048,576 payload bytes of each command and leaves out whatever the protocol adds
    // around them.
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * kBytes);
}
BENCHMARK(BM_OneMegabyteCommands)->UseRealTime();

} // namespace
