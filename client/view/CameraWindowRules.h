#pragma once

#include <string>

// What a camera window's operator commands decide, without windows.
namespace camwnd {

inline constexpr int kDisplayCamera = 3053;
inline constexpr int kDewarping = 3088;
inline constexpr int kSetupFishEye = 3121;
inline constexpr int kSetupFishEyeLens = 3121;
inline constexpr unsigned kLastCameraOnString = 161;
// How long an alarm's line is meant to stand in the status window (seconds).
inline constexpr int kAlarmLineDuration = 20;

// The log line of an alarm of a kind for a camera (kinds 1..4; any other
// kind is an error).
std::string AlarmText(int kind, const std::string& cameraName);

// "Display Camera" by an operator who is not an administrator: the window
// is left on (and the operator told so) when it is the only one displayed.
enum class DisplayToggle { Flip, KeepLastOn };
DisplayToggle DecideDisplayToggle(int displayedCount, bool thisDisplayed);

// The height a picture is copied to the clipboard at: wide pictures (width
// / height of 2.39 or more, half-height frames) are stretched to twice their
// height.
int ClipboardHeight(int width, int height);

} // namespace camwnd
