#include "platform/messages/MessageThread.h"
#include "platform/sync/Event.h"

#include <gtest/gtest.h>

#include <mutex>
#include <vector>

namespace plat {
namespace {

constexpr UINT WTM_WORK = WM_USER + 0x30;

class Worker : public MessageThread {
public:
    ~Worker() override { Stop(INFINITE); }

    std::mutex lock;
    std::vector<std::string> log;
    ThreadId handledOn = 0;

protected:
    void OnStart() override { Note("start"); }
    void OnThreadMessage(UINT message, WPARAM wParam, LPARAM) override {
        handledOn = CurrentThreadId();
        Note(std::to_string(message - WM_USER) + ":" + std::to_string(wParam));
    }
    void OnStop() override { Note("stop"); }

private:
    void Note(std::string s) {
        std::lock_guard g(lock);
        log.push_back(std::move(s));
    }
};

// Catches thread messages lost before the loop runs, handled out of order or on
// the wrong thread, or messages queued before the stop being skipped.
TEST(MessageThread, HandlesMessagesInOrderThenStops) {
    Worker w;
    EXPECT_FALSE(w.PostThreadMessage(WTM_WORK)); // not started
    ASSERT_TRUE(w.Start());
    EXPECT_FALSE(w.Start());
    for (WPARAM i = 0; i < 3; ++i) {
        ASSERT_TRUE(w.PostThreadMessage(WTM_WORK, i));
    }
    ASSERT_TRUE(PostThreadMessage(w.GetThreadId(), WTM_WORK, 3));
    ASSERT_TRUE(w.Stop(10000));
    EXPECT_FALSE(w.IsRunning());
    EXPECT_EQ(w.log, (std::vector<std::string>{"start", "48:0", "48:1", "48:2", "48:3", "stop"}));
    EXPECT_EQ(w.handledOn, w.GetThreadId());
    EXPECT_FALSE(w.PostThreadMessage(WTM_WORK));
    EXPECT_FALSE(PostThreadMessage(w.GetThreadId(), WTM_WORK));
}

// Catches Stop hanging on (or killing) a thread that does not end in time: it must
// report false, and succeed once the thread ends.
TEST(MessageThread, StopWithTimeOutReportsAThreadThatDoesNotEnd) {
    Event entered(true, false);
    Event release(true, false);
    MessageThread t([&](UINT, WPARAM, LPARAM) {
        entered.Set();
        release.Wait(INFINITE);
    });
    ASSERT_TRUE(t.Start());
    ASSERT_TRUE(t.PostThreadMessage(WTM_WORK));
    entered.Wait(INFINITE);
    EXPECT_FALSE(t.Stop(30));
    EXPECT_TRUE(t.IsRunning());
    release.Set();
    EXPECT_TRUE(t.Stop(10000));
    EXPECT_EQ(t.GetThread().Wait(0), WAIT_OBJECT_0);
}

} // namespace
} // namespace plat
