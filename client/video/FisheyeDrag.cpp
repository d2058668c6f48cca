/*
 * Turns drags and keypad codes into view commands for a fisheye view. DragStep gathers direction
 * bits from the two offsets and looks up both the command and the cursor from the same bits, so
 * the two agree. The functions keep no state between calls.
 */
#include "client/video/FisheyeDrag.h"

#include <algorithm>
#include <cstdlib>


namespace fisheye {

namespace {

constexpr int kBitLeft = 1;
constexpr int kBitRight = 2;
constexpr int kBitUp = 4;
constexpr int kBitDown = 8;

// Zero bits and opposite pairs such as left with right match no case and stop the view.
int CommandOfBits(int bits) {
    switch (bits) {
    case kBitLeft: return kLeft;
    case kBitRight: return kRight;
    case kBitUp: return kUp;
    case kBitDown: return kDown;
    case kBitUp | kBitLeft: return kUpLeft;
    case kBitUp | kBitRight: return kUpRight;
    case kBitDown | kBitLeft: return kDownLeft;
    case kBitDown | kBitRight: return kDownRight;
    default: return kStop;
    }
}

} // namespace

int CursorOfBits(int bits) {
    switch (bits) {
    case kBitLeft: return kCursorLeft;
    case kBitRight: return kCursorRight;
    case kBitUp: return kCursorUp;
    case kBitDown: return kCursorDown;
    case kBitUp | kBitLeft: return kCursorUpLeft;
    case kBitUp | kBitRight: return kCursorUpRight;
    case kBitDown | kBitLeft: return kCursorDownLeft;
    case kBitDown | kBitRight: return kCursorDownRight;
    default: return kCursorNeutral;
    }
}

int ViewCommandOfPTZCode(int ptzCode) {
    switch (ptzCode) {
    case 1:
    case 70: return kLeft;
    case 2:
    case 71: return kRight;
    case 3:
    case 72: return kUp;
    case 4:
    case 73: return kDown;
    case 5:
    case 74: return kZoomIn;
    case 6:
    case 75: return kZoomOut;
    case 21: return kGoPreset;
    case 22: return kSetPreset;
    case 105:
    case 106: return kStopZoom;
    case 120: return kHome;
    default: return kStop;
    }
}

int SpeedOfText(const char* text) {
    if (text == nullptr) {
        return 0;
    }
    char* end = nullptr;
    const long value = std::strtol(text, &end, 10);
    // The limits keep the value inside int where long is wider, and also turn the extreme values
    // strtol returns on overflow into 0.
    if (end == text || value > 1000000 || value < -1000000) {
        return 0;
    }
    return static_cast<int>(value);
}

// The longer axis gives the main direction and the speed, as a percentage of its side of the
// client area; the other axis can only add a diagonal bit. A drag of (30, -26) in 400 x 300 has
// axes 4 apart, so right and up combine, at speed 30 * 100 / 400 = 7.
Step DragStep(int dx, int dy, int width, int height) {
    const int ax = std::abs(dx);
    const int ay = std::abs(dy);
    if ((ax < kDeadZone && ay < kDeadZone) || width <= 0 || height <= 0) {
        return Step{};
    }
    const bool diagonal = std::abs(ax - ay) < kDiagonalSlack;
    int bits = 0;
    int speed = 0;
    if (ax > ay) {
        speed = static_cast<int>(static_cast<long long>(ax) * kMaxSpeed / width);
        bits = dx < 0 ? kBitLeft : kBitRight;
        if (diagonal) {
            bits |= dy < 0 ? kBitUp : kBitDown;
        }
    } else {
        speed = static_cast<int>(static_cast<long long>(ay) * kMaxSpeed / height);
        bits = dy < 0 ? kBitUp : kBitDown;
        if (diagonal) {
            bits |= dx < 0 ? kBitLeft : kBitRight;
        }
    }
    // A drag can run on beyond the client area, which would take the speed past kMaxSpeed.
    return Step{CommandOfBits(bits), std::min(speed, kMaxSpeed), CursorOfBits(bits)};
}

} // namespace fisheye
