#pragma once

#include "platform/time/SystemTime.h"

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

// The rules of remote playback without windows: the transport's speed, what
// the host may name, the drag steering of a dewarped picture, where overlay
// lines go, and the remote layout's types, menu and shown cameras.
namespace rplay {

inline constexpr int kMaxCameras = 64;
// Fast forward and rewind double up to this factor and stay there.
inline constexpr int kMaxSpeed = 64;
inline constexpr size_t kMaxNameChars = 30;
// Pictures above this many bytes (704 x 480 x 3) are dewarped.
inline constexpr uint32_t kDewarpThresholdBytes = 1013760;
// The dewarped picture's buffer (1024 x 768 x 3).
inline constexpr uint32_t kDewarpBufferBytes = 2359296;

// Tool-bar buttons of the dialog.
inline constexpr int kFastRewindId = 771;
inline constexpr int kStopId = 773;
inline constexpr int kPlayId = 774;
inline constexpr int kFastForwardId = 778;
inline constexpr int kSnapshotId = 32782;

// Host play modes.
inline constexpr int kModePause = 0;
inline constexpr int kModePlay = 1;
inline constexpr int kModeForward = 2;
inline constexpr int kModeRewind = 3;

struct ModeCommand {
    int mode = 0;
    int speed = 1;
    friend bool operator==(const ModeCommand&, const ModeCommand&) = default;
};

// The speed factor last sent (negative for rewind) and the command a transport
// button sends.
class CTransport {
public:
    // buttonId: one of the four transport ids; none for any other.
    std::optional<ModeCommand> Press(int buttonId);
    int GetSpeed() const { return m_speed; }

private:
    int m_speed = 1;
};

// The tool-bar button checked for a host play mode; 0 for none.
int CheckedButtonOfMode(int mode);

bool IsCameraInRange(int camera);

// At most 30 characters, cut on a character boundary; an incomplete UTF-8
// sequence at the end (a name the sender cut mid-character) is dropped.
std::string CutCameraName(std::string_view name);

// The fields of a time record the host sent are each in range.
bool IsValidTime(const plat::SYSTEMTIME& time);
std::optional<plat::SYSTEMTIME> ReadTimeRecord(std::span<const uint8_t, 16> bytes);

// The speed note of a remote window: the forward format with the speed at 2
// or more, the backward one with its absolute value at -2 or less; else empty.
// The formats carry one "%ld".
std::string SpeedNote(int speed, const std::string& forwardFormat, const std::string& backwardFormat);

// --- Dewarp steering ---

inline constexpr int kDewarpUp = 1;
inline constexpr int kDewarpDown = 2;
inline constexpr int kDewarpLeft = 3;
inline constexpr int kDewarpRight = 4;
inline constexpr int kDewarpZoomIn = 5;
inline constexpr int kDewarpZoomOut = 6;
inline constexpr int kDewarpUpLeft = 13;
inline constexpr int kDewarpUpRight = 14;
inline constexpr int kDewarpDownLeft = 15;
inline constexpr int kDewarpDownRight = 16;
inline constexpr int kDewarpZoomStop = 19;
inline constexpr int kDewarpStop = 22;
inline constexpr int kWheelSpeed = 5;

inline constexpr int kCursorMove = 2365;

struct DragStep {
    int command = kDewarpStop;
    int speed = 0;
    int cursor = kCursorMove;
    friend bool operator==(const DragStep&, const DragStep&) = default;
};

// A drag of (dx, dy) from its start over a client area of width x height.
DragStep ComputeDrag(int dx, int dy, int width, int height);

// Dewarping applies to a picture of this many bytes.
inline bool DewarpApplies(bool cameraDewarps, bool windowFlag, uint32_t pictureBytes) {
    return cameraDewarps && windowFlag && pictureBytes > kDewarpThresholdBytes;
}

// --- Overlay corners ---

struct TextPos {
    int x = 0;
    int y = 0;
    friend bool operator==(const TextPos&, const TextPos&) = default;
};

// Lines already drawn in each corner during one drawing: 0 top left, 1 top
// right, 2 bottom left, 3 bottom right.
class CCornerStack {
public:
    void Clear() { m_lines = {}; }
    // Where a text of that size goes, and one more line in its corner.
    TextPos Place(int corner, int textWidth, int textHeight, int clientWidth, int clientHeight);

private:
    std::array<int, 4> m_lines{};
};

// --- Remote layout ---

// Layout types of the menu's commands; none for another command.
std::optional<int> LayoutTypeOfCommand(int commandId);
// The layout type to use: type 0 follows the camera count; single-camera mode
// is always type 1.
int ResolveLayoutType(int requested, int cameraCount, bool singleCamera);
// A layout command whose window count exceeds the camera count is greyed.
bool IsLayoutCommandGreyed(int commandId, int cameraCount);

// The cameras the host should send: only the maximized window's, else every
// shown window's (cameras outside 0..63 are not counted).
std::array<uint8_t, 64> ShownCameras(std::span<const int> windowCameras, int maximizedWindow);

} // namespace rplay
