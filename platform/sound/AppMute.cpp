/*
 * Keeps the process's mute flag, atomic so that any thread may use it.
 */
#include "platform/sound/AppMute.h"

#include <atomic>

namespace plat {

namespace {
std::atomic<bool> g_appMuted{false};
}

void SetAppMute(bool muted) {
    g_appMuted.store(muted);
}
bool IsAppMuted() {
    return g_appMuted.load();
}

} // namespace plat
