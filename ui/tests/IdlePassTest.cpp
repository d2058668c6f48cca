#include "ui/CommandState.h"
#include "ui/tests/QtTestEnvironment.h"

#include <QEventLoop>
#include <QKeyEvent>
#include <QTimer>
#include <QWidget>

#include <gtest/gtest.h>

namespace {

// Runs the event loop as the program does (waiting when idle) for a while.
void RunLoopFor(int ms)
{
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

// Posts `count` batches of work, as repaints of live video come, and lets
// the loop go idle after each.
void PostBatches(int count)
{
    for (int i = 0; i < count; ++i) {
        QEventLoop loop;
        QTimer::singleShot(0, &loop, &QEventLoop::quit);
        loop.exec();
    }
}

} // namespace

// Catches an idle pass that runs after every batch of events (a third of the
// user-interface thread while video plays), one that does not come at once
// after user input or a command, and one that never catches up when the
// period has passed with nothing else to wake the loop.
TEST(IdlePass, RunsAfterInputOrACommandAndOtherwiseAtMostOncePerPeriod)
{
    ui::test::App();
    uint64_t now = 5'000'000;
    ui::IdleHook::SetClock([&] { return now; });
    int passes = 0;
    const int cookie = ui::IdleHook::Add([&] { ++passes; });
    QWidget target;
    target.show();
    RunLoopFor(30);

    struct Step {
        const char* what;
        std::function<void()> act;
        int expectedPasses; // passes the step adds
    };
    const std::vector<Step> steps = {
        {"a hundred batches within the period", [] { PostBatches(100); }, 0},
        {"the period passes, then a batch", [&] { now += ui::IdleHook::kPeriodMs; PostBatches(1); }, 1},
        {"more batches in the new period", [] { PostBatches(50); }, 0},
        {"a key press",
         [&] {
             QKeyEvent press(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier, QStringLiteral("a"));
             QCoreApplication::sendEvent(&target, &press);
             PostBatches(3);
         },
         1},
        {"a mouse click",
         [&] {
             QMouseEvent click(QEvent::MouseButtonPress, QPointF(2, 2), QPointF(2, 2), Qt::LeftButton,
                               Qt::LeftButton, Qt::NoModifier);
             QCoreApplication::sendEvent(&target, &click);
             PostBatches(3);
         },
         1},
        {"a command", [] { ui::IdleHook::RequestPass(); PostBatches(3); }, 1},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        const int before = passes;
        step.act();
        EXPECT_EQ(passes - before, step.expectedPasses);
    }

    // Nothing else wakes the loop: the pass still comes once its time has come.
    const int before = passes;
    now += ui::IdleHook::kPeriodMs;
    QEventLoop loop;
    QTimer::singleShot(2000, &loop, &QEventLoop::quit);
    const int watch = ui::IdleHook::Add([&] {
        if (passes > before) {
            loop.quit();
        }
    });
    loop.exec();
    EXPECT_EQ(passes - before, 1) << "one catch-up pass";

    ui::IdleHook::Remove(watch);
    ui::IdleHook::Remove(cookie);
    ui::IdleHook::SetClock({});
}
