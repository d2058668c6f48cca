/*
 * Replays scripted mouse, touch, wheel, key and timer inputs against a tile drag object and
 * compares what it asks to send with a list of short texts. Each gesture row starts with a new
 * object and feeds its inputs in order; the effects returned by each call are turned into strings
 * and appended to one list, so the order across the whole gesture counts. Time comes from the
 * rows' tick values and the repeat from explicit timer inputs, so nothing here waits or needs a
 * window. Two further tables check stateless helpers: the step chosen for a fisheye drag and the
 * translation of PTZ codes and speed texts.
 */
#include "client/video/FisheyeDrag.h"
#include "client/video/TilePTZDrag.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using Kind = CTilePTZDrag::Effect::Kind;

// One input of a gesture; ticks in milliseconds.
struct Input {
    // The op decides what the other fields mean: presses and moves use x and y as a position with
    // a tick, the wheel ops carry the wheel delta in x, and the key ops carry the key code in x.
    // The remaining ops ignore all three.
    enum Op { Down, TouchDown, Move, MoveWithShift, Up, Timer, Wheel, OwnerWheel, MiddleDown, MiddleUp, KeyDown, KeyUp };
    Op op;
    int x = 0;
    int y = 0;
    uint64_t tick = 0;
};

// What went out: "81 0" for a PTZ command with its text, "fish 4 18" for a
// fisheye command, "timer on" / "timer off" for the 50 ms repeat.
std::vector<std::string> Sent(const CTilePTZDrag::Effects& effects) {
    // An effect of a kind not handled below adds nothing, so a row neither expects nor notices it.
    std::vector<std::string> out;
    for (const auto& e : effects) {
        if (e.kind == Kind::SendPTZ) {
            out.push_back(std::to_string(e.code) + (e.text.empty() ? "" : " " + e.text));
        } else if (e.kind == Kind::SendFisheye) {
            out.push_back("fish " + std::to_string(e.code) + " " + std::to_string(e.value));
        } else if (e.kind == Kind::FisheyeTimer) {
            // For this kind the value is only a flag: nonzero starts the repeat, zero ends it.
            out.push_back(e.value != 0 ? "timer on" : "timer off");
        }
    }
    return out;
}

struct GestureCase {
    const char* name;
    CTilePTZDrag::Camera camera;
    // Empty braces in a row keep the default settings; the reversed row passes two true flags.
    CTilePTZDrag::Settings settings;
    // The tile size scales the speed, horizontal drags by width and vertical ones by height, so
    // changing it changes the expected numbers of a row.
    int width;
    int height;
    std::vector<Input> inputs;
    std::vector<std::string> expected;
};

// The last number is the speed of a drag across the whole tile, rounded down: 300 of 600 px gives
// 63 * 300 / 600 = 31 here and 7 * 300 / 600 = 3 for the next camera.
const CTilePTZDrag::Camera kProtocol4{true, false, false, 4, 1, 63};
const CTilePTZDrag::Camera kProtocol9{true, false, false, 9, 0, 7};
const CTilePTZDrag::Camera kFisheye{true, true, true, 12, 0, 10};
// A release after a real drag is expected to send all of these; a release after a press that never
// became a drag sends only the first two.
const std::vector<std::string> kReleaseAfterDrag{"105", "106", "101", "102", "103", "104", "105", "106"};

std::vector<std::string> Join(std::vector<std::string> a, const std::vector<std::string>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

} // namespace

