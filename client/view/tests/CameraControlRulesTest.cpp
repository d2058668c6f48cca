#include "client/view/CameraWebAddress.h"
#include "client/view/CameraWindowRules.h"
#include "client/view/PTZPageRules.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <thread>
#include <vector>

// Catches host PTZ commands lost, reordered or announced more than once
// before the keypad takes them, and a queue that grows without bound.
TEST(PTZHostQueue, OneNoticeBringsEveryCommandInOrderAndTheQueueIsBounded) {
    CPTZHostQueue queue;
    EXPECT_TRUE(queue.Push(25, 1, "a"));
    EXPECT_FALSE(queue.Push(26, 2, "b"));
    EXPECT_FALSE(queue.Push(27, 3, ""));
    auto taken = queue.TakeAll();
    ASSERT_EQ(taken.size(), 3u);
    EXPECT_EQ(taken[0]->m_nCmd, 25u);
    EXPECT_STREQ(taken[0]->m_pszData.get(), "a");
    EXPECT_EQ(taken[1]->m_nID, 2u);
    EXPECT_EQ(taken[2]->m_nCmd, 27u);
    EXPECT_TRUE(queue.TakeAll().empty());
    // After a flush the next command announces itself again.
    EXPECT_TRUE(queue.Push(28, 4, "c"));

    std::thread flood([&] {
        for (int i = 0; i < 1000; ++i) {
            queue.Push(static_cast<uint32_t>(i), 0, "x");
        }
    });
    flood.join();
    EXPECT_EQ(queue.Size(), CPTZHostQueue::kCapacity);
    taken = queue.TakeAll();
    EXPECT_EQ(taken.front()->m_nCmd, 28u);
    EXPECT_EQ(taken.back()->m_nCmd, static_cast<uint32_t>(CPTZHostQueue::kCapacity - 2));
}

// Catches a fisheye window's host-side commands (presets, status, 60)
// steering the local view instead, or a command sent without a session.
TEST(PTZHostQueue, KeypadCommandRoutes) {
    struct Row {
        int device, command;
        bool session;
        PTZRoute route;
    };
    const Row rows[] = {
        {12, 1, true, PTZRoute::SteerView},  {12, 60, true, PTZRoute::Host},     {12, 81, true, PTZRoute::Host},
        {12, 21, true, PTZRoute::Host},      {12, 68, false, PTZRoute::Nowhere}, {12, 1, false, PTZRoute::SteerView},
        {4, 1, true, PTZRoute::Host},        {4, 1, false, PTZRoute::Nowhere},   {0, 70, true, PTZRoute::Host},
    };
    for (const Row& r : rows) {
        EXPECT_EQ(RouteKeypadCommand(r.device, r.command, r.session), r.route) << r.device << " " << r.command;
    }
}

// Catches a host-supplied web address that makes the desk open something
// other than a plain http(s) page of that host: files, other schemes, user
// information, paths, blanks, control bytes or bad ports.
TEST(CameraWebAddress, OnlyPlainHostAndPortAreOpened) {
    struct Row {
        const char* host;
        uint32_t port;
        std::optional<std::string> url;
    };
    const Row rows[] = {
        {"192.168.1.20", 80, "http://192.168.1.20:80/"},
        {"cam-7.example.net", 8080, "http://cam-7.example.net:8080/"},
        {"HTTPS://cam.example.net", 443, "https://cam.example.net:443/"},
        {"http://10.0.0.1", 65535, "http://10.0.0.1:65535/"},
        {"[fe80::1]", 81, "http://[fe80::1]:81/"},
        {"camera", 1, "http://camera:1/"},
        {"", 80, std::nullopt},
        {"192.168.1.20", 0, std::nullopt},
        {"192.168.1.20", 65536, std::nullopt},
        {"file:///etc/passwd", 80, std::nullopt},
        {"javascript:alert(1)", 80, std::nullopt},
        {"user:pw@cam.example.net", 80, std::nullopt},
        {"cam.example.net/admin", 80, std::nullopt},
        {"cam.example.net?x=1", 80, std::nullopt},
        {"cam example", 80, std::nullopt},
        {"cam\n.example", 80, std::nullopt},
        {"cam.example.net:8080", 80, std::nullopt},
        {"999.1.1.1", 80, std::nullopt},
        {"1.2.3", 80, std::nullopt},
        {"-cam.example", 80, std::nullopt},
        {"\\\\server\\share", 80, std::nullopt},
        {"http://", 80, std::nullopt},
        {"ftp://cam.example.net", 80, std::nullopt},
    };
    for (const Row& r : rows) {
        EXPECT_EQ(BuildCameraWebAddress(r.host, r.port), r.url) << r.host << " " << r.port;
    }
}

// Catches a host's repeated settings opening a camera's page again and
// again, and a new session that can never open it.
TEST(CameraWebAddress, OncePerWindowAndSession) {
    CWebPageOnce once;
    EXPECT_TRUE(once.TakeFirst(3, 100));
    EXPECT_FALSE(once.TakeFirst(3, 100));
    EXPECT_TRUE(once.TakeFirst(4, 100));
    EXPECT_TRUE(once.TakeFirst(3, 101));
    once.ForgetSession(100);
    EXPECT_TRUE(once.TakeFirst(3, 100));
    EXPECT_FALSE(once.TakeFirst(3, 101));
}

// Catches alarm kinds showing the wrong text (kind 7 is an error) and the
// last displayed camera being switched off.
TEST(CameraWindowRules, AlarmTextsAndTheLastDisplayedCamera) {
    EXPECT_EQ(camwnd::AlarmText(1, "Gate"), "Motion Detected on Gate");
    EXPECT_EQ(camwnd::AlarmText(2, "Gate"), "No Signal Detected on Gate");
    EXPECT_EQ(camwnd::AlarmText(3, "Gate"), "Dry Contact Event Detected on Gate");
    EXPECT_EQ(camwnd::AlarmText(4, "Gate"), "IP Camera Event Detected on Gate");
    EXPECT_EQ(camwnd::AlarmText(7, "Gate"), "Alarm Error");
    EXPECT_EQ(camwnd::AlarmText(0, "Gate"), "Alarm Error");
    EXPECT_EQ(camwnd::DecideDisplayToggle(1, true), camwnd::DisplayToggle::KeepLastOn);
    EXPECT_EQ(camwnd::DecideDisplayToggle(1, false), camwnd::DisplayToggle::Flip);
    EXPECT_EQ(camwnd::DecideDisplayToggle(2, true), camwnd::DisplayToggle::Flip);
}
