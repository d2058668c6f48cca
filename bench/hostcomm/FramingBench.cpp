// Receiving live-size command frames through a loopback socket: the client's
// frame reader and dispatcher against a plain read of the same bytes.
#include "client/hostcomm/CommClient.h"
#include "client/hostcomm/CommandCode.h"
#include "client/hostcomm/FrameReader.h"
#include "client/hostcomm/KXCommandProtocol.h"
#include "client/hostcomm/PacketDispatch.h"
#include "platform/net/Poll.h"
#include "platform/net/Socket.h"
#include "platform/net/SocketError.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <thread>
#include <vector>

namespace {

// One round carries 64 * 102400 = 6553600 body bytes, plus whatever the packets add around them.
constexpr size_t kFrameBodyBytes = 100 * 1024;
constexpr int kFramesPerRound = 64;

// Counts what is dispatched and touches the first byte, as a handler would.
class CountingClient : public CCommClient {
public:
    CountingClient() : CCommClient(TRANSPORT_TCPIP, "") {}
    void OnReceiveCommand(CCommProtocol*, const uint8_t* cmd, uint32_t length) override {
        ++commands;
        bytes += length;
        benchmark::DoNotOptimize(cmd[0]);
    }
    // ReadFramed ends its loop on this count, so a round is finished when the last frame has been
    // dispatched, not merely received.
    uint64_t commands = 0;
    uint64_t bytes = 0;
};

// Counts what the product's socket source delivers.
class CountingSource : public CByteSource {
public:
    explicit CountingSource(plat::Socket& socket) : m_socket(socket) {}
    int Receive(uint8_t* dst, uint32_t length, int& wsaError) override {
        const int got = m_socket.Receive(dst, length, wsaError);
        // Only positive results are byte counts. Zero and errors go back to the frame reader
        // unchanged, together with wsaError.
        if (got > 0) {
            total += static_cast<uint64_t>(got);
        }
        return got;
    }
    // ReadFramed compares this before and after a step to see whether the socket delivered
    // anything.
    uint64_t total = 0;

private:
    CSocketByteSource m_socket;
};

std::vector<uint8_t> MakeStream() {
    std::vector<uint8_t> stream;
    std::vector<uint8_t> body(kFrameBodyBytes);
    for (int i = 0; i < kFramesPerRound; ++i) {
        std::fill(body.begin(), body.end(), static_cast<uint8_t>(i));
        // Must follow the fill, which overwrites the command byte with the frame number on each
        // pass.
        body[0] = CMD_VIDEOFRAME;
        const auto packet = CKXCommandProtocol::FromBody(PACKET_COMMAND, body.data(),
                                                         static_cast<uint32_t>(body.size()), nullptr, false);
        stream.insert(stream.end(), packet->GetBuffer(), packet->GetBuffer() + packet->GetSize());
    }
    return stream;
}

// A connected loopback pair set up like the transport's socket.
struct Pair {
    plat::Socket writer;
    plat::Socket reader;
};

Pair Connect() {
    plat::Socket listener = plat::Socket::CreateTcp();
    // Port 0 lets the system choose a free port, so the address has to be read back after binding
    // and before the writer connects.
    listener.Bind(plat::SockAddrV4::Loopback(0));
    listener.Listen(1);
    plat::SockAddrV4 address;
    listener.LocalAddress(address);
    Pair pair;
    pair.writer = plat::Socket::CreateTcp();
    // Connecting before accepting works on one thread because the system completes the handshake
    // for a listening socket and queues the connection until Accept takes it.
    pair.writer.Connect(address);
    pair.reader = listener.Accept();
    pair.reader.SetReceiveBufferSize(65535);
    pair.reader.SetSendBufferSize(65535);
    pair.reader.SetNonBlocking(true);
    return pair;
}

void SendAll(plat::Socket& socket, const std::vector<uint8_t>& bytes) {
    size_t sent = 0;
    while (sent < bytes.size()) {
        const int n = socket.Send(bytes.data() + sent, bytes.size() - sent);
        // A send may take only part of the data, so the loop goes on from what was accepted. A
        // zero or negative result ends it with the rest unsent.
        if (n <= 0) {
            return;
        }
        sent += static_cast<size_t>(n);
    }
}

double ReadFramed(Pair& pair, const std::vector<uint8_t>& stream) {
    CountingClient client;
    CFrameReader reader;
    CFrameReader::PacketList received;
    CountingSource source(pair.reader);
    // The stream is far larger than the socket buffers, so sending has to run beside the reading;
    // one thread doing both in turn would stall with the buffers full. The thread is created
    // before the clock starts.
    std::thread writer([&] { SendAll(pair.writer, stream); });
    const auto start = std::chrono::steady_clock::now();
    while (client.commands < kFramesPerRound) {
        uint32_t counted = 0;
        const uint64_t before = source.total;
        if (reader.ReadStep(source, received, counted) == 1) {
            break;
        }
        // One step may complete no packet or several, so the list is emptied before the next one.
        // The packet is removed only after its dispatch returns, as the handler works on its
        // bytes.
        while (!received.empty()) {
            DispatchPacket(client, nullptr, *received.front());
            received.pop_front();
        }
        // Waits only when the step brought no new bytes. After a successful read more data may be
        // ready, and polling each time would add a system call to the measured path.
        if (source.total == before) {
            plat::WaitReadable(pair.reader.Fd(), 1000);
        }
    }
    // Taken before the join, so ending the writer thread is not timed.
    const auto end = std::chrono::steady_clock::now();
    writer.join();
    return std::chrono::duration<double>(end - start).count();
}

double ReadPlain(Pair& pair, const std::vector<uint8_t>& stream) {
    std::vector<uint8_t> buffer(kFrameBodyBytes + 5);
    std::thread writer([&] { SendAll(pair.writer, stream); });
    const auto start = std::chrono::steady_clock::now();
    size_t total = 0;
    while (total < stream.size()) {
        // The second limit keeps the read within this round: with 1000 bytes left, at most 1000
        // are requested, whatever the buffer holds.
        const int got = pair.reader.Recv(buffer.data(), std::min(buffer.size(), stream.size() - total));
        if (got > 0) {
            total += static_cast<size_t>(got);
            benchmark::DoNotOptimize(buffer[0]);
        } else if (got < 0 && plat::WsaGetLastError() == plat::WSAEWOULDBLOCK) {
            plat::WaitReadable(pair.reader.Fd(), 1000);
        } else {
            break;
        }
    }
    const auto end = std::chrono::steady_clock::now();
    writer.join();
    return std::chrono::duration<double>(end - start).count();
}

// Both legs run in every iteration on the same connection, so machine load
// affects them alike; the ratio is framed throughput over plain throughput.
void BM_FramingAgainstPlainRead(benchmark::State& state) {
    const std::vector<uint8_t> stream = MakeStream();
    // One connection serves all rounds, so each leg has to consume exactly the stream it sent.
    // Leftover bytes would reach the next leg, and the frame reader would start in the middle of a
    // packet.
    Pair pair = Connect();
    double framedSeconds = 0;
    double plainSeconds = 0;
    for (auto _ : state) {
        const double framed = ReadFramed(pair, stream);
        const double plain = ReadPlain(pair, stream);
        framedSeconds += framed;
        plainSeconds += plain;
        state.SetIterationTime(framed);
    }
    const double bytes = static_cast<double>(stream.size()) * static_cast<double>(state.iterations());
    state.SetBytesProcessed(static_cast<int64_t>(bytes));
    state.counters["framed_MBps"] = bytes / framedSeconds / 1e6;
    state.counters["plain_MBps"] = bytes / plainSeconds / 1e6;
    // Both legs move the same bytes, so the sizes cancel out and the times are divided the other
    // way round: 8 ms plain against 10 ms framed gives 0.8.
    state.counters["ratio"] = plainSeconds / framedSeconds;
}
// The minimum time is counted in manual time, which is the framed leg alone; the plain leg makes
// the real run longer than that.
BENCHMARK(BM_FramingAgainstPlainRead)->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(2.0);

} // namespace
