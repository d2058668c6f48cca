// Registry writes and cold reads against their anchors: a plain atomic
// replace of a file of the same size, and a plain read of the same bytes.
// The product path should stay within a small factor of its anchor.
#include "platform/file/TempFile.h"
#include "platform/file/tests/TestSupport.h"
#include "platform/registry/Registry.h"

#include <benchmark/benchmark.h>

#include <string>

namespace {

constexpr int kValues = 200;

// A private registry folder for the whole run.
class BenchRegistry {
public:
    BenchRegistry() {
        plat::RegistryResetForTests();
        plat::RegKey key;
        plat::RegCreateKeyEx(plat::HKEY_CURRENT_USER, "Software\\Halvent\\Remote", key);
        for (int i = 0; i < kValues; ++i) {
            key.SetString("Setting" + std::to_string(i), "a typical setting text " + std::to_string(i));
        }
    }
    std::string StoreText() const {
        return plat::test::ReadText(plat::RegistryStorePath(plat::HKEY_CURRENT_USER));
    }
    const std::string& Dir() const { return m_dir.Path(); }

private:
    plat::test::ScratchDir m_dir;
    plat::test::ScopedEnv m_env{"KX_REGISTRY_DIR", m_dir.Path()};
};

BenchRegistry& Registry() {
    static BenchRegistry registry;
    return registry;
}

void BM_RegistrySetValue(benchmark::State& state) {
    Registry();
    plat::RegKey key;
    plat::RegCreateKeyEx(plat::HKEY_CURRENT_USER, "Software\\Halvent\\Remote", key);
    uint32_t n = 0;
    for (auto _ : state) {
        key.SetDword("Counter", ++n);
    }
}
BENCHMARK(BM_RegistrySetValue)->Unit(benchmark::kMicrosecond);

void BM_AnchorAtomicWriteSameSize(benchmark::State& state) {
    const std::string text = Registry().StoreText();
    const std::string path = Registry().Dir() + "/anchor.reg";
    for (auto _ : state) {
        benchmark::DoNotOptimize(plat::AtomicWriteFile(path, std::string_view(text)));
    }
}
BENCHMARK(BM_AnchorAtomicWriteSameSize)->Unit(benchmark::kMicrosecond);

void BM_RegistryColdRead(benchmark::State& state) {
    Registry();
    for (auto _ : state) {
        plat::RegistryResetForTests();
        plat::RegKey key;
        plat::RegOpenKeyEx(plat::HKEY_CURRENT_USER, "Software\\Halvent\\Remote", key);
        benchmark::DoNotOptimize(key.GetString("Setting100"));
    }
}
BENCHMARK(BM_RegistryColdRead)->Unit(benchmark::kMicrosecond);

void BM_AnchorReadSameBytes(benchmark::State& state) {
    Registry();
    for (auto _ : state) {
        benchmark::DoNotOptimize(Registry().StoreText());
    }
}
BENCHMARK(BM_AnchorReadSameBytes)->Unit(benchmark::kMicrosecond);

} // namespace
