#include "platform/messages/MessageLoop.h"
#include "platform/messages/MessageTarget.h"
#include "platform/messages/Timers.h"
#include "platform/messages/WaitPumping.h"
#include "platform/sync/Event.h"
#include "platform/sync/Thread.h"

#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <map>
#include <memory>
#include <thread>
#include <vector>

namespace plat {
namespace {

constexpr UINT WM_TEST = WM_USER + 1;
constexpr UINT WM_OTHER = WM_USER + 2;

struct Received {
    UINT message;
    WPARAM wParam;
    LPARAM lParam;
    ThreadId thread;
};

class Recorder : public MessageTarget {
public:
    using MessageTarget::MessageTarget;
    LRESULT OnMessage(UINT message, WPARAM wParam, LPARAM lParam) override {
        got.push_back({message, wParam, lParam, CurrentThreadId()});
        if (onMessage) {
            return onMessage(message, wParam, lParam);
        }
        return static_cast<LRESULT>(wParam) * 2;
    }
    size_t Count(UINT message) const {
        size_t n = 0;
        for (const auto& r : got) {
            n += r.message == message ? 1 : 0;
        }
        return n;
    }
    std::vector<Received> got;
    std::function<LRESULT(UINT, WPARAM, LPARAM)> onMessage;
};

// Catches lost, duplicated or reordered messages when many threads post to one
// target at once: each sender's messages must arrive complete and in its order.
TEST(MessageTarget, ManySendersKeepTheirOrder) {
    constexpr int kSenders = 8;
    constexpr int kPerSender = 2000;
    MessageLoop loop;
    Recorder target;
    const TargetId id = target.GetTargetId();
    std::vector<std::unique_ptr<Thread>> senders;
    std::atomic<int> failures{0};
    for (int s = 0; s < kSenders; ++s) {
        senders.push_back(std::make_unique<Thread>());
        senders.back()->Start([id, s, &failures] {
            for (int i = 0; i < kPerSender; ++i) {
                if (!PostMessage(id, WM_TEST, static_cast<WPARAM>(s), i)) {
                    ++failures;
                }
            }
        });
    }
    ASSERT_TRUE(loop.RunUntil([&] { return target.got.size() == size_t{kSenders * kPerSender}; }, 60000));
    for (auto& t : senders) {
        ASSERT_TRUE(t->Join(10000));
    }
    EXPECT_EQ(failures.load(), 0);
    std::array<LPARAM, kSenders> next{};
    for (const auto& r : target.got) {
        ASSERT_LT(r.wParam, size_t{kSenders});
        EXPECT_EQ(r.lParam, next[r.wParam]) << "sender " << r.wParam;
        next[r.wParam] = r.lParam + 1;
        EXPECT_EQ(r.thread, CurrentThreadId());
    }
    EXPECT_FALSE(IsPending(id, WM_TEST));
}

// Catches a post to a destroyed target reporting success or reaching freed memory,
// and an owned payload leaking when its target dies before delivery (ASan sees both).
TEST(MessageTarget, PostAfterDestructionFailsAndDropsQueuedMessages) {
    MessageLoop loop;
    auto target = std::make_unique<Recorder>();
    const TargetId id = target->GetTargetId();
    ASSERT_TRUE(PostMessage(id, WM_TEST, 1, 2));
    ASSERT_TRUE(PostOwned(id, WM_OTHER, std::make_unique<std::vector<int>>(1000, 7)));
    ASSERT_TRUE(SetTimer(id, 5, 10));
    target.reset();

    EXPECT_FALSE(IsTargetAlive(id));
    EXPECT_FALSE(PostMessage(id, WM_TEST));
    EXPECT_FALSE(PostMessageCoalesced(id, WM_TEST));
    EXPECT_FALSE(PostOwned(id, WM_OTHER, std::make_unique<std::vector<int>>(1000, 7)));
    EXPECT_EQ(SendMessage(id, WM_TEST, 3), 0);
    EXPECT_FALSE(SetTimer(id, 5, 10));
    EXPECT_EQ(loop.PumpPending(), 2u); // both deliveries ran and found nobody
    loop.RunFor(30);                   // the timer died with its target

    // A new target never gets the old id.
    Recorder next;
    EXPECT_NE(next.GetTargetId(), id);
}

// Catches the owned payload not reaching the receiver, or being freed before it.
TEST(MessageTarget, PostOwnedHandsTheObjectToTheReceiver) {
    MessageLoop loop;
    Recorder target;
    std::unique_ptr<std::string> received;
    target.onMessage = [&](UINT, WPARAM, LPARAM l) {
        received.reset(reinterpret_cast<std::string*>(l));
        return LRESULT{0};
    };
    ASSERT_TRUE(PostOwned(target.GetTargetId(), WM_TEST, std::make_unique<std::string>("frame"), 9));
    loop.PumpPending();
    ASSERT_TRUE(received);
    EXPECT_EQ(*received, "frame");
    EXPECT_EQ(target.got.at(0).wParam, 9u);
}

// Catches SendMessage not waiting for the handler's result, running on the
// caller's thread instead of the target's, or not running inline on its own thread.
TEST(MessageTarget, SendMessageAcrossThreadsReturnsTheResult) {
    Event ready(true, false);
    Event done(true, false);
    TargetId id = 0;
    ThreadId targetThread = 0;
    Thread owner;
    owner.Start([&] {
        MessageLoop loop;
        Recorder target;
        id = target.GetTargetId();
        targetThread = CurrentThreadId();
        ready.Set();
        loop.RunUntil([&] { return done.IsSet(); }, 60000);
        EXPECT_EQ(target.got.size(), 2u);
        for (const auto& r : target.got) {
            EXPECT_EQ(r.thread, targetThread);
        }
    });
    ready.Wait(INFINITE);
    EXPECT_EQ(SendMessage(id, WM_TEST, 21), 42);
    EXPECT_EQ(SendMessage(id, WM_TEST, 5), 10);
    done.Set();
    ASSERT_TRUE(owner.Join(10000));
    EXPECT_EQ(SendMessage(id, WM_TEST, 5), 0); // gone

    MessageLoop loop;
    Recorder local;
    EXPECT_EQ(SendMessage(local.GetTargetId(), WM_TEST, 4), 8);
    EXPECT_EQ(local.got.size(), 1u); // inline, no pump needed
}

// Catches coalesced posts queuing duplicates, or a coalesced message lost because
// a new one was posted while the first was being handled.
TEST(MessageTarget, CoalescedPostKeepsOnePending) {
    MessageLoop loop;
    Recorder target;
    const TargetId id = target.GetTargetId();
    EXPECT_FALSE(IsPending(id, WM_TEST));
    for (int i = 0; i < 5; ++i) {
        EXPECT_TRUE(PostMessageCoalesced(id, WM_TEST, static_cast<WPARAM>(i)));
    }
    EXPECT_TRUE(PostMessageCoalesced(id, WM_OTHER));
    EXPECT_TRUE(IsPending(id, WM_TEST));
    target.onMessage = [&](UINT message, WPARAM, LPARAM) {
        if (message == WM_TEST && target.Count(WM_TEST) == 1) {
            EXPECT_FALSE(IsPending(id, WM_TEST));
            EXPECT_TRUE(PostMessageCoalesced(id, WM_TEST, 99)); // during handling: queued again
        }
        return LRESULT{0};
    };
    loop.PumpPending();
    loop.PumpPending();
    ASSERT_EQ(target.Count(WM_TEST), 2u);
    EXPECT_EQ(target.got[0].wParam, 0u); // the first post's parameters are kept
    EXPECT_EQ(target.got[2].wParam, 99u);
    EXPECT_EQ(target.Count(WM_OTHER), 1u);
    EXPECT_FALSE(IsPending(id, WM_TEST));
}

// Catches timers that do not repeat, do not stop, fire a one-shot twice, keep the
// old period after being set again, or fire on the wrong thread.
TEST(Timers, PeriodicOneShotKillAndReplace) {
    MessageLoop loop;
    Recorder target;
    const TargetId id = target.GetTargetId();
    auto count = [&](WPARAM timer) {
        size_t n = 0;
        for (const auto& r : target.got) {
            n += (r.message == WM_TIMER && r.wParam == timer) ? 1 : 0;
        }
        return n;
    };
    ASSERT_TRUE(SetTimer(id, 1, 10));
    ASSERT_TRUE(SetOneShotTimer(id, 2, 10));
    EXPECT_LT(loop.NextTimerDelayMs(), 11u);
    ASSERT_TRUE(loop.RunUntil([&] { return count(1) >= 3 && count(2) >= 1; }, 10000));
    EXPECT_TRUE(KillTimer(id, 1));
    EXPECT_FALSE(KillTimer(id, 1));
    EXPECT_FALSE(KillTimer(id, 2)); // the one-shot is gone after firing
    const size_t afterKill = count(1);
    loop.RunFor(40);
    EXPECT_EQ(count(1), afterKill);
    EXPECT_EQ(count(2), 1u);
    EXPECT_EQ(loop.NextTimerDelayMs(), INFINITE);

    // Setting an id again replaces it: a long period pushes the first firing out.
    ASSERT_TRUE(SetTimer(id, 3, 10));
    ASSERT_TRUE(SetTimer(id, 3, 60000));
    loop.RunFor(40);
    EXPECT_EQ(count(3), 0u);
    for (const auto& r : target.got) {
        EXPECT_EQ(r.thread, CurrentThreadId());
    }
}

// Catches a timer that fires again after its handler killed it, or a handler's
// own re-arming being ignored.
TEST(Timers, HandlerCanKillOrReArm) {
    MessageLoop loop;
    Recorder target;
    const TargetId id = target.GetTargetId();
    int ticks = 0;
    target.onMessage = [&](UINT message, WPARAM timer, LPARAM) {
        if (message == WM_TIMER && timer == 7 && ++ticks == 2) {
            KillTimer(id, 7);
            SetOneShotTimer(id, 8, 10);
        }
        return LRESULT{0};
    };
    ASSERT_TRUE(SetTimer(id, 7, 10));
    ASSERT_TRUE(loop.RunUntil([&] { return target.Count(WM_TIMER) == 3; }, 10000));
    loop.RunFor(40);
    EXPECT_EQ(ticks, 2);
    EXPECT_EQ(target.Count(WM_TIMER), 3u);
}

// Catches a join on a loop thread that runs posted messages and timers in the
// middle of the joining operation (a reconnect timer firing inside a teardown),
// or one that stops serving what the ending worker sends and so deadlocks.
TEST(Timers, JoinOnALoopThreadServesSentMessagesOnly) {
    MessageLoop loop;
    Recorder target;
    const TargetId id = target.GetTargetId();
    SetJoinWait(&WaitPumping);
    ASSERT_TRUE(SetOneShotTimer(id, 4, 10));
    ASSERT_TRUE(PostMessage(id, WM_OTHER, 1));
    Event timerDue(true, false);
    Thread worker;
    worker.Start([&] {
        // Ends only after the timer is overdue, sending to the joining thread.
        timerDue.Wait(INFINITE);
        EXPECT_EQ(SendMessage(id, WM_TEST, 3), 6);
    });
    while (loop.NextTimerDelayMs() != 0) {
        std::this_thread::yield();
    }
    timerDue.Set();
    const bool joined = worker.Join(10000);
    SetJoinWait(nullptr);
    ASSERT_TRUE(joined);
    EXPECT_EQ(target.Count(WM_TEST), 1u);
    EXPECT_EQ(target.Count(WM_OTHER), 0u);
    EXPECT_EQ(target.Count(WM_TIMER), 0u);
    loop.PumpPending();
    EXPECT_EQ(target.Count(WM_OTHER), 1u);
    EXPECT_EQ(target.Count(WM_TIMER), 1u);
}

} // namespace
} // namespace plat
