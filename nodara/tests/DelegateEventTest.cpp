#include "nodara/base/DelegateMember.h"
#include "nodara/base/DelegateStatic.h"
#include "nodara/base/Event.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <string>
#include <thread>
#include <vector>

using namespace nodaralib;

namespace {

// Records calls and counts its own destruction.
struct Receiver {
    std::vector<std::string> calls;
    void OnTwo(int n, std::string text) { calls.push_back(std::to_string(n) + text); }
    void OnNone() { calls.push_back("none"); }
};

struct Counted : DelegateMember<Receiver, int, std::string> {
    Counted(Receiver* r, int* destroyed, bool autoDelete)
        : DelegateMember<Receiver, int, std::string>(r, &Receiver::OnTwo, autoDelete, false),
          destroyed_(destroyed) {}
    ~Counted() override { ++*destroyed_; }
    int* destroyed_;
};

int g_staticCalls = 0;
void StaticHandler(int n) {
    g_staticCalls += n;
}

// A function object the delegate owns, counting its destruction.
struct Step {
    int* destroyed;
    int* runs;
    void Exec() { ++*runs; }
    ~Step() { ++*destroyed; }
};

} // namespace

// Catches an auto-delete delegate that survives a direct call, or one deleted by an event raise.
TEST(DelegateEventTest, AutoDeleteDependsOnWhetherAnEventHoldsIt) {
    Receiver r;
    int destroyed = 0;

    auto* direct = new Counted(&r, &destroyed, true);
    (*direct)(1, "a");
    EXPECT_EQ(destroyed, 1);

    {
        Event<int, std::string> event;
        auto* held = new Counted(&r, &destroyed, true);
        event += held;
        EXPECT_TRUE(held->heldByEvent);
        event.Raise(2, "b");
        event(3, "c");
        EXPECT_EQ(destroyed, 1);
    }
    EXPECT_EQ(destroyed, 2);
    EXPECT_EQ(r.calls, (std::vector<std::string>{"1a", "2b", "3c"}));
}

// Catches -= removing only the first of duplicate entries, and -= deleting the delegate.
TEST(DelegateEventTest, RemoveTakesEveryEqualEntry) {
    Receiver r;
    int destroyed = 0;
    Counted d(&r, &destroyed, false);
    Counted other(&r, &destroyed, false);
    Event<int, std::string> event;
    event += &d;
    event += &other;
    event += &d;
    EXPECT_EQ(event.Count(), 3);
    event.Raise(7, "x");
    EXPECT_EQ(r.calls.size(), 3u);

    event -= &d;
    EXPECT_EQ(event.Count(), 1);
    EXPECT_TRUE(d.heldByEvent);
    r.calls.clear();
    event.Raise(8, "y");
    EXPECT_EQ(r.calls, (std::vector<std::string>{"8y"}));
    EXPECT_EQ(destroyed, 0);
}

// Catches a double delete when events share an auto-delete delegate through copies or duplicates.
TEST(DelegateEventTest, SharedAutoDeleteDelegateIsDeletedOnce) {
    Receiver r;
    int destroyed = 0;
    auto* d = new Counted(&r, &destroyed, true);
    {
        Event<int, std::string> original;
        original += d;
        original += d;
        {
            Event<int, std::string> copy(original);
            Event<int, std::string> assigned;
            assigned = original;
            copy.Raise(1, "");
            EXPECT_EQ(r.calls.size(), 2u);
        }
        EXPECT_EQ(destroyed, 0);
        original.Raise(2, "");
    }
    EXPECT_EQ(destroyed, 1);
}

// Catches an event touching a delegate it does not own after that delegate is gone.
TEST(DelegateEventTest, EventMayOutliveDelegatesItDoesNotOwn) {
    Receiver r;
    auto event = std::make_unique<Event<int, std::string>>();
    {
        DelegateMember<Receiver, int, std::string> local(&r, &Receiver::OnTwo, false, false);
        *event += &local;
        event->Raise(1, "x");
    }
    event.reset();
    EXPECT_EQ(r.calls.size(), 1u);
}

// Catches an empty event that crashes or calls something, and a static delegate that ignores its function.
TEST(DelegateEventTest, EmptyEventAndStaticDelegates) {
    Event<int> empty;
    empty.Raise(5);

    g_staticCalls = 0;
    DelegateStatic<int> s(&StaticHandler, false);
    Event<int> event;
    event += &s;
    event.Raise(4);
    EXPECT_EQ(g_staticCalls, 4);

    DelegateStatic<int> none(nullptr, false);
    none(9);
    EXPECT_EQ(g_staticCalls, 4);
}

