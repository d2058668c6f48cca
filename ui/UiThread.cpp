/*
 * Detects calls made off the application's thread and reports them. Both checks ask IsUiThread
 * first and go to ReportOffThread only on a wrong thread; RunOnUiThread then also queues the call.
 * The reporter and the set of places already reported are shared by all threads, under one lock.
 */
#include "ui/UiThread.h"

#include "platform/log/DiagnosticLog.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QThread>

#include <execinfo.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <set>
#include <string>

namespace ui {

namespace {

std::mutex g_reportLock; // leaf: the places reported and the reporter
std::set<std::string> g_reported;
std::function<void(const std::string&)> g_reporter;

std::string StackText()
{
    void* frames[48];
    const int count = backtrace(frames, 48);
    std::string text;
    // backtrace_symbols returns one allocated block holding the strings too, so a single free
    // releases it. If it fails, each frame is written as "?".
    const std::unique_ptr<char*, decltype(&std::free)> names(backtrace_symbols(frames, count), &std::free);
    // Frame 0 is this function and 1 the reporter: the caller's stack follows.
    for (int i = 2; i < count; ++i) {
        text += "  ";
        text += names ? names.get()[i] : "?";
        text += '\n';
    }
    return text;
}

// Writes the fault once per place; debug builds stop.
void ReportOffThread(const char* where)
{
    const std::string place = where != nullptr ? where : "?";
    if (kStopOffUiThread) {
        std::fprintf(stderr, "%s called off the user-interface thread\n", place.c_str());
        std::abort();
    }
    std::function<void(const std::string&)> reporter;
    {
        std::lock_guard lock(g_reportLock);
        if (!g_reported.insert(place).second) {
            return;
        }
        // Copied so that it runs after the lock is released; a reporter that called
        // SetOffThreadReporter under the lock would deadlock.
        reporter = g_reporter;
    }
    const std::string report = place + " called off the user-interface thread\n" + StackText();
    if (reporter) {
        reporter(report);
    } else {
        plat::WriteDiagnostic(report);
    }
}

} // namespace

bool IsUiThread()
{
    const QCoreApplication* app = QCoreApplication::instance();
    return app == nullptr || QThread::currentThread() == app->thread();
}

void AssertUiThread(const char* where)
{
    if (!IsUiThread()) {
        ReportOffThread(where);
    }
}

bool RunOnUiThread(const std::function<void()>& call, const char* where)
{
    if (IsUiThread()) {
        return true;
    }
    ReportOffThread(where);
    if (QCoreApplication* app = QCoreApplication::instance()) {
        // Queued, so this thread does not wait: the call runs when the application's event loop
        // reaches it.
        QMetaObject::invokeMethod(app, call, Qt::QueuedConnection);
    }
    return false;
}

void SetOffThreadReporter(std::function<void(const std::string& report)> reporter)
{
    std::lock_guard lock(g_reportLock);
    g_reporter = std::move(reporter);
    // Forgetting the places lets the new reporter hear of ones already reported.
    g_reported.clear();
}

} // namespace ui
