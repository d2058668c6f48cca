// Scanning a store of 10,000 recording files in 100 folders, from the indexes
// and by rebuilding, against a plain directory walk that reads the same bytes;
// and FindBlock in a file of 100,000 blocks against the plain reads it needs.
// ScanVsWalk runs the index scan and its plain walk in turns (A B B A ...), so
// a loaded machine slows both alike; its ratio is of the two medians.
#include "client/recording/RecFile.h"
#include "client/recording/RecFileBuilder.h"
#include "client/recording/RecManager.h"
#include "client/recording/tests/RecTestFixture.h"
#include "platform/file/FileSystem.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <random>

#include <fcntl.h>
#include <unistd.h>

namespace {

constexpr int kFolders = 100;
constexpr int kFilesPerFolder = 100;
constexpr int kBigBlocks = 100000;

plat::SYSTEMTIME Time(int day, int minute, int second) {
    plat::SYSTEMTIME t{2024, 3, 0, static_cast<uint16_t>(day), 0, 0, 0, 0};
    uint64_t ft = 0;
    plat::SystemTimeToFileTime(t, ft);
    ft += (static_cast<uint64_t>(minute) * 60 + static_cast<uint64_t>(second)) * 10000000ULL;
    plat::FileTimeToSystemTime(ft, t);
    return t;
}

std::vector<uint8_t> MakeFile(int blocks, int day, int minute) {
    CRecFileBuilder b(640);
    b.Header().cameraCount = 1;
    for (int i = 0; i < blocks; ++i) {
        tagRECTABLEENTRY540 e;
        e.time = Time(day, minute + i / 60, i % 60);
        b.AddBlock(e);
    }
    return b.Finish();
}

struct Drives : IRecDrives {
    std::string root;
    std::string Root(char l) const override { return l == 'C' ? root : std::string(); }
    RecDriveType Type(char l) const override { return l == 'C' ? RecDriveType::Fixed : RecDriveType::None; }
    bool SpaceMB(char, uint64_t& t, uint64_t& f) const override {
        t = f = 0;
        return false;
    }
};

struct Store {
    Store() {
        // Settings writes of the scan go to a throw-away registry.
        setenv("KX_REGISTRY_DIR", dir.Sub("registry").c_str(), 1);
        drives.root = dir.path;
        const std::string root = dir.Sub("DEZOVODE");
        for (int f = 0; f < kFolders; ++f) {
            char name[32];
            std::snprintf(name, sizeof name, "/202403%02d%02d0000", 1 + f / 24, f % 24);
            const std::string folder = root + name;
            plat::CreateDirectories(folder);
            for (int i = 0; i < kFilesPerFolder; ++i) {
                char file[32];
                std::snprintf(file, sizeof file, "/%08d.kxr", i + 1);
                rectest::WriteBytes(folder + file, MakeFile(3, 1 + f / 24, (f % 24) * 60 + i / 2));
            }
        }
        bigFile = dir.Sub("big.kxr");
        rectest::WriteBytes(bigFile, MakeFile(kBigBlocks, 2, 0));
    }
    rectest::TempDir dir;
    std::string bigFile;
    Drives drives;
};

Store& TheStore() {
    static Store store;
    return store;
}

size_t ReadPrefix(const std::string& path, std::vector<uint8_t>& buf) {
    const int fd = open(path.c_str(), O_RDONLY);
    if (fd < 0) {
        return 0;
    }
    const ssize_t n = read(fd, buf.data(), buf.size());
    close(fd);
    return n > 0 ? static_cast<size_t>(n) : 0;
}

void Scan(benchmark::State& state, int mode) {
    Store& s = TheStore();
    CRecManager m;
    m.SetServices({nullptr, &s.drives, nullptr, nullptr, {}, false});
    m.OnScan(0); // every folder gets a complete index
    for (auto _ : state) {
        m.OnScan(mode);
        benchmark::DoNotOptimize(m.GetRecordingsNoLock().size());
    }
    state.counters["recordings"] = static_cast<double>(m.GetRecordingsNoLock().size());
}

// Anchor: list the same tree and read what the scan reads, without any rules.
void PlainWalk(benchmark::State& state, bool wholeHeaders) {
    Store& s = TheStore();
    std::vector<uint8_t> buf(wholeHeaders ? 6452 + 264 : 1 << 20);
    for (auto _ : state) {
        size_t bytes = 0;
        const std::string root = s.dir.Sub("DEZOVODE");
        for (const std::string& dir : plat::ListDirectories(root)) {
            const std::string folder = root + "/" + dir;
            if (wholeHeaders) {
                for (const std::string& f : plat::ListFiles(folder, "*.kxr")) {
                    bytes += ReadPrefix(folder + "/" + f, buf);
                }
            } else {
                bytes += ReadPrefix(folder + "/idx", buf);
            }
        }
        benchmark::DoNotOptimize(bytes);
    }
}

double Median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    const size_t n = v.size();
    return n == 0 ? 0 : (n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2);
}

size_t WalkIndexes(const std::string& root, std::vector<uint8_t>& buf) {
    size_t bytes = 0;
    for (const std::string& dir : plat::ListDirectories(root)) {
        bytes += ReadPrefix(root + "/" + dir + "/idx", buf);
    }
    return bytes;
}

