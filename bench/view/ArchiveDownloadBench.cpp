// A host archive of 64 MiB downloaded block by block from a host on loopback
// through a session into a file, as the archive wizard does it (each block is
// handed to the user-interface loop, written, and the next one asked for),
// against the kernel's TCP moving the same bytes in blocks of the same size
// on loopback. The ratio says what the one-block-in-flight exchange and the
// file cost.
#include "client/hostcomm/CommMedia.h"
#include "client/hostcomm/KXCommRemote.h"
#include "client/hostcomm/KXCommandProtocol.h"
#include "client/hostcomm/MainWnd.h"
#include "client/hostcomm/SessionOwners.h"
#include "client/hostcomm/WindowMessages.h"
#include "client/hostcomm/tests/FakeSessionServices.h"
#include "client/view/HostArchiveRules.h"
#include "platform/messages/MessageLoop.h"
#include "platform/messages/MessageTarget.h"
#include "tools/testhost/HostSession.h"
#include "tools/testhost/RecordingServer.h"

#include <benchmark/benchmark.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

constexpr uint32_t kArchiveBytes = 64u << 20;
constexpr uint32_t kBlockSizes[] = {16u << 10, 256u << 10, 1u << 20};

class BenchMainWindow : public plat::MessageTarget {
public:
    BenchMainWindow() { hostcomm::SetMainWndTarget(GetTargetId()); }
    ~BenchMainWindow() override { hostcomm::SetMainWndTarget(plat::kNoTarget); }
    plat::LRESULT OnMessage(plat::UINT message, plat::WPARAM wParam, plat::LPARAM) override {
        if (message == WTM_STATUSTEXT) {
            delete[] reinterpret_cast<char*>(wParam);
        }
        ready = ready || message == WTM_CONNECT;
        return 0;
    }
    bool ready = false;
};

// The wizard's side: blocks are copied and posted to the loop, which writes
// them and asks for the next one.
class DownloadOwners : public ISessionOwners, public IHostRecWizard {
public:
    DownloadOwners(plat::LoopHandle loop, std::string path) : m_loop(std::move(loop)), m_path(std::move(path)) {}

    void OnAlarm(int, int) override {}
    void SetViewHostSettings(const HostSettingsCopy&) override {}
    void SetViewAccessSettings(const AccessSettingsCopy&) override {}
    void SetViewOutput(int, uint8_t, const std::string&, uint8_t) override {}
    void QueuePTZCommand(int32_t, int32_t, const std::string&) override {}
    void OnAudioReceived(std::vector<uint8_t>, uint32_t) override {}
    bool WithRemotePlayback(const std::function<void(IRemotePlaybackDlg&)>&) override { return false; }
    bool WithArchiveWizard(const std::function<void(IHostRecWizard&)>& use) override {
        std::lock_guard lock(m_lock);
        use(*this);
        return true;
    }

    void SetGenerateProgress(int) override {}
    void SetGenerateStatus(const std::string&) override {}
    void SetArchiveSize(uint32_t) override {}
    void OnArchiveError(int) override {}
    void OnArchiveReady(uint32_t) override {}
    void OnArchiveData(uint64_t clientId, uint32_t offset, std::span<const uint8_t> block) override {
        m_loop.Post([this, clientId, offset, copy = std::vector<uint8_t>(block.begin(), block.end())] {
            const auto result = transfer.Accept(clientId, offset, copy);
            if (result.outcome == hostarc::CArchiveTransfer::Outcome::Next && session) {
                session->SendGetArcBlock(static_cast<uint32_t>(result.nextOffset));
            } else if (result.outcome != hostarc::CArchiveTransfer::Outcome::Ignored) {
                done = true;
            }
        });
    }

    void Start(const std::shared_ptr<CKXCommRemote>& s) {
        session = s;
        done = false;
        transfer.Begin(s->GetClientId(), m_path, kArchiveBytes);
        s->SendGetArcBlock(0);
    }

    hostarc::CArchiveTransfer transfer;
    std::shared_ptr<CKXCommRemote> session;
    std::atomic<bool> done{false};

private:
    std::mutex m_lock;
    plat::LoopHandle m_loop;
    std::string m_path;
};

std::string TempPath(const char* name) {
    return std::string("/tmp/kx-arcbench-") + std::to_string(::getpid()) + "-" + name;
}

