// Cost of the socket wrapper on the receive/send path, against plain system calls
// on the same loopback connection. The watched variant includes the notification
// hooks that every receive and blocked send runs for a watched socket.
#include <benchmark/benchmark.h>

#include <vector>

#include <sys/socket.h>

#include "platform/messages/MessageLoop.h"
#include "platform/net/Socket.h"
#include "platform/net/SocketNotifier.h"

namespace {

// The same thread sends a chunk and then reads it back, so the chunk has to fit in the socket
// buffers: a blocking send that filled them would wait for a read that comes only after it.
constexpr std::size_t kChunkBytes = 4096;

struct Pair {
    plat::Socket client;
    plat::Socket server;

    // Binding to port 0 lets the system pick a free port, so the address has to be read back
    // before the client can connect. Connecting before accepting works on one thread because the
    // listen backlog completes the handshake.
    Pair() {
        plat::Socket listener = plat::Socket::CreateTcp();
        listener.Bind(plat::SockAddrV4::Loopback(0));
        listener.Listen(4);
        plat::SockAddrV4 address;
        listener.LocalAddress(address);
        client.Create(plat::SocketType::Tcp);
        client.Connect(address);
        server = listener.Accept();
    }
};

void RawSendRecv(benchmark::State& state) {
    Pair pair;
    std::vector<char> out(kChunkBytes, 'x'), in(kChunkBytes);
    for (auto _ : state) {
        ::send(pair.client.Fd(), out.data(), out.size(), MSG_NOSIGNAL);
        std::size_t got = 0;
        // TCP keeps no message boundaries, so a chunk may arrive in parts, say 1500 and then 2596
        // bytes. Reading on until all 4096 are in leaves nothing over for the next iteration.
        while (got < kChunkBytes) {
            const ssize_t n = ::recv(pair.server.Fd(), in.data() + got, kChunkBytes - got, 0);
            // Zero means the peer closed and a negative value an error; neither advances got, so
            // the loop could not finish.
            if (n <= 0) {
                state.SkipWithError("receive failed");
                return;
            }
            got += static_cast<std::size_t>(n);
        }
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kChunkBytes));
}

void WrapperSendRecv(benchmark::State& state, bool watched) {
    Pair pair;
    plat::MessageLoop loop; // never run: only the hooks' cost is of interest
    if (watched) {
        plat::SocketNotifier::Watch(pair.server.Fd(), plat::FD_READ | plat::FD_CLOSE, [](unsigned, int) {});
        // Blocking mode is set after Watch so that Recv waits for data; a would-block result would
        // end the run as a failure.
        pair.server.SetNonBlocking(false);
    }
    std::vector<char> out(kChunkBytes, 'x'), in(kChunkBytes);
    for (auto _ : state) {
        pair.client.Send(out.data(), out.size());
        std::size_t got = 0;
        while (got < kChunkBytes) {
            const int n = pair.server.Recv(in.data() + got, kChunkBytes - got);
            if (n <= 0) {
                state.SkipWithError("receive failed");
                return;
            }
            got += static_cast<std::size_t>(n);
        }
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kChunkBytes));
}

void WrapperSendRecvUnwatched(benchmark::State& state) {
    WrapperSendRecv(state, false);
}

void WrapperSendRecvWatched(benchmark::State& state) {
    WrapperSendRecv(state, true);
}

} // namespace

BENCHMARK(RawSendRecv);
BENCHMARK(WrapperSendRecvUnwatched);
BENCHMARK(WrapperSendRecvWatched);
