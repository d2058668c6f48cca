#include "ui/StopSignals.h"

#include <QTest>

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <thread>

namespace {

// Catches a stop signal that ends the program where it stands (settings and
// recordings not stored) instead of asking the user-interface thread to close.
TEST(StopSignals, EachSignalAsksTheUserInterfaceThreadToClose) {
    for (const int signal : {SIGTERM, SIGINT}) {
        const auto uiThread = std::this_thread::get_id();
        int stops = 0;
        bool onUiThread = false;
        {
            const ui::StopSignals guard([&] {
                ++stops;
                onUiThread = std::this_thread::get_id() == uiThread;
            });
            std::raise(signal);
            EXPECT_TRUE(QTest::qWaitFor([&] { return stops == 1; }, 5000)) << signal;
            EXPECT_TRUE(onUiThread);
        }
        struct sigaction now {};
        sigaction(signal, nullptr, &now);
        EXPECT_EQ(now.sa_handler, SIG_DFL) << "the default comes back with the guard";
    }
}

// Catches a program that can no longer be stopped when its close hangs.
TEST(StopSignalsDeathTest, ASecondSignalEndsTheProgramAtOnce) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            const ui::StopSignals guard([] {});
            std::raise(SIGTERM);
            std::raise(SIGTERM);
            std::_Exit(0);
        },
        testing::KilledBySignal(SIGTERM), "");
}

} // namespace
