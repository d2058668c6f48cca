#include "ui/PostTo.h"
#include "ui/tests/QtTestEnvironment.h"

#include <QObject>
#include <QThread>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {

// Counts its copies alive, so a test sees that a dropped call freed its captures.
struct Tracked {
    explicit Tracked(std::atomic<int>& alive) : alive(&alive) { ++alive; }
    Tracked(const Tracked& other) : alive(other.alive) { ++*alive; }
    ~Tracked() { --*alive; }
    std::atomic<int>* alive;
};

} // namespace

// Catches a posted call that runs on the poster's thread, runs twice or never, loses what it
// carries (a text built on a worker), or, when its target goes first, runs anyway or leaks what
// it carries. Under the thread checker the captures written on the workers and read on the
// user-interface thread also fail the run when the hand-off is not one it can see.
TEST(PostTo, CallsFromWorkersRunOnceOnTheTargetsThreadWithWhatTheyCarry) {
    ui::test::App();
    QObject target;
    const QThread* uiThread = QThread::currentThread();
    std::vector<std::string> got;
    int offThread = 0;
    std::vector<std::thread> workers;
    for (int w = 0; w < 4; ++w) {
        workers.emplace_back([&, w] {
            for (int i = 0; i < 25; ++i) {
                std::string text = "worker " + std::to_string(w) + " call " + std::to_string(i);
                ui::PostTo(&target, [&, text = std::move(text), uiThread] {
                    offThread += QThread::currentThread() != uiThread;
                    got.push_back(text);
                });
            }
        });
    }
    for (std::thread& worker : workers) {
        worker.join();
    }
    // Calls to one target run in the order posted: once this one ran, every earlier one has.
    bool last = false;
    ui::PostTo(&target, [&last] { last = true; });
    ASSERT_TRUE(ui::test::ProcessUntil([&] { return last; }));
    EXPECT_EQ(100u, got.size());
    EXPECT_EQ(0, offThread);
    for (int w = 0; w < 4; ++w) {
        const std::string lastCall = "worker " + std::to_string(w) + " call 24";
        EXPECT_EQ(1, std::count(got.begin(), got.end(), lastCall)) << lastCall;
    }

    std::atomic<int> alive{0};
    bool ran = false;
    auto doomed = std::make_unique<QObject>();
    std::thread poster([&] {
        ui::PostTo(doomed.get(), [&ran, tracked = Tracked(alive)] { ran = true; });
    });
    poster.join();
    EXPECT_EQ(1, alive.load()) << "the queued call holds its captures";
    doomed.reset();
    EXPECT_EQ(0, alive.load()) << "a call dropped with its target frees what it carries";
    last = false;
    ui::PostTo(&target, [&last] { last = true; });
    ASSERT_TRUE(ui::test::ProcessUntil([&] { return last; }));
    EXPECT_FALSE(ran);
}
