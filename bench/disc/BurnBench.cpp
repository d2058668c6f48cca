// Writing 1 GiB of archives to a "stdio:" drive (image built on the fly and
// written by libburn) against `cp` of the same files into a folder on the
// same file system. Like for like: the drive's writer syncs its image file
// once at the end, so the cp leg syncs each file it wrote ("sync FILE...",
// fsync of those files only, not of the whole file system) and nothing else.
// Both legs run in every iteration, in alternating order, so machine load
// falls on them alike; "ratio" is the cp leg's median wall time over the
// burn's median (1.0 = as fast as cp); "ratio_min" the same of the minimums,
// the closest to the uncontended cost.
#include "controls/disc/BurnJob.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;
constexpr int kFiles = 4;
constexpr size_t kFileBytes = 256u << 20;

struct Fixture {
    std::string dir;
    std::vector<std::string> files;
    Fixture()
    {
        std::string pattern = (std::filesystem::temp_directory_path() / "kx-disc-bench-XXXXXX").string();
        dir = ::mkdtemp(pattern.data());
        std::string block(1 << 20, '\0');
        for (size_t i = 0; i < block.size(); ++i)
            block[i] = static_cast<char>(i * 2654435761u >> 13);
        for (int f = 0; f < kFiles; ++f) {
            files.push_back(dir + "/archive" + std::to_string(f) + ".kxa");
            std::ofstream out(files.back(), std::ios::binary);
            for (size_t written = 0; written < kFileBytes; written += block.size()) {
                block[0] = static_cast<char>(written >> 20);
                out.write(block.data(), static_cast<std::streamsize>(block.size()));
            }
        }
    }
    ~Fixture() { std::filesystem::remove_all(dir); }
};

struct NullSink : kxdisc::BurnSink {
    void Status(const std::string&) override {}
    bool Progress(int, const kxdisc::ProgressRecord&) override { return true; }
};

double Burn(const Fixture& fx)
{
    const std::string iso = fx.dir + "/disc.iso";
    std::filesystem::remove(iso);
    std::vector<kxdisc::FileEntry> chosen(fx.files.begin(), fx.files.end());
    kxdisc::BurnRequest request;
    request.writer = "stdio:" + iso;
    request.volumeLabel = "Video Archive";
    request.list = kxdisc::BuildBurnList({2, chosen, false, {}, fx.dir});
    NullSink sink;
    kxdisc::CancelState cancel;
    const auto start = Clock::now();
    const kxdisc::BurnEnd end = kxdisc::RunBurn(request, sink, cancel);
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    if (end.code < 0)
        std::abort();
    std::filesystem::remove(iso);
    return seconds;
}

double Copy(const Fixture& fx)
{
    const std::string target = fx.dir + "/copy";
    std::filesystem::remove_all(target);
    std::filesystem::create_directories(target);
    std::string command = "cp";
    for (const std::string& f : fx.files)
        command += " '" + f + "'";
    command += " '" + target + "/' && sync";
    for (const std::string& f : fx.files)
        command += " '" + target + "/" + std::filesystem::path(f).filename().string() + "'";
    const auto start = Clock::now();
    if (std::system(command.c_str()) != 0)
        std::abort();
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    std::filesystem::remove_all(target);
    return seconds;
}

double Median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    const size_t n = v.size();
    return n == 0 ? 0 : (n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2);
}

void BM_BurnGiB(benchmark::State& state)
{
    static Fixture fx;
    std::vector<double> burns;
    std::vector<double> copies;
    for (auto _ : state) {
        if (burns.size() % 2 == 0) {
            burns.push_back(Burn(fx));
            copies.push_back(Copy(fx));
        } else {
            copies.push_back(Copy(fx));
            burns.push_back(Burn(fx));
        }
        state.SetIterationTime(burns.back());
    }
    state.counters["burn_s"] = Median(burns);
    state.counters["cp_s"] = Median(copies);
    state.counters["ratio"] = Median(copies) / Median(burns);
    state.counters["ratio_min"] =
        *std::min_element(copies.begin(), copies.end()) / *std::min_element(burns.begin(), burns.end());
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * kFiles * static_cast<int64_t>(kFileBytes));
}

} // namespace

BENCHMARK(BM_BurnGiB)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(9);
