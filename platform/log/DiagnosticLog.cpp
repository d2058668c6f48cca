/*
 * Passes each report to the log in the process-wide slot, or to standard error while the slot is
 * empty, holding the slot's mutex throughout.
 */
#include "platform/log/DiagnosticLog.h"

#include <cstdio>
#include <mutex>

namespace plat {

namespace {

std::mutex& SlotLock() {
    // Built on first use, so even a call during static initialisation finds it ready.
    static std::mutex lock;
    return lock;
}

LogSink* g_log = nullptr; // guarded by SlotLock()

} // namespace

void SetDiagnosticLog(LogSink* log) {
    std::lock_guard lock(SlotLock());
    g_log = log;
}

void WriteDiagnostic(std::string_view text) {
    std::lock_guard lock(SlotLock());
    if (g_log != nullptr) {
        g_log->WriteText(text);
        return;
    }
    // Written by length, as a string_view need not end in a zero.
    std::fwrite(text.data(), 1, text.size(), stderr);
}

void WriteDiagnosticEntry(std::string_view message) {
    std::lock_guard lock(SlotLock());
    if (g_log != nullptr) {
        g_log->WriteEntry(message);
        return;
    }
    std::fwrite(message.data(), 1, message.size(), stderr);
}

} // namespace plat