// One iteration = one scan from the indexes and one plain walk, in alternating
// order. Each side's time is the median over the iterations; "ratio" is scan
// over walk (the target is about typical cost on this machine, so medians,
// not minimums). The minimums are shown too: on a loaded machine they are the
// closest to the uncontended cost.
void BM_ScanVsWalk(benchmark::State& state) {
    using Clock = std::chrono::steady_clock;
    Store& s = TheStore();
    CRecManager m;
    m.SetServices({nullptr, &s.drives, nullptr, nullptr, {}, false});
    m.OnScan(0);
    const std::string root = s.dir.Sub("DEZOVODE");
    std::vector<uint8_t> buf(1 << 20);
    std::vector<double> scan;
    std::vector<double> walk;
    const auto timeScan = [&] {
        const auto t0 = Clock::now();
        m.OnScan(2);
        benchmark::DoNotOptimize(m.GetRecordingsNoLock().size());
        scan.push_back(std::chrono::duration<double>(Clock::now() - t0).count());
    };
    const auto timeWalk = [&] {
        const auto t0 = Clock::now();
        benchmark::DoNotOptimize(WalkIndexes(root, buf));
        walk.push_back(std::chrono::duration<double>(Clock::now() - t0).count());
    };
    for (auto _ : state) {
        if (scan.size() % 2 == 0) {
            timeScan();
            timeWalk();
        } else {
            timeWalk();
            timeScan();
        }
        state.SetIterationTime(scan.back());
    }
    const double scanMedian = Median(scan);
    const double walkMedian = Median(walk);
    state.counters["scan_ms"] = scanMedian * 1e3;
    state.counters["walk_ms"] = walkMedian * 1e3;
    state.counters["ratio"] = scanMedian / walkMedian;
    state.counters["ratio_min"] = *std::min_element(scan.begin(), scan.end()) /
                                  *std::min_element(walk.begin(), walk.end());
}

void BM_ScanFromIndex(benchmark::State& state) {
    Scan(state, 2);
}
void BM_PlainWalkReadIndexes(benchmark::State& state) {
    PlainWalk(state, false);
}
void BM_ScanRebuild(benchmark::State& state) {
    Scan(state, 0);
}
void BM_PlainWalkReadHeaders(benchmark::State& state) {
    PlainWalk(state, true);
}

void BM_FindBlock(benchmark::State& state) {
    Store& s = TheStore();
    CRecFile f(s.bigFile);
    std::mt19937 rng(7);
    std::uniform_int_distribution<int> minute(0, kBigBlocks / 60 - 1);
    for (auto _ : state) {
        const int m = minute(rng);
        benchmark::DoNotOptimize(f.FindBlock(Time(2, m, 30)));
    }
}

// Anchor: open the file and read the 18 table entries a binary search touches.
void BM_PlainEntryReads(benchmark::State& state) {
    Store& s = TheStore();
    std::mt19937 rng(7);
    std::uniform_int_distribution<int> block(0, kBigBlocks - 1);
    uint8_t entry[1296];
    for (auto _ : state) {
        const int fd = open(s.bigFile.c_str(), O_RDONLY);
        const off_t length = lseek(fd, 0, SEEK_END);
        for (int i = 0; i < 18; ++i) {
            benchmark::DoNotOptimize(
                pread(fd, entry, sizeof entry, length - static_cast<off_t>(kBigBlocks - block(rng)) * 1296));
        }
        close(fd);
    }
}

} // namespace

BENCHMARK(BM_ScanVsWalk)->UseManualTime()->Iterations(201)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ScanFromIndex)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PlainWalkReadIndexes)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ScanRebuild)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PlainWalkReadHeaders)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FindBlock)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PlainEntryReads)->Unit(benchmark::kMicrosecond);

namespace {

// Keeps each benchmark's real time per iteration (the median when repeated).
class TimeCollector : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& run : runs) {
            const std::string name = run.run_name.function_name;
            const bool median = run.run_type == Run::RT_Aggregate && run.aggregate_name == "median";
            if (median || (run.run_type == Run::RT_Iteration && !medians[name])) {
                for (const auto& [counter, value] : run.counters) {
                    counters[name + "." + counter] = value;
                }
            }
            if (run.run_type == Run::RT_Aggregate && run.aggregate_name == "median") {
                times[name] = run.GetAdjustedRealTime();
                medians[name] = true;
            } else if (run.run_type == Run::RT_Iteration && !medians[name]) {
                times[name] = run.GetAdjustedRealTime();
            }
        }
        ConsoleReporter::ReportRuns(runs);
    }
    std::map<std::string, double> times;
    std::map<std::string, bool> medians;
    std::map<std::string, double> counters;
};

void PrintRatio(const TimeCollector& c, const char* product, const char* anchor) {
    const auto p = c.times.find(product);
    const auto a = c.times.find(anchor);
    if (p != c.times.end() && a != c.times.end() && a->second > 0) {
        std::printf("%-18s / %-24s ratio %.2f\n", product + 3, anchor + 3, p->second / a->second);
    }
}

} // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
        return 1;
    }
    TimeCollector collector;
    benchmark::RunSpecifiedBenchmarks(&collector);
    benchmark::Shutdown();
    std::printf("\n");
    // The index scan against its walk is judged on the runs in turns; the
    // separate runs above are for looking at each side alone.
    const auto turns = collector.counters.find("BM_ScanVsWalk.ratio");
    if (turns != collector.counters.end()) {
        std::printf("%-18s / %-24s ratio %.2f (in turns, medians; minimums %.2f)\n", "ScanFromIndex",
                    "PlainWalkReadIndexes", turns->second, collector.counters["BM_ScanVsWalk.ratio_min"]);
    }
    PrintRatio(collector, "BM_ScanRebuild", "BM_PlainWalkReadHeaders");
    PrintRatio(collector, "BM_FindBlock", "BM_PlainEntryReads");
    return 0;
}
