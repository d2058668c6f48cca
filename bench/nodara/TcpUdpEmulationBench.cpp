// 50 MB from one network namespace to another over a veth pair (MTU 1500, segmentation and
// receive offloads off): the TCP-over-UDP emulation against kernel TCP on the same path, without
// loss and with 2 % loss each way (netem where the kernel has it, else an nftables random drop
// on input).
#include "nodara/net/Uninetwork.h"
#include "nodara/tcpudp/TCPUDPEmulation.h"
#include "nodara/tests/NetLab.h"

#include <benchmark/benchmark.h>

#include <arpa/inet.h>
#include <chrono>
#include <cstdio>
#include <fcntl.h>
#include <map>
#include <netinet/in.h>
#include <poll.h>
#include <sched.h>
#include <string>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <vector>

using namespace nodaralib;

namespace {

// 52,428,800 bytes. The receiving side must count exactly this many for a transfer to be valid.
constexpr size_t kBytes = 50u * 1024 * 1024;
using Clock = std::chrono::steady_clock;

// Builds the set-up script for NetLab. The namespace names and the two addresses are repeated as
// literals in InNamespaceB, KernelTcp, Emulation and Transfer, so a change here has to be made
// there as well.
std::string Lab(bool loss) {
    // Segmentation and receive offloads off on both ends: kernel TCP then moves MTU-sized
    // segments as the emulation does, and the ratio compares like with like.
    std::string setup = "ns a b\nlink a va 10.1.0.1/24 b vb 10.1.0.2/24\n"
                        "on a ethtool -K va tso off gso off gro off >/dev/null 2>&1 || echo 'offloads stay on' >&2\n"
                        "on b ethtool -K vb tso off gso off gro off >/dev/null 2>&1 || echo 'offloads stay on' >&2\n";
    // The first tc command doubles as the probe for netem: if it fails, the nftables branch runs
    // instead. There "a:va" splits into namespace a and interface va, and "mod 50 0" drops one
    // packet in 50, which is 2 %. Either way both ends get the rule, so data and acknowledgements
    // are both subject to loss.
    if (loss) {
        setup += "if tc qdisc add dev va root netem loss 2% 2>/dev/null; then\n"
                 "  ip netns exec b tc qdisc add dev vb root netem loss 2%\n"
                 "else\n"
                 "  for side in a:va b:vb; do\n"
                 "    on ${side%:*} nft add table inet loss\n"
                 "    on ${side%:*} nft add chain inet loss in \"{ type filter hook input priority 0; }\"\n"
                 "    on ${side%:*} nft add rule inet loss in iifname ${side#*:} numgen random mod 50 0 drop\n"
                 "  done\n"
                 "fi\n";
    }
    return setup;
}

sockaddr_in Address(const char* ip, uint16_t port) {
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(port);
    inet_pton(AF_INET, ip, &a.sin_addr);
    return a;
}

// Runs fn on a thread that lives in namespace b.
std::thread InNamespaceB(std::function<void()> fn) {
    // setns moves only the calling thread, so the rest of the process stays where it was. A socket
    // belongs to the namespace in which it was created, so fn must create its own sockets rather
    // than capture ones made outside.
    return std::thread([fn = std::move(fn)] {
        const int fd = ::open("/run/netns/b", O_RDONLY | O_CLOEXEC);
        ::setns(fd, CLONE_NEWNET);
        ::close(fd);
        fn();
    });
}

// Sends kBytes of filler, allowing for send taking less than it was offered. An error just ends
// the loop, since the receiver's count decides whether the transfer succeeded. MSG_NOSIGNAL turns
// a closed peer into an error return instead of a SIGPIPE that would end the process.
void WriteAll(int fd) {
    std::vector<uint8_t> chunk(65536, 0x5A);
    size_t sent = 0;
    while (sent < kBytes) {
        const ssize_t n = ::send(fd, chunk.data(), std::min(chunk.size(), kBytes - sent), MSG_NOSIGNAL);
        if (n <= 0) {
            return;
        }
        sent += static_cast<size_t>(n);
    }
}

// Returns the number of bytes read, which is short of kBytes if the peer closes, an error occurs
// or the data stalls. It stops as soon as the full count is in, without waiting for end of stream,
// so the closing exchange stays out of the time.
size_t ReadAll(int fd) {
    std::vector<uint8_t> chunk(65536);
    size_t got = 0;
    for (;;) {
        pollfd p{fd, POLLIN, 0};
        // The 30 seconds limit each wait for data, not the whole transfer, so a slow but moving
        // stream is not cut off.
        if (::poll(&p, 1, 30000) <= 0) {
            return got;
        }
        const ssize_t n = ::recv(fd, chunk.data(), chunk.size(), 0);
        if (n <= 0) {
            return got;
        }
        got += static_cast<size_t>(n);
        if (got >= kBytes) {
            return got;
        }
    }
}

// Seconds for the whole transfer, or a negative value when it came up short.
double KernelTcp() {
    // Thread b writes received and done, and they are read only after b.join(). The join makes the
    // values visible here and keeps the captured references valid.
    size_t received = 0;
    Clock::time_point done;
    const int listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    std::thread b = InNamespaceB([&] {
        const int l = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        const sockaddr_in at = Address("10.1.0.2", 5001);
        const int on = 1;
        ::setsockopt(l, SOL_SOCKET, SO_REUSEADDR, &on, sizeof(on));
        ::bind(l, reinterpret_cast<const sockaddr*>(&at), sizeof(at));
        ::listen(l, 1);
        const int c = ::accept(l, nullptr, nullptr);
        received = ReadAll(c);
        done = Clock::now();
        ::close(c);
        ::close(l);
    });
    ::close(listener);
    const int s = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    const sockaddr_in to = Address("10.1.0.2", 5001);
    // Thread b may not be listening yet, in which case connect is refused. Up to 200 tries with 10
    // ms between them give it about two seconds.
    for (int i = 0; i < 200 && ::connect(s, reinterpret_cast<const sockaddr*>(&to), sizeof(to)) != 0; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    // Taken once the connection attempts are over, so neither the handshake nor the retries count.
    const auto start = Clock::now();
    WriteAll(s);
    ::shutdown(s, SHUT_WR);
    b.join();
    ::close(s);
    // The end is the moment the last byte was read in b, not the return of the join, so closing
    // sockets and ending the thread are left out.
    return received == kBytes ? std::chrono::duration<double>(done - start).count() : -1;
}

// The socket lands in the namespace of the calling thread, so each end has to call this from its
// own side.
SOCKET BoundUdp(const char* ip, uint16_t port) {
    const SOCKET s = Uninetwork::createUDPSocket();
    const sockaddr_in at = Address(ip, port);
    Uninetwork::bindSocket(s, at);
    return s;
}

// Polls while the state is from 0 to 199; 200 means ready, and a negative state ends the wait at
// once. 1000 looks at 5 ms intervals give up after about five seconds.
bool WaitReady(const std::shared_ptr<TCPUDPEmulation>& e) {
    for (int i = 0; i < 1000 && e->GetState() >= 0 && e->GetState() < 200; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return e->GetState() == 200;
}

// Both ends run in this process and share one core, which is declared first so that it outlives
// the two emulation pointers. As in KernelTcp, the receiver works on thread b and the result is -1
// when bytes are missing.
double Emulation() {
    TCPUDPEmulation::TCPUDPEmulationsCore core;
    size_t received = 0;
    Clock::time_point done;
    std::shared_ptr<TCPUDPEmulation> remote;
    std::thread b = InNamespaceB([&] {
        // Created inside the thread so that BoundUdp, evaluated as an argument, opens its socket
        // in namespace b.
        remote = TCPUDPEmulation::Create(&core, BoundUdp("10.1.0.2", 6001), IPEndPoint("10.1.0.1", 6001), 2, false,
                                         nullptr);
        if (WaitReady(remote)) {
            received = ReadAll(remote->GetApplicationSocket());
        }
        done = Clock::now();
    });
    auto local = TCPUDPEmulation::Create(&core, BoundUdp("10.1.0.1", 6001), IPEndPoint("10.1.0.2", 6001), 1, false,
                                         nullptr);
    // The clock starts before the wait for readiness, so whatever is left of the session's set-up
    // is part of the measured time.
    const auto start = Clock::now();
    if (WaitReady(local)) {
        WriteAll(local->GetApplicationSocket());
        ::shutdown(local->GetApplicationSocket(), SHUT_WR);
    }
    // The join has to come before the disposal below: until then b may still be assigning remote
    // or reading from its application socket.
    b.join();
    for (const auto& e : {local, remote}) {
        // The socket is fetched while the emulation is still intact, and closed only after
        // Dispose.
        const SOCKET app = e->GetApplicationSocket();
        e->Dispose();
        Uninetwork::SocketClose(app);
    }
    return received == kBytes ? std::chrono::duration<double>(done - start).count() : -1;
}

// Transfer fills this and main reads it after the run, to work out ratios that no single benchmark
// can give.
std::map<std::string, double>& Results() {
    static std::map<std::string, double> results;
    return results;
}

// Each iteration runs one transfer in a lab of its own, and the seconds come back as text. A
// failed lab or a short transfer both end up as -1, which skips the benchmark and leaves no entry
// in Results().
void Transfer(benchmark::State& state, bool emulation, bool loss) {
    for (auto _ : state) {
        const nodaratest::NetLab::Result r = nodaratest::NetLab::Run(Lab(loss), "a", [&] {
            return std::to_string(emulation ? Emulation() : KernelTcp());
        }, 300000);
        const double seconds = r.ok ? std::stod(r.output) : -1;
        if (seconds <= 0) {
            state.SkipWithError(("transfer failed: " + r.output).c_str());
            return;
        }
        // Hands over the time measured inside the lab, as UseManualTime requires. Building the
        // namespaces would otherwise swamp the figure.
        state.SetIterationTime(seconds);
        // Decimal megabytes: a transfer of 5 s gives 52,428,800 / 5 / 1e6, about 10.5 MB/s.
        const double mbps = static_cast<double>(kBytes) / seconds / 1e6;
        state.counters["MB/s"] = mbps;
        // Makes the keys "tcp-clean", "tcp-loss", "emulation-clean" and "emulation-loss", which
        // main looks up by the same spelling.
        Results()[std::string(emulation ? "emulation" : "tcp") + (loss ? "-loss" : "-clean")] = mbps;
    }
}

void BM_KernelTcpClean(benchmark::State& s) { Transfer(s, false, false); }
void BM_EmulationClean(benchmark::State& s) { Transfer(s, true, false); }
void BM_KernelTcpLoss2(benchmark::State& s) { Transfer(s, false, true); }
void BM_EmulationLoss2(benchmark::State& s) { Transfer(s, true, true); }

// One iteration each, because a single pass already moves 50 MB and sets up a whole lab.
BENCHMARK(BM_KernelTcpClean)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_EmulationClean)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_KernelTcpLoss2)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_EmulationLoss2)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    // Without what the lab needs, the program reports a skip and still exits with 0, so an
    // unsuitable machine does not count as a failure.
    const std::string why = nodaratest::NetLab::Unavailable("ip nft");
    if (!why.empty()) {
        std::printf("skipped: %s\n", why.c_str());
        return 0;
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    auto& r = Results();
    // All four entries exist only if every benchmark ran and succeeded. With a filter or a
    // failure, operator[] would insert zeros and the ratios would mean nothing, so the summary is
    // dropped.
    if (r.size() == 4) {
        std::printf("emulation / kernel TCP: %.3f without loss, %.3f with 2%% loss\n",
                    r["emulation-clean"] / r["tcp-clean"], r["emulation-loss"] / r["tcp-loss"]);
        // Each transport against itself: 40 MB/s clean and 24 MB/s with loss would print 0.600.
        std::printf("kept at 2%% loss: emulation %.3f (target >= 0.5), kernel TCP %.3f\n",
                    r["emulation-loss"] / r["emulation-clean"], r["tcp-loss"] / r["tcp-clean"]);
    }
    return 0;
}
