// Live frames per second from a host on loopback through a session into a
// camera window's picture, against decoding the same frames alone. The
// ratio says what the session path costs on top of the decoding itself.
#include "bench/support/SessionBenchSupport.h"
#include "client/hostcomm/CommMedia.h"
#include "client/hostcomm/CommProtocol.h"
#include "client/hostcomm/KXCommRemote.h"
#include "client/hostcomm/MainWnd.h"
#include "client/hostcomm/SessionServices.h"
#include "client/hostcomm/WindowMessages.h"
#include "client/hostcomm/tests/FakeSessionServices.h"
#include "client/video/Decompress.h"
#include "client/video/VWnd.h"
#include "client/video/VWndArray.h"
#include "platform/messages/MessageLoop.h"
#include "platform/messages/MessageTarget.h"
#include "tools/testhost/HostSession.h"
#include "tools/testhost/ItemWriter.h"
#include "tools/testhost/JpegFrames.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace {

struct Size {
    int width;
    int height;
    const char* name;
};
constexpr Size kSizes[] = {{704, 480, "D1"}, {1920, 1080, "1080p"}};
constexpr int kFramesPerIteration = 20;

// Counts the pictures the session hands on to the views. With a loop it also
// wakes that loop once the count reaches `target`, so a waiter there sees the
// last picture at once rather than at its next look, without costing the
// session a wake-up per picture.
class CountingServices : public hostcomm_test::FakeSessionServices {
public:
    CountingServices() = default;
    explicit CountingServices(plat::LoopHandle loop) : m_loop(std::move(loop)) {}
    void OnCameraUpdate(int) override {
        if (++pictures == target.load() && m_loop.IsValid()) {
            m_loop.Post([] {});
        }
    }
    std::atomic<int> pictures{0};
    std::atomic<int> target{0};

private:
    plat::LoopHandle m_loop;
};

using benchsupport::BenchMainWindow;

std::vector<uint8_t> FrameFor(const Size& size) {
    // A camera picture of ordinary detail at the host's usual quality.
    return testhost::MakeJpegFrame(size.width, size.height, 90, 140, 60, 75);
}

// The host streams for the whole run, as fast as the connection takes the
// frames, from its own thread (this one is the client's user-interface thread,
// whose loop carries the socket's notices); each iteration is the time the
// next kFramesPerIteration pictures take to land. Steady streaming leaves out
// the start and drain of a burst, which are no part of the frame rate.
void BM_SessionToWindow(benchmark::State& state) {
    const Size size = kSizes[state.range(0)];
    const std::vector<uint8_t> jpeg = FrameFor(size);
    plat::MessageLoop loop;
    BenchMainWindow mainWindow;
    auto services = std::make_shared<CountingServices>(loop.Handle());
    SetSessionServices(services);
    SetVWnd(0, std::make_shared<CVWnd>(0));
    {
        testhost::TestHost host;
        testhost::HostSession hostSide(host, {.cameraCount = 1});
        auto session = std::make_shared<CKXCommRemote>(TRANSPORT_TCPIP, "");
        SessionEntryOptions options;
        options.hostName = "Bench";
        session->SetEntryOptions(options);
        session->Start("127.0.0.1", 0, "operator", "secret", 0, CKXCommRemote::kCodecMjpg, 5000, 10, 0, false,
                       host.Port());
        if (!loop.RunUntil([&] { return host.ConnectionCount() > 0; }, 5000) || !host.WaitForClient(5000) ||
            !hostSide.SendHostVersion() || !loop.RunUntil([&] { return mainWindow.ready; }, 5000)) {
            state.SkipWithError("session did not come up");
        } else {
            // The whole command packet is made once: the host's encoding is no
            // part of what is measured.
            testhost::ItemWriter items;
            items.Int(7, 0)
                .Binary(288,
                        testhost::PictureHeader(size.width, size.height, static_cast<uint32_t>(jpeg.size())))
                .Binary(334, jpeg);
            const std::vector<uint8_t> packet = testhost::MakeFrame(1, items.Command(71));
            std::atomic<bool> stop{false};
            std::thread sender([&] {
                while (!stop.load() && host.SendBytes(packet)) {
                }
            });
            const auto await = [&](int count) {
                services->target = count;
                return loop.RunUntil([&] { return services->pictures.load() >= count; }, 20000);
            };
            // Warm up: the first frame builds the decoder.
            int expected = 1;
            if (!await(expected)) {
                state.SkipWithError("no frame arrived");
            }
            for (auto _ : state) {
                expected = services->pictures.load() + kFramesPerIteration;
                if (!await(expected)) {
                    state.SkipWithError("frames stopped arriving");
                    break;
                }
            }
            if (const CCommProtocol* engine = session->GetProtocol()) {
                // How often the receive pause still held the stream back.
                state.counters["pauses/frame"] = static_cast<double>(engine->GetReceivePauseCount()) /
                                                 std::max(1, services->pictures.load());
            }
            stop = true;
            // Ending the session ends a send that waits for room.
            session.reset();
            loop.RunFor(50);
            host.CloseClient();
            sender.join();
        }
        session.reset();
    }
    SetVWnd(0, nullptr);
    SetSessionServices(nullptr);
    state.counters["frames/s"] = benchmark::Counter(
        static_cast<double>(state.iterations()) * kFramesPerIteration, benchmark::Counter::kIsRate);
}

