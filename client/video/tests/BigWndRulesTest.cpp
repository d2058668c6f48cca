#include "client/video/BigWndRules.h"

#include <gtest/gtest.h>

// Catches a large window laid out off the created size's numbers (picture
// height 238, separator, buttons) and zoom items that do not run 1..6, 8, 10.
TEST(BigWndRules, GeometryAndZoomItems) {
    const bigwnd::Geometry g = bigwnd::Layout(320, 270);
    EXPECT_EQ(g.pictureHeight, 238);
    EXPECT_EQ(g.separator, (CRect{0, 238, 320, 242}));
    EXPECT_EQ(g.accelerate, (CRect{230, 245, 315, 264}));
    EXPECT_EQ(g.ptz, (CRect{160, 245, 220, 264}));
    const int factors[] = {1, 2, 3, 4, 5, 6, 8, 10};
    for (int i = 0; i < 8; ++i) {
        EXPECT_EQ(bigwnd::FactorOfZoomItem(780 + i), factors[i]);
        EXPECT_EQ(bigwnd::ZoomItemOfFactor(factors[i]), 780 + i);
    }
    EXPECT_EQ(bigwnd::FactorOfZoomItem(788), 0);
    EXPECT_EQ(bigwnd::ZoomItemOfFactor(7), 0);
}

// Catches the right-button menu opening outside the picture, in the wrong
// view state or without a camera, checking the wrong zoom, or offering the
// picture adjustment without the host's right or in local playback.
TEST(BigWndRules, MenuTable) {
    struct Row {
        const char* name;
        bigwnd::MenuInputs in;
        int x, y;
        bigwnd::MenuState expected;
    };
    const bigwnd::MenuInputs live{0, false, true, true, 2, 8};
    const Row rows[] = {
        {"inside, live", live, 100, 100, {true, 786, true}},
        {"corner (320, 240) qualifies", live, 320, 240, {true, 786, true}},
        {"x 321 is outside", live, 321, 100, {false, 0, false}},
        {"y 241 is outside", live, 100, 241, {false, 0, false}},
        {"no camera", {-1, false, true, true, 2, 1}, 10, 10, {false, 0, false}},
        {"not live yet", {0, false, true, true, 1, 1}, 10, 10, {false, 780, true}},
        {"no picture right", {0, false, true, false, 2, 10}, 10, 10, {true, 787, false}},
        {"not connected", {0, false, false, false, 2, 1}, 10, 10, {true, 780, true}},
        {"playback", {3, true, false, true, 0, 2}, 10, 10, {true, 781, false}},
    };
    for (const Row& r : rows) {
        const bigwnd::MenuState m = bigwnd::DecideMenu(r.in, r.x, r.y);
        EXPECT_EQ(m.show, r.expected.show) << r.name;
        if (r.expected.checkedItem != 0) {
            EXPECT_EQ(m.checkedItem, r.expected.checkedItem) << r.name;
            EXPECT_EQ(m.pictureAdjustEnabled, r.expected.pictureAdjustEnabled) << r.name;
        }
    }
}

// Catches the buttons shown without a session or PTZ camera, the PTZ button
// usable while the picture dialog is open, or the wrong accelerate text.
TEST(BigWndRules, ButtonTable) {
    struct Row {
        const char* name;
        bigwnd::ButtonInputs in;
        bigwnd::ButtonState expected;
    };
    const Row rows[] = {
        {"no session", {false, false, -1, 0, false, false, false}, {false, false, false, false}},
        {"logged in, plain camera", {true, false, 0, 0, false, false, false}, {true, false, false, false}},
        {"accelerated PTZ camera", {true, true, 2, 4, false, true, false}, {true, true, true, true}},
        {"picture dialog open", {true, false, 2, 4, false, true, true}, {true, false, true, false}},
        {"no right", {true, false, 2, 4, false, false, false}, {true, false, true, false}},
        {"local playback", {true, false, 2, 4, true, true, false}, {true, false, false, true}},
    };
    for (const Row& r : rows) {
        const bigwnd::ButtonState b = bigwnd::DecideButtons(r.in);
        EXPECT_EQ(b.accelerateShown, r.expected.accelerateShown) << r.name;
        EXPECT_EQ(b.decelerateText, r.expected.decelerateText) << r.name;
        EXPECT_EQ(b.ptzShown, r.expected.ptzShown) << r.name;
        EXPECT_EQ(b.ptzEnabled, r.expected.ptzEnabled) << r.name;
    }
}
