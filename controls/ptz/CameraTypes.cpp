/*
 * Keeps one table of camera types and answers questions about a type by its number: its speed
 * limits, its slider elements and whether it has an auto-pan tab. The percent conversions take
 * their span from the table through RangeOf and round through RoundToInt. Numbers outside the
 * table get a neutral answer (0, false, no pair) instead of an out-of-bounds read.
 */
#include "controls/ptz/CameraTypes.h"

#include <cmath>
#include <limits>

namespace kxptz {

namespace {

int32_t RoundToInt(double value) {
    // Halves go to the even neighbour (the default rounding mode).
    const double rounded = std::nearbyint(value);
    // Written as negated comparisons so that NaN is caught here too, and comes back as the
    // maximum.
    if (!(rounded >= std::numeric_limits<int32_t>::min()) || !(rounded <= std::numeric_limits<int32_t>::max())) {
        return rounded < 0 ? std::numeric_limits<int32_t>::min() : std::numeric_limits<int32_t>::max();
    }
    return static_cast<int32_t>(rounded);
}

int32_t RangeOf(int32_t type) {
    if (!IsCameraType(type)) {
        return 0;
    }
    const CameraTypeInfo& info = CameraTypes()[static_cast<size_t>(type)];
    return info.speedMax - info.speedMin;
}

} // namespace

// A row's position must equal its type number, because RangeOf indexes by type.
const std::array<CameraTypeInfo, kCameraTypeCount>& CameraTypes() {
    static const std::array<CameraTypeInfo, kCameraTypeCount> table{{
        {0, "PT Base", 0, 0, "9600,n,8,1"},
        {1, "Kalatel CyberDome", 0, 31, "9600,n,8,1"},
        {2, "Sensormatic Vicon", 0, 3, "4800,n,8,1"},
        {3, "Pelco D Protocol", 0, 63, "2400,n,8,1"},
        {4, "Philips AutoDome", 1, 15, "9600,n,8,1"},
        {5, "Ultrak UltraDome", 15, 127, "9600,e,8,1"},
        {6, "Sony EVI", 1, 24, "9600,n,8,1"},
        {7, "VICON", 1, 24, "9600,n,8,1"},
        {8, "LiLin Fast Dome Camera Series ", 0, 7, "9600,n,8,1"},
        {9, "IP Camera", 0, 0, ""},
        {10, "WonWoo Protocol", 129, 192, "9600,n,8,1"},
        {11, "Fish Eye Camera", 0, 100, ""},
        {12, "Panasonic", 0, 7, "19200,n,8,1"},
    }};
    return table;
}

bool IsCameraType(int32_t type) {
    return type >= 0 && type < kCameraTypeCount;
}

// Not the same set as SpeedSlidersOf: type 2 has the tab but no sliders, type 6 a slider but no
// tab.
bool HasAutoPanTab(int32_t type) {
    switch (type) {
    case 1: case 2: case 3: case 4: case 5: case 7: case 8: case 10: case 11: case 12:
        return true;
    default:
        return false;
    }
}

std::optional<SliderPair> SpeedSlidersOf(int32_t type) {
    switch (type) {
    case 1: return SliderPair{0, 1};
    case 3: return SliderPair{2, 3};
    case 4: return SliderPair{4, 5};
    case 5: return SliderPair{6, 7};
    // The only type with a single slider; -1 stands for the absent second one.
    case 6: return SliderPair{8, -1};
    case 7: return SliderPair{9, 10};
    case 8: return SliderPair{11, 12};
    case 10: return SliderPair{13, 14};
    case 11: return SliderPair{15, 16};
    case 12: return SliderPair{17, 18};
    default: return std::nullopt;
    }
}

int32_t PageOfSpeedSlider(int element) {
    for (int32_t type = 0; type < kCameraTypeCount; ++type) {
        const std::optional<SliderPair> pair = SpeedSlidersOf(type);
        if (pair && (pair->first == element || pair->second == element)) {
            return type;
        }
    }
    return kNoCameraType;
}

// Scales by the span without adding speedMin: 50 percent of type 2 is 1.5, which rounds to 2.
int32_t PercentToSpeed(int32_t type, int32_t percent) {
    const int32_t range = RangeOf(type);
    if (range == 0) {
        return 0;
    }
    return RoundToInt(static_cast<double>(percent) / 100.0 * range);
}

// Rounding makes the round trip inexact on small spans: speed 2 of type 2 reads back as 67
// percent, not 50.
int32_t SpeedToPercent(int32_t type, int32_t speed) {
    const int32_t range = RangeOf(type);
    // Types 0 and 9 have equal limits, so this also prevents a division by zero.
    if (range == 0) {
        return 0;
    }
    return RoundToInt(static_cast<double>(speed) / range * 100.0);
}

} // namespace kxptz
