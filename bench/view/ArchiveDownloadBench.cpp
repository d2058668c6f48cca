// A host archive of 64 MiB downloaded block by block from a host on loopback
// into a file by the archive wizard itself: the session hands each block to
// the wizard under the view's lock as the view does, the wizard writes it and
// the next one is asked for, and page 3's Next starts it and page 5 ends it on
// the user-interface thread, which waits in its event loop meanwhile. Against
// the kernel's TCP moving the same bytes in blocks of the same size on
// loopback. The ratio says what the one-block-in-flight exchange and the file
// cost. A second figure asks for the same blocks one at a time over bare
// kernel TCP, so what the exchange costs the kernel alone and what the
// session, wizard and file add can be told apart.
//
// Recorded on the shared 8-core build machine (load 1 to 5), 256 KiB blocks:
// 2,344 to 2,690 MiB/s against kernel TCP's 2,920 to 4,209, ratio 0.64 to 0.88;
// 16 KiB blocks 0.13 to 0.18. Before the connection's buffers were left to the
// system, the next block was asked for before this one is written, and new
// files were no longer cut: 560 to 625 MiB/s, ratio 0.20 to 0.22.
#include "bench/view/RemoteViewBenchHost.h"
#include "bench/view/ViewBenchSupport.h"
#include "client/hostcomm/CommMedia.h"
#include "client/hostcomm/KXCommRemote.h"
#include "client/hostcomm/KXCommandProtocol.h"
#include "client/hostcomm/MainWnd.h"
#include "client/hostcomm/SessionOwners.h"
#include "client/hostcomm/WindowMessages.h"
#include "client/hostcomm/tests/FakeSessionServices.h"
#include "client/view/gui/HostRecWizard.h"
#include "platform/messages/MessageTarget.h"
#include "tools/testhost/HostSession.h"
#include "tools/testhost/RecordingServer.h"
#include "ui/LoopBridge.h"
#include "ui/StringTable.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>

#include <benchmark/benchmark.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <cstdio>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace ui {
std::string_view KXClientStringsText();
}

