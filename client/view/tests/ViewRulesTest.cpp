#include "client/directory/HostEntry.h"
#include "client/view/AlarmBlink.h"
#include "client/view/ClockFormat.h"
#include "client/view/ReconnectRule.h"

#include <gtest/gtest.h>

#include <array>

namespace {
struct ManualClock {
    uint64_t now = 0;
    std::function<uint64_t()> Fn() {
        return [this] { return now; };
    }
};
} // namespace

// Catches a wrong choice after a loss: asking in a group, scheduling while
// closing or after the operator disconnected.
TEST(ReconnectRule, WhatFollowsALoss) {
    using A = CReconnectRule::AfterLoss;
    struct Case {
        bool exiting, noReconnect, group;
        uint32_t retry;
        A expected;
    } cases[] = {
        {true, true, false, 5, A::PostClose}, {false, true, false, 5, A::Nothing},
        {false, false, false, 0, A::Ask},     {false, false, true, 0, A::Nothing},
        {false, false, false, 2, A::Schedule}, {false, false, true, 2, A::Schedule},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(CReconnectRule::Decide(c.exiting, c.noReconnect, c.group, c.retry), c.expected)
            << c.exiting << c.noReconnect << c.group << c.retry;
    }
}

// Catches attempts due at the wrong time, a third attempt with Retry 2, a
// forced attempt refused beyond the count, and a due time that wraps.
TEST(ReconnectRule, RetryTwoWithFiveSeconds) {
    ManualClock clock;
    clock.now = 0xFFFFFFFFull - 1000; // where a 32-bit tick would wrap
    CReconnectRule rule(clock.Fn());
    tagHOSTENTRY entry;
    rule.Schedule(entry, false, false, 2, 5);
    EXPECT_EQ(entry.RetryCount, 1u);
    EXPECT_FALSE(rule.IsDue(entry));
    clock.now += 4999;
    EXPECT_FALSE(rule.IsDue(entry));
    clock.now += 1;
    EXPECT_TRUE(rule.IsDue(entry));
    rule.Schedule(entry, false, false, 2, 5); // the first attempt failed
    clock.now += 5000;
    EXPECT_TRUE(rule.IsDue(entry));
    rule.Schedule(entry, false, false, 2, 5); // the second attempt failed
    EXPECT_EQ(entry.RetryCount, 3u);
    EXPECT_FALSE(entry.bReconnect);
    clock.now += 100000;
    EXPECT_FALSE(rule.IsDue(entry));
    rule.Schedule(entry, true, true, 0, 5); // the operator's Yes
    EXPECT_TRUE(rule.IsDue(entry));
    EXPECT_EQ(entry.RetryCount, 4u);
}

// Catches a visual-only window that beeps, an audible-only one that blinks,
// and windows beyond the camera count that take part.
TEST(AlarmBlink, VisualBlinksAudibleBeeps) {
    ManualClock clock;
    CAlarmBlink blink(clock.Fn());
    EXPECT_TRUE(blink.Start(0));
    EXPECT_FALSE(blink.Start(0)) << "a running blink is not started twice";
    std::array<CAlarmBlink::Window, 4> windows{};
    windows[0] = {true, true, false};
    windows[1] = {true, false, true};
    windows[3] = {true, true, true}; // beyond the count of 3 below
    const auto step = blink.OnStep(0, std::span(windows).first(3), 0);
    EXPECT_EQ(step.titles, std::vector<int>{0});
    EXPECT_TRUE(step.bigWindowTitle);
    EXPECT_TRUE(step.beep);
    const auto quiet = blink.OnStep(0, std::span(windows).first(1), 1);
    EXPECT_FALSE(quiet.beep);
    EXPECT_FALSE(quiet.bigWindowTitle);
    EXPECT_NE(step.phase, quiet.phase);
}

// Catches an end that a new alarm does not move, an indication that stops
// early or late, and AutoRearm 0 ending by itself.
TEST(AlarmBlink, AutoRearmEndsFifteenSecondsAfterTheLastAlarm) {
    ManualClock clock;
    CAlarmBlink blink(clock.Fn());
    std::array<CAlarmBlink::Window, 1> windows{{{true, true, false}}};
    blink.Start(15000);
    clock.now = 10000;
    blink.Start(15000);
    clock.now = 24999;
    EXPECT_FALSE(blink.OnStep(15000, windows, -1).resetFirst);
    clock.now = 25000;
    const auto last = blink.OnStep(15000, windows, -1);
    EXPECT_TRUE(last.resetFirst);
    EXPECT_TRUE(last.titles.empty());
    EXPECT_FALSE(blink.IsRunning());

    CAlarmBlink forever(clock.Fn());
    forever.Start(0);
    clock.now += 3600 * 1000;
    EXPECT_FALSE(forever.OnStep(0, windows, -1).resetFirst);
    EXPECT_TRUE(forever.IsRunning());
}

// Catches a 24-hour locale taken for a 12-hour one and the reverse.
TEST(ClockFormat, TwelveHourDetection) {
    EXPECT_TRUE(IsTwelveHourFormat("h:mm:ss tt"));
    EXPECT_TRUE(IsTwelveHourFormat("h:mm:ss AP"));
    EXPECT_TRUE(IsTwelveHourFormat("h:mm a"));
    EXPECT_FALSE(IsTwelveHourFormat("HH:mm:ss"));
    EXPECT_FALSE(IsTwelveHourFormat("HH 'Uhr' mm"));
}
