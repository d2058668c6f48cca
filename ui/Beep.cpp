/*
 * Sounds the application beep, unless a hook is set to take its place.
 */
#include "ui/Beep.h"

#include <QApplication>

#include <mutex>

namespace ui {

namespace {
std::mutex g_hookLock;
std::function<void()> g_hook;
} // namespace

void Beep() {
    // Called from a copy, outside the lock, so a hook may itself call SetBeepHook.
    std::function<void()> hook;
    {
        std::lock_guard lock(g_hookLock);
        hook = g_hook;
    }
    if (hook) {
        hook();
        return;
    }
    QApplication::beep();
}

void SetBeepHook(std::function<void()> hook) {
    std::lock_guard lock(g_hookLock);
    g_hook = std::move(hook);
}

} // namespace ui