namespace {

constexpr uint32_t kArchiveBytes = 64u << 20;
constexpr uint32_t kBlockSizes[] = {16u << 10, 256u << 10, 1u << 20};

using benchview::BenchMainWindow;

// The user-interface thread waits in its event loop, as the program's does,
// until `done` holds; the timer only bounds each wait.
bool WaitUntil(const std::function<bool()>& done, int timeoutMs) {
    QElapsedTimer clock;
    clock.start();
    QTimer tick;
    tick.start(20);
    while (!done()) {
        if (clock.elapsed() > timeoutMs) {
            return false;
        }
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    }
    return true;
}

// The view's side of the sessions: the open wizard behind its lock, as the
// view's services hand it to the sessions.
class WizardOwners : public ISessionOwners {
public:
    void OnAlarm(int, int) override {}
    void SetViewHostSettings(const HostSettingsCopy&) override {}
    void SetViewAccessSettings(const AccessSettingsCopy&) override {}
    void SetViewOutput(int, uint8_t, const std::string&, uint8_t) override {}
    void QueuePTZCommand(int32_t, int32_t, const std::string&) override {}
    void OnAudioReceived(std::vector<uint8_t>, uint32_t) override {}
    bool WithRemotePlayback(const std::function<void(IRemotePlaybackDlg&)>&) override { return false; }
    bool WithArchiveWizard(const std::function<void(IHostRecWizard&)>& use) override {
        std::lock_guard lock(m_lock);
        if (m_wizard == nullptr) {
            return false;
        }
        use(*m_wizard);
        return true;
    }
    void SetWizard(IHostRecWizard* wizard) {
        std::lock_guard lock(m_lock);
        m_wizard = wizard;
    }

private:
    std::mutex m_lock;
    IHostRecWizard* m_wizard = nullptr;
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
    BenchMainWindow mainWindow;
    SetSessionServices(std::make_shared<hostcomm_test::FakeSessionServices>());
    const std::string path = TempPath("download.kxa");
    auto owners = std::make_shared<WizardOwners>();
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
        CHostRecWizard wizard(std::make_unique<benchview::BenchViewHost>(1, session), nullptr);
        if (!WaitUntil([&] { return host.ConnectionCount() > 0; }, 5000) || !host.WaitForClient(5000) ||
            !hostSide.SendHostVersion() || !WaitUntil([&] { return mainWindow.ready; }, 5000) ||
            !wizard.BeginSession()) {
            state.SkipWithError("session did not come up");
        } else {
            wizard.m_archivePath = path;
            wizard.m_fileChosen = true;
            wizard.Create();
            owners->SetWizard(&wizard);
            // What the host's 49 tells the wizard, then page 3's Next.
            const auto download = [&] {
                wizard.SetArchiveSize(kArchiveBytes);
                wizard.SetActivePage(2);
                wizard.PressButton(ui::PSBTN_NEXT);
                return WaitUntil([&] { return wizard.GetActiveIndex() == 4; }, 120000) &&
                       wizard.Transfer().GetReceived() == kArchiveBytes;
            };
            // One download before the timed ones. Right after the session's
            // start, the first request can wait up to 40 ms: the commands sent
            // just before it are not yet acknowledged (the host delays its
            // acknowledgement), and the line holds a small packet back until
            // they are. That is the session's start, not the transfer; with an
            // operator on page 3 the line has long been quiet.
            bool whole = download();
            for (auto _ : state) {
                // Each download goes to a new file, as the wizard names one:
                // replacing the last one would add cutting 64 MiB off it.
                state.PauseTiming();
                ::unlink(path.c_str());
                state.ResumeTiming();
                whole = whole && download();
                if (!whole) {
                    state.SkipWithError("the archive did not arrive whole");
                    break;
                }
            }
            owners->SetWizard(nullptr);
            wizard.hide();
        }
        session.reset();
        WaitUntil([] { return false; }, 50);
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
    const auto [sender, receiver] = benchview::ConnectedLoopbackPair();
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
    state.counters["MiB/s"] =
        benchmark::Counter(static_cast<double>(state.iterations()) * (kArchiveBytes >> 20), benchmark::Counter::kIsRate);
}

// The same bytes over a loopback TCP connection asked for block by block, as
// the download asks for them: a 16-byte request, the block back, the next
// request once the whole block was read. No session, file or wizard: what
// one block in flight costs the kernel alone.
void BM_KernelTcpAskedBlocks(benchmark::State& state) {
    const uint32_t blockSize = kBlockSizes[state.range(0)];
    const auto [asker, server] = benchview::ConnectedLoopbackPair();
    const int one = 1;
    ::setsockopt(asker, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    ::setsockopt(server, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    const auto readAll = [](int fd, uint8_t* to, size_t bytes) {
        for (size_t got = 0; got < bytes;) {
            const ssize_t n = ::recv(fd, to + got, bytes - got, 0);
            if (n <= 0) {
                return false;
            }
            got += static_cast<size_t>(n);
        }
        return true;
    };
    const auto sendAll = [](int fd, const uint8_t* from, size_t bytes) {
        for (size_t sent = 0; sent < bytes;) {
            const ssize_t n = ::send(fd, from + sent, bytes - sent, MSG_NOSIGNAL);
            if (n <= 0) {
                return false;
            }
            sent += static_cast<size_t>(n);
        }
        return true;
    };
    std::vector<uint8_t> block(blockSize, 0x5A);
    std::vector<uint8_t> in(blockSize);
    for (auto _ : state) {
        std::thread host([&] {
            std::array<uint8_t, 16> request{};
            for (uint32_t sent = 0; sent < kArchiveBytes; sent += blockSize) {
                if (!readAll(server, request.data(), request.size()) ||
                    !sendAll(server, block.data(), std::min(blockSize, kArchiveBytes - sent))) {
                    return;
                }
            }
        });
        std::array<uint8_t, 16> request{};
        for (uint32_t got = 0; got < kArchiveBytes; got += blockSize) {
            if (!sendAll(asker, request.data(), request.size()) ||
                !readAll(asker, in.data(), std::min(blockSize, kArchiveBytes - got))) {
                break;
            }
        }
        host.join();
    }
    ::close(asker);
    ::close(server);
    state.counters["MiB/s"] =
        benchmark::Counter(static_cast<double>(state.iterations()) * (kArchiveBytes >> 20), benchmark::Counter::kIsRate);
}

BENCHMARK(BM_ArchiveDownload)->DenseRange(0, 2)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_KernelTcp)->DenseRange(0, 2)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_KernelTcpAskedBlocks)->DenseRange(0, 2)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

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
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    ui::LoopBridge bridge;
    ui::Strings().Load(ui::KXClientStringsText());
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
        const auto a = collector.rates.find("BM_KernelTcpAskedBlocks" + suffix);
        if (a != collector.rates.end() && a->second > 0) {
            std::printf("                block by block over kernel TCP %8.1f MiB/s   download / that %.2f\n",
                        a->second, p->second / a->second);
        }
    }
    return 0;
}
