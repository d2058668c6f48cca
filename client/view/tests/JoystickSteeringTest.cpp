/*
 * Checks how joystick deflections turn into camera commands, first as a step from an axis state
 * and three axis values to a command list, then through the object that picks the camera and
 * sends. SteerJoystick updates the state it is given, so what one event yields depends on the
 * events before it. CJoystickSteering asks for its target at a move and keeps a separate state for
 * each camera. Commands are compared as text, so code, speed and order must all match.
 */
#include "client/view/JoystickSteering.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using Commands = std::vector<PtzCommand>;

// Gives "66 63" for a command with text and just "71" for one without, so a stray or lost text
// shows up as a mismatch.
std::vector<std::string> Names(const Commands& commands) {
    std::vector<std::string> out;
    for (const PtzCommand& c : commands) {
        out.push_back(std::to_string(c.code) + (c.text.empty() ? "" : " " + c.text));
    }
    return out;
}

} // namespace

// Catches a speed table entry that differs from the protocols' ranges.
TEST(JoystickSteering, SpeedRangesByProtocol) {
    struct Case {
        int protocol, minSpeed, topSpeed;
    } const cases[] = {{1, 1, 127}, {2, 1, 31}, {3, 1, 3},  {4, 1, 63}, {5, 1, 15}, {6, 1, 112},
                       {7, 1, 20},  {9, 0, 7},  {8, 0, 10}, {0, 0, 10}, {-4, 0, 10}};
    for (const Case& c : cases) {
        // No row expects -1, so an output that the call leaves unset fails the comparison.
        int minSpeed = -1;
        int topSpeed = -1;
        GetPTZSpeedRange(c.protocol, minSpeed, topSpeed);
        EXPECT_EQ(minSpeed, c.minSpeed) << c.protocol;
        EXPECT_EQ(topSpeed, c.topSpeed) << c.protocol;
    }
}

// Catches wrong speeds, a missing or doubled device status, stops sent more
// than once, repeats that are sent again, swapped directions, and an axis
// order that does not put the largest deflection last: each row is one axis
// event after the rows before it, on one camera.
TEST(JoystickSteering, TheAxisEventsGiveExactlyTheseCommands) {
    // "81 0" is expected only when no axis was moving before the event: it is absent from the row
    // that stops the camera and comes back in the row after it.
    struct Step {
        int protocol;
        int32_t x, y, z;
        std::vector<std::string> commands;
    };
    // The expected speeds fit (deflection - 100) * top / 800, cut to a whole number and held
    // within the protocol's range: 500 with top 127 gives 400 * 127 / 800 = 63, while 150 with top
    // 3 gives 0 and is raised to 1. A deflection of 100 therefore counts as rest.
    struct Scenario {
        const char* what;
        bool reversePan, reverseTilt;
        std::vector<Step> steps;
    } const scenarios[] = {
        {"500 at protocol 1: 63, right; the same again sends nothing; back: both stops once",
         false,
         false,
         {{1, 500, 0, 0, {"81 0", "66 63", "71"}},
          {1, 500, 0, 0, {}},
          {1, -100, 0, 0, {"101", "102"}},
          {1, -100, 0, 0, {"81 0"}}}},
        {"1000 at protocol 3 is the top speed, 150 is raised to the minimum",
         false,
         false,
         {{3, 1000, 0, 0, {"81 0", "66 3", "71"}}, {3, 150, 0, 0, {"66 1", "71"}}}},
        {"150 at protocol 9 is speed 0, as a stopped pan: nothing but the status",
         false,
         false,
         {{9, 150, 0, 0, {"81 0"}}, {9, 150, 0, 0, {"81 0"}}}},
        {"axes beyond the range are clamped; left, up and zoom out",
         false,
         false,
         {{1, -5000, -200, -300, {"81 0", "75", "67 15", "72", "66 127", "70"}}}},
        {"tilt largest comes last, zoom first; then all at rest: as x leads a tie, zoom, tilt, pan",
         false,
         false,
         {{1, 200, 900, 150, {"81 0", "74", "66 15", "71", "67 127", "73"}},
          {1, 0, 0, 0, {"105", "106", "103", "104", "101", "102"}}}},
        {"zoom largest comes last", false, false, {{2, 300, 0, -900, {"81 0", "66 7", "71", "75"}}}},
        {"reversed pan and tilt swap the directions",
         true,
         true,
         {{1, 500, 0, 0, {"81 0", "66 63", "70"}}, {1, 0, 500, 0, {"101", "102", "67 63", "72"}}}},
    };
    for (const Scenario& s : scenarios) {
        SCOPED_TRACE(s.what);
        // Shared by the steps of one scenario and new for the next; with a fresh state per step,
        // the repeat and stop rows would start from a camera at rest.
        JoystickAxisState state;
        for (const Step& step : s.steps) {
            const Commands out =
                SteerJoystick(state, {step.protocol, s.reversePan, s.reverseTilt}, step.x, step.y, step.z);
            EXPECT_EQ(Names(out), step.commands) << step.x << "," << step.y << "," << step.z;
        }
    }
}

// Catches steering that sends to a camera it may not steer, keeps what was
// sent across a connection request, or mixes up the cameras' states.
TEST(JoystickSteering, SteersTheBigWindowsCameraAndForgetsOnClear) {
    std::optional<CJoystickSteering::Target> target;
    std::vector<std::string> sent;
    // The target is captured by reference, so assigning it below switches the camera without
    // building a new steering object.
    CJoystickSteering steering([&] { return target; },
                               [&](int32_t code, int window, const std::string& text) {
                                   sent.push_back(std::to_string(window) + ":" + std::to_string(code) +
                                                  (text.empty() ? "" : " " + text));
                               });
    steering.OnJoystickMove(500, 0, 0);
    EXPECT_TRUE(sent.empty()) << "no camera to steer";

    target = CJoystickSteering::Target{3, {1, false, false}};
    steering.OnJoystickMove(500, 0, 0);
    EXPECT_EQ(sent, (std::vector<std::string>{"3:81 0", "3:66 63", "3:71"}));
    EXPECT_EQ(steering.State(3).lastPan, 63);

    sent.clear();
    // Camera 3 is still panning here, yet camera 5 gets its own "81 0" first, as its state is at
    // rest.
    target = CJoystickSteering::Target{5, {3, false, false}};
    steering.OnJoystickMove(500, 0, 0);
    EXPECT_EQ(sent, (std::vector<std::string>{"5:81 0", "5:66 1", "5:71"})) << "each camera its own state";

    sent.clear();
    // Clearing sends no stops itself: the list checked below holds only the commands of the next
    // move.
    steering.ClearAll();
    EXPECT_EQ(steering.State(3).lastPan, 0);
    target = CJoystickSteering::Target{3, {1, false, false}};
    steering.OnJoystickMove(500, 0, 0);
    EXPECT_EQ(sent, (std::vector<std::string>{"3:81 0", "3:66 63", "3:71"})) << "sent again after a clear";
}
