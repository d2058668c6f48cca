#include "platform/log/DiagnosticLog.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

struct Collect : plat::LogSink {
    void WriteText(std::string_view text) override { texts.emplace_back(text); }
    void WriteEntry(std::string_view message) override { texts.emplace_back("entry: " + std::string(message)); }
    std::vector<std::string> texts;
};

// Catches reports that miss the program's log while it is set, or reach it
// after the program let it go (at exit the log is destroyed).
TEST(DiagnosticLog, WritesReachTheLogOnlyWhileItIsSet) {
    Collect log;
    {
        const plat::DiagnosticLogScope scope(log);
        plat::WriteDiagnostic("first\n");
        plat::WriteDiagnosticEntry("second\n");
    }
    plat::WriteDiagnostic("after the scope\n");
    plat::WriteDiagnosticEntry("after the scope\n");
    EXPECT_EQ(log.texts, (std::vector<std::string>{"first\n", "entry: second\n"}));
}

// A log that is in the middle of a write when the program clears the slot:
// the clear waits for the write, so the log may be destroyed once it returns.
TEST(DiagnosticLog, ClearingWaitsForAWriteInProgress) {
    struct Slow : plat::LogSink {
        void WriteText(std::string_view) override {
            std::unique_lock lock(mutex);
            entered = true;
            changed.notify_all();
            changed.wait(lock, [this] { return released; });
            done = true;
        }
        void WriteEntry(std::string_view) override {}
        std::mutex mutex;
        std::condition_variable changed;
        bool entered = false;
        bool released = false;
        std::atomic<bool> done{false};
    } log;
    plat::SetDiagnosticLog(&log);
    std::thread writer([] { plat::WriteDiagnostic("slow\n"); });
    {
        std::unique_lock lock(log.mutex);
        log.changed.wait(lock, [&] { return log.entered; });
    }
    std::mutex clearMutex;
    std::condition_variable clearChanged;
    bool cleared = false;
    std::thread clearer([&] {
        plat::SetDiagnosticLog(nullptr);
        std::lock_guard lock(clearMutex);
        cleared = true;
        clearChanged.notify_all();
    });
    {
        // The clear must still be waiting while the write goes on (a clear
        // that returns now is the fault; one that waits is let go below).
        std::unique_lock lock(clearMutex);
        EXPECT_FALSE(clearChanged.wait_for(lock, std::chrono::milliseconds(300), [&] { return cleared; }));
    }
    {
        std::lock_guard lock(log.mutex);
        log.released = true;
    }
    log.changed.notify_all();
    clearer.join();
    writer.join();
    EXPECT_TRUE(log.done.load());
}

} // namespace
