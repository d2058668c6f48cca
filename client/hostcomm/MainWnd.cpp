#include "client/hostcomm/MainWnd.h"

#include "platform/messages/MessageTarget.h"

#include <atomic>

namespace hostcomm {

namespace {
std::atomic<plat::TargetId> g_mainWndTarget{plat::kNoTarget};
}

void SetMainWndTarget(plat::TargetId target) {
    g_mainWndTarget.store(target);
}

plat::TargetId GetMainWndTarget() {
    return g_mainWndTarget.load();
}

void PostToMainWnd(plat::UINT message, plat::WPARAM wParam, plat::LPARAM lParam) {
    const plat::TargetId target = g_mainWndTarget.load();
    if (target != plat::kNoTarget) {
        plat::PostMessage(target, message, wParam, lParam);
    }
}

} // namespace hostcomm