// Catches a tile drag machine that sends the wrong codes, speeds, axis
// switches or stops for the gestures an operator makes on a full-screen tile:
// each row is one gesture from press to release.
TEST(TilePTZDrag, GestureTable) {
    // Moves in most rows come 200 ms after the press because a drag needs more than 100 ms: the
    // row with a move at tick 1100 after a press at 1000 expects nothing. A speed is sent again
    // only when it changes. With protocol 9, going from 300 to 301 px leaves it at 3, so the
    // second move adds just "70"; with protocol 4, going from 300 to 600 px raises 31 to 63 and
    // adds "66 63" before "70".
    const std::vector<GestureCase> cases = {
        {"drag within 4 px only stops the button's zoom", kProtocol4, {}, 600, 400,
         {{Input::Down, 100, 100, 1000}, {Input::Move, 104, 96, 1200}, {Input::Up}},
         {"105", "106"}},
        {"300 px right on 600 px pans left at 31, 600 px sends 63 once", kProtocol4, {}, 600, 400,
         {{Input::Down, 100, 200, 1000},
          {Input::Move, 400, 200, 1200},
          {Input::Move, 700, 200, 1300},
          {Input::Move, 700, 202, 1400},
          {Input::Up}},
         Join({"81 0", "66 31", "103", "104", "70", "66 63", "70"}, kReleaseAfterDrag)},
        {"protocol 9 sends the direction on every move", kProtocol9, {}, 600, 400,
         {{Input::Down, 100, 200, 1000}, {Input::Move, 400, 200, 1200}, {Input::Move, 401, 200, 1300}},
         {"81 0", "66 3", "103", "104", "70", "70"}},
        {"horizontal to vertical and back switches the axis", kProtocol4, {}, 600, 600,
         {{Input::Down, 300, 300, 1000},
          {Input::Move, 200, 300, 1200},
          {Input::Move, 200, 100, 1300},
          {Input::Move, 0, 100, 1400}},
         {"81 0", "66 10", "103", "104", "71", "67 21", "102", "101", "72", "66 31", "103", "104", "71"}},
        {"equal distances tilt", kProtocol4, {}, 600, 600,
         {{Input::Down, 300, 300, 1000}, {Input::Move, 250, 350, 1200}},
         {"81 0", "67 5", "102", "101", "73"}},
        {"no drag within 100 ms of the press", kProtocol4, {}, 600, 400,
         {{Input::Down, 100, 200, 1000}, {Input::Move, 400, 200, 1100}},
         {}},
        {"another key or button held steers nothing", kProtocol4, {}, 600, 400,
         {{Input::Down, 100, 200, 1000}, {Input::MoveWithShift, 400, 200, 1200}},
         {}},
        {"a zero-sized tile sends nothing", kProtocol4, {}, 0, 400,
         {{Input::Down, 100, 200, 1000}, {Input::Move, 400, 200, 1200}},
         {}},
        {"reversed pan and tilt", kProtocol4, {true, true}, 600, 600,
         {{Input::Down, 300, 300, 1000}, {Input::Move, 400, 300, 1200}, {Input::Move, 400, 100, 1300}},
         {"81 0", "66 10", "103", "104", "71", "67 21", "102", "101", "73"}},
        {"fisheye 40/36 goes diagonally and repeats on the timer", kFisheye, {}, 320, 240,
         {{Input::Down, 100, 100, 1000}, {Input::Move, 140, 136, 1200}, {Input::Timer}, {Input::Up}},
         Join({"timer on", "fish 16 12", "fish 16 12", "timer off"}, kReleaseAfterDrag)},
        {"fisheye drag back near the press keeps the last move", kFisheye, {}, 320, 240,
         {{Input::Down, 100, 100, 1000}, {Input::Move, 160, 100, 1200}, {Input::Move, 103, 102, 1300}},
         {"timer on", "fish 4 18"}},
        {"touch tap never arms a drag", kProtocol4, {}, 600, 400,
         {{Input::TouchDown, 100, 200, 1000}, {Input::Move, 400, 200, 1200}, {Input::Up}},
         {}},
        {"wheel zooms, from the owner only with the middle button", kProtocol4, {}, 600, 400,
         {{Input::Wheel, 120},
          {Input::Wheel, -120},
          {Input::OwnerWheel, 120},
          {Input::MiddleDown},
          {Input::OwnerWheel, -120},
          {Input::MiddleUp},
          {Input::OwnerWheel, -120}},
         {"75", "74", "74", "105", "106"}},
        {"wheel on a fisheye zooms its view at speed 5", kFisheye, {}, 320, 240,
         {{Input::Wheel, 120}, {Input::OwnerWheel, -120}},
         {"fish 5 5", "fish 6 5"}},
        {"X and Z zoom only while the button is held", kProtocol4, {}, 600, 400,
         {{Input::KeyDown, 'X'},
          {Input::Down, 10, 10, 1000},
          {Input::KeyDown, 'X'},
          {Input::KeyUp, 'X'},
          {Input::KeyDown, 'Z'},
          {Input::KeyUp, 'Z'},
          {Input::KeyDown, 'Q'}},
         {"75", "106", "74", "105"}},
    };
    for (const GestureCase& c : cases) {
        // A new object for each row keeps a drag left armed by one gesture from leaking into the
        // next.
        CTilePTZDrag drag;
        std::vector<std::string> sent;
        for (const Input& in : c.inputs) {
            CTilePTZDrag::Effects effects;
            switch (in.op) {
            case Input::Down: effects = drag.LeftDown(in.x, in.y, in.tick, c.camera.ptzCapable, false); break;
            case Input::TouchDown: effects = drag.LeftDown(in.x, in.y, in.tick, c.camera.ptzCapable, true); break;
            case Input::Move:
            case Input::MoveWithShift:
                // The fourth argument is true only for a plain Move. With a shifted move it is
                // false, and even 300 px after 200 ms must then steer nothing.
                effects = drag.Move(in.x, in.y, in.tick, in.op == Input::Move, c.camera, c.settings, c.width, c.height);
                break;
            case Input::Up: effects = drag.LeftUp(); break;
            case Input::Timer: effects = drag.Timer(c.camera.omniActive); break;
            case Input::Wheel: effects = drag.Wheel(in.x, c.camera, false); break;
            case Input::OwnerWheel: effects = drag.Wheel(in.x, c.camera, true); break;
            case Input::MiddleDown: effects = drag.MiddleDown(c.camera.ptzCapable); break;
            case Input::MiddleUp: effects = drag.MiddleUp(c.camera.ptzCapable); break;
            case Input::KeyDown: effects = drag.Key(true, in.x); break;
            case Input::KeyUp: effects = drag.Key(false, in.x); break;
            }
            const auto step = Sent(effects);
            // Joining the steps loses which input caused which text: a row pins the total order,
            // not the moment of each send.
            sent.insert(sent.end(), step.begin(), step.end());
        }
        EXPECT_EQ(sent, c.expected) << c.name;
        // Only rows that end in a release must leave the object idle; others may stop in the
        // middle of a drag. Calling back() needs at least one input in every row.
        if (c.inputs.back().op == Input::Up) {
            EXPECT_FALSE(drag.IsArmed() || drag.IsDragging() || drag.IsFisheyeTimerRunning()) << c.name;
        }
    }
}