void BM_ArchiveDownload(benchmark::State& state) {
    const uint32_t blockSize = kBlockSizes[state.range(0)];
    if (blockSize + 64 > MAX_PACKET_LENGTH) {
        // A command frame holds at most 500000 bytes: such blocks cannot travel.
        state.SkipWithError("block above the frame limit");
        return;
    }
    plat::MessageLoop loop;
    BenchMainWindow mainWindow;
    SetSessionServices(std::make_shared<hostcomm_test::FakeSessionServices>());
    const std::string path = TempPath("download.kxa");
    auto owners = std::make_shared<DownloadOwners>(loop.Handle(), path);
    SetSessionOwners(owners);
    {
        testhost::TestHost host;
        testhost::HostSession hostSide(host, {.cameraCount = 1});
        testhost::RecordingServer::Options options;
        options.archiveSize = kArchiveBytes;
        options.blockSize = blockSize;
        options.cameras = 0;
        options.recordedCameras = 0;
        testhost::RecordingServer recordings(host, options);
        auto session = std::make_shared<CKXCommRemote>(TRANSPORT_TCPIP, "");
        SessionEntryOptions entry;
        entry.hostName = "Bench";
        session->SetEntryOptions(entry);
        session->Start("127.0.0.1", 0, "operator", "secret", 0, CKXCommRemote::kCodecMjpg, 5000, 10, 0, false,
                       host.Port());
        if (!loop.RunUntil([&] { return host.ConnectionCount() > 0; }, 5000) || !host.WaitForClient(5000) ||
            !hostSide.SendHostVersion() || !loop.RunUntil([&] { return mainWindow.ready; }, 5000)) {
            state.SkipWithError("session did not come up");
        } else {
            for (auto _ : state) {
                owners->Start(session);
                if (!loop.RunUntil([&] { return owners->done.load(); }, 120000) ||
                    owners->transfer.GetReceived() != kArchiveBytes) {
                    state.SkipWithError("the archive did not arrive whole");
                    break;
                }
            }
        }
        owners->session.reset();
        session.reset();
        loop.RunFor(50);
        host.CloseClient();
    }
    SetSessionOwners(nullptr);
    SetSessionServices(nullptr);
    ::unlink(path.c_str());
    state.counters["MiB/s"] =
        benchmark::Counter(static_cast<double>(state.iterations()) * (kArchiveBytes >> 20), benchmark::Counter::kIsRate);
}

// The same bytes in the same blocks through a loopback TCP connection, read
// as they come.
void BM_KernelTcp(benchmark::State& state) {
    const uint32_t blockSize = kBlockSizes[state.range(0)];
    const int listener = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    ::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address);
    ::listen(listener, 1);
    ::getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length);
    const int sender = ::socket(AF_INET, SOCK_STREAM, 0);
    ::connect(sender, reinterpret_cast<sockaddr*>(&address), sizeof address);
    const int receiver = ::accept(listener, nullptr, nullptr);
    std::vector<uint8_t> block(blockSize, 0x5A);
    std::vector<uint8_t> in(blockSize);
    for (auto _ : state) {
        std::thread writer([&] {
            for (uint32_t sent = 0; sent < kArchiveBytes;) {
                const ssize_t n = ::send(sender, block.data(), std::min(blockSize, kArchiveBytes - sent), 0);
                if (n <= 0) {
                    return;
                }
                sent += static_cast<uint32_t>(n);
            }
        });
        uint64_t got = 0;
        while (got < kArchiveBytes) {
            const ssize_t n = ::recv(receiver, in.data(), in.size(), 0);
            if (n <= 0) {
                break;
            }
            got += static_cast<uint64_t>(n);
        }
        writer.join();
    }
    ::close(sender);
    ::close(receiver);
    ::close(listener);
    state.counters["MiB/s"] =
        benchmark::Counter(static_cast<double>(state.iterations()) * (kArchiveBytes >> 20), benchmark::Counter::kIsRate);
}

BENCHMARK(BM_ArchiveDownload)->DenseRange(0, 2)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_KernelTcp)->DenseRange(0, 2)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

class RateCollector : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& run : runs) {
            const auto it = run.counters.find("MiB/s");
            if (it != run.counters.end() && run.run_type == Run::RT_Iteration) {
                rates[run.run_name.str()] = it->second.value;
            }
        }
        ConsoleReporter::ReportRuns(runs);
    }
    std::map<std::string, double> rates;
};

} // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
        return 1;
    }
    RateCollector collector;
    benchmark::RunSpecifiedBenchmarks(&collector);
    benchmark::Shutdown();
    std::printf("\n");
    for (int i = 0; i < 3; ++i) {
        const std::string suffix = "/" + std::to_string(i) + "/iterations:3/real_time";
        const auto p = collector.rates.find("BM_ArchiveDownload" + suffix);
        const auto k = collector.rates.find("BM_KernelTcp" + suffix);
        if (p == collector.rates.end() || k == collector.rates.end() || k->second <= 0) {
            continue;
        }
        std::printf("%4u KiB blocks: download %8.1f MiB/s   kernel TCP %8.1f MiB/s   ratio %.2f%s\n",
                    kBlockSizes[i] >> 10, p->second, k->second, p->second / k->second,
                    i == 1 ? " (target >= 0.5)" : "");
    }
    return 0;
}