// The same frames handed to the session's dispatcher as its engine hands them
// over: parsing, the window's picture and lock, the decode and the notice,
// without the transport and its receive pacing.
void BM_DispatchToWindow(benchmark::State& state) {
    const Size size = kSizes[state.range(0)];
    const std::vector<uint8_t> jpeg = FrameFor(size);
    auto services = std::make_shared<CountingServices>();
    SetSessionServices(services);
    SetVWnd(0, std::make_shared<CVWnd>(0));
    auto session = std::make_shared<CKXCommRemote>(TRANSPORT_TCPIP, "");
    testhost::ItemWriter info;
    info.Int(1, 1).Dword(310, CKXCommRemote::kCodecMjpg);
    const std::vector<uint8_t> setUp = info.Command(28);
    session->OnReceiveCommand(nullptr, setUp.data(), static_cast<uint32_t>(setUp.size()));
    testhost::ItemWriter frame;
    frame.Int(7, 0)
        .Binary(288, testhost::PictureHeader(size.width, size.height, jpeg.size()))
        .Binary(334, jpeg);
    const std::vector<uint8_t> body = frame.Command(71);
    session->OnReceiveCommand(nullptr, body.data(), static_cast<uint32_t>(body.size()));
    for (auto _ : state) {
        for (int i = 0; i < kFramesPerIteration; ++i) {
            session->OnReceiveCommand(nullptr, body.data(), static_cast<uint32_t>(body.size()));
        }
    }
    session.reset();
    SetVWnd(0, nullptr);
    SetSessionServices(nullptr);
    state.counters["frames/s"] = benchmark::Counter(
        static_cast<double>(state.iterations()) * kFramesPerIteration, benchmark::Counter::kIsRate);
}

void BM_DecodeAlone(benchmark::State& state) {
    const Size size = kSizes[state.range(0)];
    const std::vector<uint8_t> jpeg = FrameFor(size);
    BITMAPINFOHEADER in;
    FillBitmapInfoHeader24(in, size.width, size.height);
    in.biCompression = CKXCommRemote::kCodecMjpg;
    in.biSizeImage = static_cast<uint32_t>(jpeg.size());
    CDecompress decoder(in);
    std::vector<uint8_t> picture(static_cast<size_t>(size.width) * size.height * 3);
    for (auto _ : state) {
        for (int i = 0; i < kFramesPerIteration; ++i) {
            BITMAPINFOHEADER out;
            FillBitmapInfoHeader24(out, size.width, size.height);
            benchmark::DoNotOptimize(decoder.Decompress(&in, jpeg, &out, picture, true));
        }
    }
    state.counters["frames/s"] = benchmark::Counter(
        static_cast<double>(state.iterations()) * kFramesPerIteration, benchmark::Counter::kIsRate);
}

BENCHMARK(BM_SessionToWindow)->DenseRange(0, 1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_DispatchToWindow)->DenseRange(0, 1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_DecodeAlone)->DenseRange(0, 1)->Unit(benchmark::kMillisecond)->UseRealTime();

class RateCollector : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& run : runs) {
            const auto it = run.counters.find("frames/s");
            if (it == run.counters.end()) {
                continue;
            }
            // With repetitions the median stands for the run; without, the run itself.
            if (run.run_type == Run::RT_Iteration && medians.count(run.run_name.str()) == 0) {
                rates[run.run_name.str()] = it->second.value;
            } else if (run.run_type == Run::RT_Aggregate && run.aggregate_name == "median") {
                medians.insert(run.run_name.str());
                rates[run.run_name.str()] = it->second.value;
            }
        }
        ConsoleReporter::ReportRuns(runs);
    }
    std::map<std::string, double> rates;
    std::set<std::string> medians;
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
    for (const char* product : {"BM_SessionToWindow", "BM_DispatchToWindow"}) {
        for (int i = 0; i < static_cast<int>(std::size(kSizes)); ++i) {
            const std::string suffix = "/" + std::to_string(i) + "/real_time";
            const auto p = collector.rates.find(product + suffix);
            const auto a = collector.rates.find("BM_DecodeAlone" + suffix);
            if (p == collector.rates.end() || a == collector.rates.end() || a->second <= 0) {
                continue;
            }
            std::printf(
                "%-6s %-20s %7.1f frames/s   decode alone %7.1f frames/s   ratio %.2f (target >= 0.85)\n",
                kSizes[i].name, product + 3, p->second, a->second, p->second / a->second);
        }
    }
    return 0;
}
