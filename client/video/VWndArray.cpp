/*
 * Keeps one shared pointer per window index behind a mutex; a lookup returns its own reference, so
 * a window in use outlives the emptying of its slot, and an out-of-range index is ignored.
 */
#include "client/video/VWndArray.h"

#include "client/video/VWnd.h"

#include <array>
#include <mutex>

namespace {

std::mutex g_windowsLock;
std::array<std::shared_ptr<CVWnd>, CVWnd::kMaxWindows> g_windows;

} // namespace

void SetVWnd(int index, std::shared_ptr<CVWnd> window) {
    if (index < 0 || index >= CVWnd::kMaxWindows) {
        return;
    }
    std::lock_guard lock(g_windowsLock);
    g_windows[static_cast<size_t>(index)] = std::move(window);
}

std::shared_ptr<CVWnd> GetVWnd(int index) {
    if (index < 0 || index >= CVWnd::kMaxWindows) {
        return nullptr;
    }
    std::lock_guard lock(g_windowsLock);
    return g_windows[static_cast<size_t>(index)];
}
