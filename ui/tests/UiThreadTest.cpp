#include "ui/UiThread.h"
#include "ui/tests/QtTestEnvironment.h"

#include <QThread>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

// Catches a release build that lets a call from another thread through
// unnoticed, reports it on every call (flooding the log), reports it without
// the caller's stack, or runs the posted call on the wrong thread or never.
TEST(UiThread, ACallFromAnotherThreadIsReportedOnceWithItsStackAndPosted)
{
    if (ui::kStopOffUiThread) {
        GTEST_SKIP() << "debug builds stop at such a call";
    }
    ui::test::App();
    std::mutex lock;
    std::vector<std::string> reports;
    ui::SetOffThreadReporter([&](const std::string& report) {
        std::lock_guard guard(lock);
        reports.push_back(report);
    });

    std::atomic<int> ranOnUi{0};
    std::atomic<int> ranElsewhere{0};
    std::atomic<int> goneOn{0};
    const QThread* uiThread = QThread::currentThread();
    std::thread worker([&] {
        for (int i = 0; i < 3; ++i) {
            ui::AssertUiThread("Place::Checked");
            const bool here = ui::RunOnUiThread(
                [&, uiThread] { (QThread::currentThread() == uiThread ? ranOnUi : ranElsewhere)++; },
                "Place::Posted");
            if (here) {
                ++goneOn;
            }
        }
    });
    worker.join();
    EXPECT_TRUE(ui::test::ProcessUntil([&] { return ranOnUi.load() == 3; }, 3000));
    EXPECT_EQ(ranElsewhere.load(), 0);
    EXPECT_EQ(goneOn.load(), 0) << "the caller is told to return";
    {
        std::lock_guard guard(lock);
        ASSERT_EQ(reports.size(), 2u) << "once per place";
        EXPECT_NE(reports[0].find("Place::Checked called off the user-interface thread"), std::string::npos);
        EXPECT_NE(reports[1].find("Place::Posted"), std::string::npos);
        for (const std::string& report : reports) {
            EXPECT_GE(std::count(report.begin(), report.end(), '\n'), 3) << "the stack follows:\n" << report;
        }
    }
    // On the user-interface thread nothing is reported and the caller goes on.
    EXPECT_TRUE(ui::RunOnUiThread([] {}, "Place::Here"));
    ui::AssertUiThread("Place::Here");
    ui::SetOffThreadReporter({});
}
