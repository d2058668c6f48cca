#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

// The player's rules that need no window: where its settings live and how
// the previous generation's settings come over, the command line, the
// caption's version text, and the camera windows' zoom, steering, lens and
// clipboard rules.
namespace kxviewer {

// Every setting of the player, the shared code's included, lies under this key.
inline constexpr const char* kSettingsKey = "Software\\Halvent\\Playdeck\\";
// The previous generation's key.
inline constexpr const char* kOldSettingsKey = "Software\\Tamblex Technologies\\Ambrelis 3 Playdeck\\";

// Moves the previous generation's tree to settingsKey: the user root's copy
// when there is one, else the machine root's, each into the root it came
// from (operators cannot write the machine root). A value whose name or data
// does not fit 512 bytes stays behind in its source key, which is then kept.
// True when a tree was moved completely.
bool MigratePlayerSettings(const std::string& settingsKey);

// The file named on the command line: the first argument that is not a switch
// ("-x" or "/x"), made absolute against currentFolder; empty when none. Every
// switch is ignored (printing, registering and the like do nothing).
std::string CommandLineFile(const std::vector<std::string>& args, const std::string& currentFolder);

// The caption: title followed by the version format (" V. %d.%d%d") filled
// with major, minor and build. A format that does not take exactly three
// integers adds nothing.
std::string CaptionWithVersion(const std::string& title, const std::string& versionFormat, int major, int minor,
                               int build);

// Digital zoom of the camera windows: commands 780 .. 787 pick the factors
// below in order.
inline constexpr int kCmdZoomFirst = 780;
inline constexpr int kCmdZoomLast = 787;
inline constexpr int kCmdFullScreen = 788;
inline constexpr std::array<int, 8> kZoomFactors{1, 2, 3, 4, 5, 6, 8, 10};
// The factor of a zoom command; 0 for any other command.
int ZoomForCommand(int commandId);
// The command of a factor; 0 for a factor that is not offered.
int CommandForZoom(int zoom);

struct IntRect {
    int left = 0;
    int top = 0;
    int right = 0;
    int bottom = 0;
    int Width() const { return right - left; }
    int Height() const { return bottom - top; }
    bool operator==(const IntRect&) const = default;
};

// The part of the drawing rectangle a digital zoom shows: (width / zoom) x
// (height / zoom) centred on the zoom point, moved back inside where it would
// cross an edge. The whole rectangle for a zoom of 1 or less.
IntRect ZoomRectangle(const IntRect& drawing, int zoom, int pointX, int pointY);

// Pan, tilt and zoom commands of the dewarped view.
enum PtzCommand : int {
    kPtzUp = 1,
    kPtzDown = 2,
    kPtzLeft = 3,
    kPtzRight = 4,
    kPtzZoomIn = 5,
    kPtzZoomOut = 6,
    kPtzUpLeft = 13,
    kPtzUpRight = 14,
    kPtzDownLeft = 15,
    kPtzDownRight = 16,
    kPtzStop = 22,
};
// The commands a fisheye view never takes.
inline constexpr int kPtzIgnoredA = 20;
inline constexpr int kPtzIgnoredB = 21;
inline constexpr int kCursorPtzNeutral = 2365;
inline constexpr int kWheelSpeed = 5;

struct PtzStep {
    int command = kPtzStop;
    int speed = 0;
    int cursor = kCursorPtzNeutral;
    bool operator==(const PtzStep&) const = default;
};

// A drag of (dx, dy) from where the button went down, on a window of
// width x height: inside 5 pixels both ways it stops; otherwise the larger
// movement decides the direction, a diagonal when the two differ by less
// than 7, at |d| * 100 / size (the horizontal one for a diagonal), at most 100.
PtzStep DragToPtz(int dx, int dy, int width, int height);
// The wheel: zoom in for a delta above 0, else zoom out.
PtzStep WheelToPtz(int delta);

// Frames of more than 320 x 240 x 3 bytes are large enough to dewarp.
inline constexpr uint32_t kDewarpMinImageBytes = 230400;
inline bool IsDewarpableSize(uint32_t imageBytes) { return imageBytes > kDewarpMinImageBytes; }

// A picture of at least 2.39 times as wide as high carries half its lines:
// the clipboard gets it at double height.
struct PixelSize {
    int width = 0;
    int height = 0;
    bool operator==(const PixelSize&) const = default;
};
PixelSize ClipboardSize(int width, int height);

// The speed text of a camera window: the fast-forward format above 1, the
// fast-rewind format below -1 (each with the absolute factor), else nothing.
std::string SpeedText(int speed, const std::string& forwardFormat, const std::string& rewindFormat);

// The lens of one camera window, stored under the settings key followed by the
// window number + 1.
struct LensSettings {
    int centerX = 0;
    int centerY = 0;
    int sizeCX = 0;
    int sizeCY = 0;
    bool mountCeiling = false;
    double pan = 0;
    double tilt = 0;
    double zoom = 0;
    bool fisheyeOn = false;
    bool panomorphOn = false;
    bool operator==(const LensSettings&) const = default;
};
std::string LensKey(const std::string& settingsKey, int windowNumber);

// The panomorph lens of one camera window, under the same key: how the
// dewarped view is laid out (0 one steerable view, 1 four views, 2 a
// panorama) and how the camera hangs (0 wall, 1 ceiling, 2 ground). A stored
// value out of range reads as the default.
struct PanomorphLens {
    int viewType = 0;
    int mount = 1;
    bool operator==(const PanomorphLens&) const = default;
};
PanomorphLens LoadPanomorphLens(const std::string& settingsKey, int windowNumber);
// Both values in one batch; false when the store refused it.
bool SavePanomorphLens(const std::string& settingsKey, int windowNumber, const PanomorphLens& lens);
LensSettings LoadLensSettings(const std::string& settingsKey, int windowNumber);
// All values in one batch; false when the store refused it.
bool SaveLensSettings(const std::string& settingsKey, int windowNumber, const LensSettings& lens);

// Fisheye dewarping and the panomorph lens exclude each other: switching one
// on switches the other off.
void ToggleFisheye(LensSettings& lens);
void TogglePanomorph(LensSettings& lens);

} // namespace kxviewer
