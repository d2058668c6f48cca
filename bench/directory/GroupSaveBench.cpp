// Saving twenty groups of 64 cells (the exit save and the save after every
// edit, on the user-interface thread) against the least such a save must do:
// one atomic replace of a file of the same size. The ratio is printed as the
// "ratio" counter; the save should stay within 3x of its anchor.
#include "client/core/Monitors.h"
#include "client/core/ProgramGlobals.h"
#include "client/directory/ConnectionEntryMngr.h"
#include "platform/file/TempFile.h"
#include "platform/file/tests/TestSupport.h"
#include "platform/registry/Registry.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <string>

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kGroups = 20;
constexpr int kCells = 64;

double Seconds(Clock::duration d) {
    return std::chrono::duration<double>(d).count();
}

std::unique_ptr<CConnectionEntryMngr> Directory() {
    auto mngr = std::make_unique<CConnectionEntryMngr>(true);
    for (int g = 0; g < kGroups; ++g) {
        auto group = std::make_unique<tagGROUPENTRY>();
        group->Name = "Group " + std::to_string(g);
        group->CameraView = kCells;
        for (int c = 0; c < kCells; ++c) {
            auto cell = std::make_unique<tagCAMERAENTRY>();
            cell->Index = c;
            cell->ID = c % 16;
            cell->HostName = "Host " + std::to_string(c % 8);
            cell->CameraName = "Camera " + std::to_string(c);
            group->Cells.push_back(std::move(cell));
        }
        mngr->AppendGroupEntry(std::move(group));
    }
    return mngr;
}

void BM_GroupSaveVsAtomicWrite(benchmark::State& state) {
    plat::test::ScratchDir dir;
    plat::test::ScopedEnv env("KX_REGISTRY_DIR", dir.Path());
    plat::RegistryResetForTests();
    g_strSettingsKey = "Software\\Halvent\\Remote\\";
    const auto mngr = Directory();
    mngr->SaveGroupsToRegistry(); // the store as the save leaves it
    const std::string store = plat::test::ReadText(plat::RegistryStorePath(plat::HKEY_LOCAL_MACHINE));
    const std::string anchorPath = dir / "anchor.reg";
    double save = 0;
    double anchor = 0;
    for (auto _ : state) {
        const auto t0 = Clock::now();
        mngr->SaveGroupsToRegistry();
        const auto t1 = Clock::now();
        benchmark::DoNotOptimize(plat::AtomicWriteFile(anchorPath, std::string_view(store)));
        const auto t2 = Clock::now();
        save += Seconds(t1 - t0);
        anchor += Seconds(t2 - t1);
        state.SetIterationTime(Seconds(t1 - t0));
    }
    state.counters["store_KiB"] = static_cast<double>(store.size()) / 1024;
    state.counters["save_ms"] = save * 1000 / static_cast<double>(state.iterations());
    state.counters["anchor_ms"] = anchor * 1000 / static_cast<double>(state.iterations());
    state.counters["ratio"] = save / anchor;
    plat::RegistryResetForTests();
}
BENCHMARK(BM_GroupSaveVsAtomicWrite)->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(2.0);

} // namespace
