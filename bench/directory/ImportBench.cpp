// A connection list is read at start on the user-interface thread: every list
// the container takes (up to 16 MiB of text), honest or forged, must import or
// be refused within a second. Each case prints its time as "load_s"; the
// "within_1s" counter is 1 when it holds.
#include "client/core/Monitors.h"
#include "client/core/ProgramGlobals.h"
#include "client/core/Settings.h"
#include "client/directory/ConnectionEntryMngr.h"
#include "client/directory/ConnectionListExport.h"
#include "client/directory/DirectorySettings.h"
#include "client/directory/ListFolders.h"
#include "client/directory/ZipCompressor.h"
#include "platform/file/FileSystem.h"
#include "platform/file/tests/TestSupport.h"
#include "platform/ini/IniFile.h"
#include "platform/registry/Registry.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

// Just under the container's cap on the unpacked text.
constexpr size_t kTextBytes = CZipCompressor::kMaxUnpackedBytes - 4096;

std::string HostSection(int h) {
    const std::string n = std::to_string(h);
    return "[Host" + n + "]\r\nName=Recorder " + n + "\r\nPhone=10.1." + std::to_string(h / 250) + "." +
           std::to_string(h % 250) +
           "\r\nLogin=operator\r\nPassword=secret\r\nCallMePhone=\r\nConnection=2\r\n"
           "VCompressorID=1735420525\r\nKeyFrame=10\r\nIPProtocolPort=6107\r\nQuality=3500\r\n"
           "CircHost=0\r\nLineCorrection=0\r\nDynamicIP=0\r\nReceiveAudio=1\r\nSendAudio=0\r\n"
           "StartRecord=0\r\nIsUserDefinedPort=1\r\nCallMe=0\r\nUseTcpHolePunching=0\r\n\r\n";
}

std::string ValidList(int hosts) {
    std::string text = "[General]\r\nAddList=0\r\nEnableControlButtons=1\r\nHostEntries=" + std::to_string(hosts) +
                       "\r\nGroupEntries=0\r\n\r\n";
    for (int h = 0; h < hosts; ++h) {
        text += HostSection(h);
    }
    return text;
}

// Fills up to the cap with numbered copies of a line pattern, then puts the
// count of them in front.
template <typename Line>
std::string Filled(const std::string& countKey, Line line) {
    std::string body;
    long n = 0;
    for (;;) {
        const std::string next = line(n);
        if (body.size() + next.size() + 64 > kTextBytes) {
            break;
        }
        body += next;
        ++n;
    }
    return "[General]\n" + countKey + "=" + std::to_string(n) + "\n" + body;
}

std::string ListText(int which) {
    switch (which) {
    case 0:
        return ValidList(10000);
    case 1:
        return ValidList(20000);
    case 2: // the forged count, padded to the cap
        return "[General]\nHostEntries=999999999\n[Host999999998]\nName=x\n" +
               std::string(kTextBytes - 64, ';');
    case 3: // a count that matches: every section an empty host
        return Filled("HostEntries", [](long n) { return "[Host" + std::to_string(n) + "]\n"; });
    case 4: // every section a group cell of its own group
        return Filled("GroupEntries", [](long n) {
            return "[Group" + std::to_string(n) + "_Camera0]\nIndex=1\n";
        });
    case 5: // one group, the most cells
        return Filled("GroupEntries", [](long n) {
            return "[Group" + std::to_string(n % 2) + "_Camera" + std::to_string(n % 64) + "]\nIndex=" +
                   std::to_string(n) + "\n";
        });
    default: // short lines only
        return Filled("HostEntries", [](long) { return std::string("a\n"); });
    }
}

const char* kNames[] = {"valid 10000 hosts", "valid 20000 hosts", "forged count, 16 MiB",
                        "16 MiB of empty host sections", "16 MiB of group cell sections",
                        "16 MiB of cells of two groups", "16 MiB of 2-byte lines"};

void BM_ImportConnectionList(benchmark::State& state) {
    plat::test::ScratchDir dir;
    const std::string data = dir / "data";
    const std::string program = dir / "program";
    std::filesystem::create_directories(data);
    std::filesystem::create_directories(program);
    plat::test::ScopedEnv registry("KX_REGISTRY_DIR", dir.Path());
    plat::test::ScopedEnv dataEnv("KX_DATA_DIR", data);
    plat::test::ScopedEnv programEnv("KX_PROGRAM_DIR", program);
    plat::RegistryResetForTests();
    g_strSettingsKey = "Software\\Halvent\\Remote\\";
    RegSetString(g_strSettingsKey, kSettingCLAccessCode, "");

    const int which = static_cast<int>(state.range(0));
    const std::string text = ListText(which);
    const std::string list = ListDataFolder() + "/bench.qcl";
    const plat::IniFile ini = plat::IniFile::Parse(text);
    double worst = 0;
    int hosts = 0;
    for (auto _ : state) {
        state.PauseTiming();
        if (!std::filesystem::exists(list) && !exportlist::WriteConnectionList(list, ini, "")) {
            state.SkipWithError("cannot write the list");
            break;
        }
        state.ResumeTiming();
        const auto t0 = Clock::now();
        auto directory = std::make_unique<CConnectionEntryMngr>();
        const double seconds = std::chrono::duration<double>(Clock::now() - t0).count();
        state.SetIterationTime(seconds);
        worst = std::max(worst, seconds);
        hosts = directory->GetHostCount();
        directory->EnableControlButtons = false; // keep the list for the next round
        directory->RemoveAll();
        std::filesystem::remove(list + ".refused");
    }
    state.SetLabel(kNames[which]);
    state.counters["text_MiB"] = static_cast<double>(text.size()) / (1024.0 * 1024.0);
    state.counters["hosts"] = hosts;
    state.counters["load_s"] = worst;
    state.counters["within_1s"] = worst <= 1.0 ? 1 : 0;
    plat::RegistryResetForTests();
}
// The anchor: what the host records of an honest list cost on their own (each
// entry holds 64 camera records, ~30 KB), most of it fresh memory.
void BM_HostRecordsAlone(benchmark::State& state) {
    for (auto _ : state) {
        const auto t0 = Clock::now();
        std::vector<std::unique_ptr<tagHOSTENTRY>> hosts;
        for (int64_t h = 0; h < state.range(0); ++h) {
            hosts.push_back(std::make_unique<tagHOSTENTRY>());
        }
        benchmark::DoNotOptimize(hosts.data());
        state.SetIterationTime(std::chrono::duration<double>(Clock::now() - t0).count());
    }
    state.counters["entry_KiB"] = static_cast<double>(sizeof(tagHOSTENTRY)) / 1024;
}
BENCHMARK(BM_HostRecordsAlone)->Arg(10000)->Arg(20000)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

BENCHMARK(BM_ImportConnectionList)->DenseRange(0, 6)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace
