#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>

// The camera types the keypad knows, by the number the host passes with a
// camera (0 to 12), and the speed conversions of their pages.
namespace kxptz {

inline constexpr int kCameraTypeCount = 13;
inline constexpr int kNoCameraType = -1;
inline constexpr int kPositionPageType = 0;
inline constexpr int kSensormaticType = 2;
inline constexpr int kPelcoType = 3;
inline constexpr int kUltrakType = 5;
inline constexpr int kSonyType = 6;
inline constexpr int kIpCameraType = 9;
inline constexpr int kFishEyeType = 11;
// Speed sliders are numbered by their frame, 0 to 18.
inline constexpr int kSpeedSliderCount = 19;

struct CameraTypeInfo {
    int32_t id;
    std::string_view name;
    int32_t speedMin;
    int32_t speedMax;
    std::string_view lineSettings;
};

const std::array<CameraTypeInfo, kCameraTypeCount>& CameraTypes();

bool IsCameraType(int32_t type);
// The pages that carry an Auto Pan tab (and so a Start Pan button).
bool HasAutoPanTab(int32_t type);

// The pan and tilt speed sliders of a page: the Manual tab's element and, on
// pages with an Auto Pan tab, the second one; none for pages 0, 2 and 9.
struct SliderPair {
    int first = -1;
    int second = -1; // -1: the page has one slider only
};
std::optional<SliderPair> SpeedSlidersOf(int32_t type);
// The page whose pair holds slider element `element`, or -1.
int32_t PageOfSpeedSlider(int element);

// percent / 100 x (max - min) and speed / (max - min) x 100 for the type,
// rounded half to even; 0 for a type without a range or no type at all.
int32_t PercentToSpeed(int32_t type, int32_t percent);
int32_t SpeedToPercent(int32_t type, int32_t speed);

} // namespace kxptz
