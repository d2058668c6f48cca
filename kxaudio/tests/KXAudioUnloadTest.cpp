// The real shared library, loaded and unloaded as host programs do.
#include "kxaudio/KXAudio.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <thread>

#include <dlfcn.h>
#include <unistd.h>

namespace {

std::atomic<bool> g_entered{false};
std::atomic<bool> g_release{false};

// A host that holds the capture thread in its callback past the unload's wait.
void StuckHost(int, int, uint32_t, uint8_t*, plat::SYSTEMTIME*) {
    g_entered = true;
    while (!g_release) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

template <class P> bool WaitFor(P done, std::chrono::seconds limit) {
    const auto end = std::chrono::steady_clock::now() + limit;
    while (!done()) {
        if (std::chrono::steady_clock::now() > end) {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
}

void UnloadWhileTheHostHoldsTheThread() {
    setenv("KX_SOUND_NULL", "1", 1); // the null device records silence, once a second
    void* library = dlopen(KX_AUDIO_LIBRARY, RTLD_NOW | RTLD_LOCAL);
    if (!library) {
        _exit(2);
    }
    auto setCallback = reinterpret_cast<PFNEXPSETAUDIOCALLBACK>(dlsym(library, "ExpSetAudioCallback"));
    auto open = reinterpret_cast<PFNEXPOPENCHANNEL>(dlsym(library, "ExpOpenChannel"));
    if (!setCallback || !open) {
        _exit(3);
    }
    setCallback(&StuckHost);
    open(0, 1, -1);
    if (!WaitFor([] { return g_entered.load(); }, std::chrono::seconds(10))) {
        _exit(4);
    }
    // The host lets go only after the unload's five seconds have passed.
    std::thread host([] {
        std::this_thread::sleep_for(std::chrono::milliseconds(5500));
        g_release = true;
    });
    host.detach();
    dlclose(library);
    // Whatever the capture thread still had to do ran before the library went.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    _exit(g_release ? 0 : 5);
}

} // namespace

// Catches a capture thread left running at unload returning into unmapped code once the host
// lets it go (a crash of the host program long after the unload).
TEST(KXAudioUnload, UnloadWaitsForAThreadInTheHostsCallback) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(UnloadWhileTheHostHoldsTheThread(), ::testing::ExitedWithCode(0), "");
}