// Catches a handler that removes itself while the event is raised corrupting the iteration.
TEST(DelegateEventTest, HandlerMayRemoveItselfDuringRaise) {
    struct SelfRemover {
        Event<>* event = nullptr;
        Delegate<>* self = nullptr;
        int calls = 0;
        void Run() {
            ++calls;
            *event -= self;
        }
    };
    SelfRemover target;
    Event<> event;
    DelegateMember<SelfRemover> d(&target, &SelfRemover::Run, false, false);
    Receiver r;
    DelegateMember<Receiver> after(&r, &Receiver::OnNone, false, false);
    target.event = &event;
    target.self = &d;
    event += &d;
    event += &after;
    event.Raise();
    event.Raise();
    EXPECT_EQ(target.calls, 1);
    EXPECT_EQ(r.calls.size(), 2u);
}

// Catches an owned function object leaking, or freed twice when the delegate was copied.
TEST(DelegateEventTest, OwnedTargetIsFreedWithTheLastCopy) {
    int destroyed = 0;
    int runs = 0;
    {
        auto* step = new Step{&destroyed, &runs};
        DelegateMember<Step> d(step, &Step::Exec, false, true);
        {
            DelegateMember<Step> copy(d);
            copy();
        }
        EXPECT_EQ(destroyed, 0);
        d();
    }
    EXPECT_EQ(destroyed, 1);
    EXPECT_EQ(runs, 2);

    // The library's delay steps: heap delegate, auto-delete and owning, called once directly.
    auto* step = new Step{&destroyed, &runs};
    Delegate<>* once = new DelegateMember<Step>(step, &Step::Exec, true, true);
    (*once)();
    EXPECT_EQ(destroyed, 2);
    EXPECT_EQ(runs, 3);
}

// Catches a raise that still calls a delegate an earlier handler removed (the
// remover may have freed it) or deleted by clearing the event.
TEST(DelegateEventTest, DelegateRemovedOrClearedDuringRaiseIsNotCalled) {
    Receiver receiver;
    int destroyed = 0;
    Event<int, std::string> event;
    Counted kept(&receiver, &destroyed, false);
    auto* owned = new Counted(&receiver, &destroyed, true);
    struct Remover {
        Event<int, std::string>* event;
        Counted* kept;
        void On(int, std::string) { *event -= kept; }
    } remover{&event, &kept};
    DelegateMember<Remover, int, std::string> removerDelegate(&remover, &Remover::On, false, false);
    event += &removerDelegate;
    event += &kept;
    event(1, "a");
    EXPECT_TRUE(receiver.calls.empty());

    struct Clearer {
        Event<int, std::string>* event;
        void On(int, std::string) { event->Clear(); }
    } clearer{&event};
    DelegateMember<Clearer, int, std::string> clearerDelegate(&clearer, &Clearer::On, false, false);
    event -= &removerDelegate;
    event += &clearerDelegate;
    event += owned;
    event(2, "b");
    EXPECT_TRUE(receiver.calls.empty());
    EXPECT_EQ(destroyed, 1); // the owned one, once
    EXPECT_TRUE(event.IsEmpty());
}

// Catches an event list changed by one thread while another raises it (the
// library raises from its own threads while the application subscribes).
TEST(DelegateEventTest, RaiseWhileAnotherThreadSubscribes) {
    // Deleted on either thread: counted atomically.
    struct Counter {
        std::atomic<int> destroyed{0};
        void On(int, std::string) {}
    };
    struct Owned : DelegateMember<Counter, int, std::string> {
        explicit Owned(Counter* c)
            : DelegateMember<Counter, int, std::string>(c, &Counter::On, true, false) {}
        ~Owned() override { ++target->destroyed; }
    };
    Counter counter;
    Receiver receiver;
    Event<int, std::string> event;
    std::atomic<bool> stop{false};
    std::thread raiser([&] {
        while (!stop) {
            event(1, "");
        }
    });
    int keptDestroyed = 0;
    Counted kept(&receiver, &keptDestroyed, false);
    for (int i = 0; i < 20000; ++i) {
        event += new Owned(&counter);
        event += &kept;
        event -= &kept;
        if (i % 4 == 0) {
            event.Clear();
        }
    }
    stop = true;
    raiser.join();
    event.Clear();
    EXPECT_EQ(counter.destroyed, 20000);
    EXPECT_EQ(keptDestroyed, 0);
}
