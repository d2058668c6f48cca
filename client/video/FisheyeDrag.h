#pragma once

// One step of steering a dewarped fisheye view by dragging: the view command,
// its speed and the cursor for a drag of (dx, dy) from the press point
// (positive right and down) in a client area of width x height. Shared by the
// large window and the full-screen tiles.
namespace fisheye {

// View commands of the dewarpers.
inline constexpr int kHome = 0;
inline constexpr int kUp = 1;
inline constexpr int kDown = 2;
inline constexpr int kLeft = 3;
inline constexpr int kRight = 4;
inline constexpr int kZoomIn = 5;
inline constexpr int kZoomOut = 6;
inline constexpr int kUpLeft = 13;
inline constexpr int kUpRight = 14;
inline constexpr int kDownLeft = 15;
inline constexpr int kDownRight = 16;
inline constexpr int kStopZoom = 19;
inline constexpr int kGoPreset = 20;
inline constexpr int kSetPreset = 21;
inline constexpr int kStop = 22;

// Cursor resources of the drags.
inline constexpr int kCursorNeutral = 2365;
inline constexpr int kCursorLeft = 2004;
inline constexpr int kCursorRight = 2355;
inline constexpr int kCursorUp = 2358;
inline constexpr int kCursorDown = 2356;
inline constexpr int kCursorUpLeft = 2361;
inline constexpr int kCursorUpRight = 2363;
inline constexpr int kCursorDownLeft = 2359;
inline constexpr int kCursorDownRight = 2360;

// Below this many pixels on both axes the drag stops the view.
inline constexpr int kDeadZone = 5;
// Axes closer than this make the move diagonal.
inline constexpr int kDiagonalSlack = 7;
inline constexpr int kMaxSpeed = 100;
inline constexpr int kWheelSpeed = 5;

struct Step {
    int command = kStop;
    int speed = 0;
    int cursor = kCursorNeutral;
};

// A zero width or height gives the stop step (nothing to measure against).
Step DragStep(int dx, int dy, int width, int height);

// The view command a PTZ keypad code steers a fisheye view with (the stop
// codes and every unknown code stop it).
int ViewCommandOfPTZCode(int ptzCode);
// A keypad command's text as a speed: a decimal integer, 0 for anything else.
int SpeedOfText(const char* text);

// The cursor of a direction made of the bits 1 left, 2 right, 4 up, 8 down.
int CursorOfBits(int bits);

} // namespace fisheye
