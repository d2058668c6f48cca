/*
 * Holds the main window's message target in one process-wide atomic and posts messages to it. Each
 * post reads the target once, so the check and the post use the same value even when another
 * thread clears it in between.
 */
#include "client/hostcomm/MainWnd.h"

#include "platform/messages/MessageTarget.h"

#include <atomic>
#include <cstring>
#include <memory>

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

void PostTextToMainWnd(plat::UINT message, const std::string& text) {
    const plat::TargetId target = g_mainWndTarget.load();
    if (target == plat::kNoTarget) {
        return;
    }
    // The size includes the terminating NUL, so an empty text still posts a one-byte buffer.
    auto copy = std::make_unique<char[]>(text.size() + 1);
    std::memcpy(copy.get(), text.c_str(), text.size() + 1);
    // Owned post: a text still queued when the main window goes is freed too.
    plat::PostOwnedWParam(target, message, std::move(copy));
}

} // namespace hostcomm
