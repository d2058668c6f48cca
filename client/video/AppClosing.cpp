/*
 * Keeps one process-wide flag in a relaxed atomic: reads never tear, but seeing true orders no
 * other memory.
 */
#include "client/video/AppClosing.h"

#include <atomic>

namespace {
std::atomic<bool> g_bApplicationClosing{false};
}

bool IsApplicationClosing() {
    return g_bApplicationClosing.load(std::memory_order_relaxed);
}

void SetApplicationClosing(bool closing) {
    g_bApplicationClosing.store(closing, std::memory_order_relaxed);
}