// Catches a large-window fisheye drag with the wrong dead zone, speed
// (percent of the client size, capped at 100), diagonal rule or cursor.
TEST(FisheyeDrag, LargeWindowStepTable) {
    struct Row {
        int dx, dy, w, h;
        int command, speed, cursor;
    };
    // Speed is the percentage of the client size along the larger distance, rounded down and
    // capped at 100: 60 of 320 gives 18, 90 of 240 gives 37, and 500 of 320 would be 156 and
    // becomes 100. Distances that differ by less than 7 go diagonally, so 20 and 14 do while 60
    // and 10 do not.
    const Row rows[] = {
        {4, -4, 320, 240, 22, 0, 2365},    // dead zone: stop
        {60, 10, 320, 240, 4, 18, 2355},   // right
        {60, 55, 320, 240, 16, 18, 2360},  // down-right: |60 - 55| < 7
        {-40, -36, 320, 240, 13, 12, 2361}, // up-left
        {-36, 40, 320, 240, 15, 16, 2359}, // down-left, vertical speed
        {30, -60, 320, 240, 1, 25, 2358},  // up
        {0, 90, 320, 240, 2, 37, 2356},    // down
        {-500, 0, 320, 240, 3, 100, 2004}, // left, capped
        {20, -14, 320, 240, 14, 6, 2363},  // up-right
        {60, 10, 0, 240, 22, 0, 2365},     // no client width: stop
    };
    for (const Row& r : rows) {
        const fisheye::Step step = fisheye::DragStep(r.dx, r.dy, r.w, r.h);
        EXPECT_EQ(step.command, r.command) << r.dx << "," << r.dy;
        EXPECT_EQ(step.speed, r.speed) << r.dx << "," << r.dy;
        EXPECT_EQ(step.cursor, r.cursor) << r.dx << "," << r.dy;
    }
}

// Catches keypad codes steering a fisheye view the wrong way, a stop code
// that keeps it moving, or a speed text read wrongly.
TEST(FisheyeDrag, KeypadCodesMapToViewCommands) {
    // Pairs of PTZ code and expected view command. The two numberings differ even where they
    // overlap, as 1 gives 3 and 3 gives 1, so a code must not be passed through unchanged. Codes
    // 101, 104 and 60 give 22, the command the step table expects for a stop.
    const std::pair<int, int> codes[] = {{1, 3},   {70, 3},   {2, 4},   {71, 4},   {3, 1},   {72, 1},  {4, 2},
                                         {73, 2},  {5, 5},    {74, 5},  {6, 6},    {75, 6},  {21, 20}, {22, 21},
                                         {105, 19}, {106, 19}, {120, 0}, {101, 22}, {104, 22}, {60, 22}};
    for (const auto& [code, command] : codes) {
        EXPECT_EQ(fisheye::ViewCommandOfPTZCode(code), command) << code;
    }
    EXPECT_EQ(fisheye::SpeedOfText("30"), 30);
    // Empty, non-numeric and null texts must all read as speed 0.
    EXPECT_EQ(fisheye::SpeedOfText(""), 0);
    EXPECT_EQ(fisheye::SpeedOfText("fast"), 0);
    EXPECT_EQ(fisheye::SpeedOfText(nullptr), 0);
}
