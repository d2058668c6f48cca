/*
 * Turns settings, command-line text and pointer input into plain values for the camera windows,
 * with no state kept between calls. The migration and the lens functions reach the registry and
 * the file lookup reaches the disk; the rest is arithmetic and text. Lens data takes one path:
 * LensKey names a window's key, a load fills a struct from it, the toggles change that struct in
 * memory, and a save writes it back as one batch. A zoom command becomes a factor first, then the
 * rectangle to show.
 */
#include "player/ViewerRules.h"

#include "client/core/Settings.h"
#include "client/shell/SettingsMigration.h"
#include "platform/bytes/LittleEndian.h"
#include "platform/registry/RegBatch.h"
#include "platform/registry/Registry.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdio>
#include <cctype>
#include <cstdlib>
#include <filesystem>

namespace kxviewer {

bool MigratePlayerSettings(const std::string& settingsKey) {
    for (const plat::RegRoot root : {plat::HKEY_CURRENT_USER, plat::HKEY_LOCAL_MACHINE}) {
        plat::RegKey old;
        // The open only tests whether the old tree exists, so read access is enough.
        if (plat::RegOpenKeyEx(root, kOldSettingsKey, old, plat::KEY_READ) == plat::ERROR_SUCCESS) {
            old.Close();
            // The first root that has the old key ends the search, even when its move fails.
            return MoveKeyTree(root, settingsKey, root, kOldSettingsKey);
        }
    }
    // Also the answer when neither root had anything to move, so false alone does not mean a
    // failed move.
    return false;
}

namespace {
// "-p" and "/p" style switches; an absolute path has a further '/'.
bool IsSwitch(const std::string& arg) {
    if (arg.empty() || arg.front() == '-') {
        return true;
    }
    // "/p" has no second slash and is a switch; "/media/a.kxa" has one at index 6 and is a path.
    return arg.front() == '/' && arg.find('/', 1) == std::string::npos;
}
} // namespace

std::string CommandLineFile(const std::vector<std::string>& args, const std::string& currentFolder) {
    for (const std::string& arg : args) {
        if (arg.empty()) {
            continue;
        }
        std::filesystem::path path(arg);
        // Done before the existence test, so that a relative name is looked up in currentFolder
        // and not in the process's own directory.
        if (path.is_relative()) {
            path = std::filesystem::path(currentFolder) / path;
        }
        // "/recording.kxa" looks like a switch; a name that exists is a file.
        std::error_code error;
        // The disk is asked only about arguments that look like switches; any other is returned
        // even if no such file exists. The error_code overloads keep an unreadable path from
        // throwing. A directory such as "/tmp" stays a switch.
        if (IsSwitch(arg) && !(std::filesystem::exists(path, error) && !std::filesystem::is_directory(path, error))) {
            continue;
        }
        // Works on the text alone: "/rec/../a.kxa" becomes "/a.kxa", and links are not resolved.
        return path.lexically_normal().string();
    }
    return {};
}

// The format arrives at run time and goes to snprintf, where a wrong conversion would read
// arguments that are not there. The scan therefore comes first and gives up with the bare title.
// With 3, 1 and 4, " V. %d.%d%d" adds " V. 3.14".
std::string CaptionWithVersion(const std::string& title, const std::string& versionFormat, int major, int minor,
                               int build) {
    // Three plain integer conversions and nothing else that reads an argument.
    int conversions = 0;
    for (size_t i = 0; i < versionFormat.size(); ++i) {
        if (versionFormat[i] != '%') {
            continue;
        }
        // "%%" prints a percent sign and takes no argument; both characters are skipped so that
        // the second does not start a conversion.
        if (i + 1 < versionFormat.size() && versionFormat[i + 1] == '%') {
            ++i;
            continue;
        }
        // Digits allow a width such as "%02d"; flags like '-' and length letters are refused.
        size_t j = i + 1;
        while (j < versionFormat.size() && std::isdigit(static_cast<unsigned char>(versionFormat[j]))) {
            ++j;
        }
        if (j >= versionFormat.size() || versionFormat[j] != 'd') {
            return title;
        }
        ++conversions;
        i = j;
    }
    if (conversions != 3) {
        return title;
    }
    char text[128];
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
    // Cuts the version text at 127 characters; the title is joined afterwards and is not limited.
    std::snprintf(text, sizeof text, versionFormat.c_str(), major, minor, build);
#pragma GCC diagnostic pop
    return title + text;
}

// The range check also guards the table index: 786 gives index 6 and so factor 8.
int ZoomForCommand(int commandId) {
    if (commandId < kCmdZoomFirst || commandId > kCmdZoomLast) {
        return 0;
    }
    return kZoomFactors[static_cast<size_t>(commandId - kCmdZoomFirst)];
}

// The inverse of ZoomForCommand: 8 is at index 6 and gives 786, while 7 is not in the table and
// gives 0.
int CommandForZoom(int zoom) {
    const auto* at = std::find(kZoomFactors.begin(), kZoomFactors.end(), zoom);
    return at == kZoomFactors.end() ? 0 : kCmdZoomFirst + static_cast<int>(at - kZoomFactors.begin());
}

IntRect ZoomRectangle(const IntRect& drawing, int zoom, int pointX, int pointY) {
    if (zoom <= 1) {
        return drawing;
    }
    const int width = drawing.Width() / zoom;
    const int height = drawing.Height() / zoom;
    int left = pointX - width / 2;
    int top = pointY - height / 2;
    // In a 640 x 480 drawing at the origin, zoom 4 at (600, 20) asks for 160 x 120 from (520,
    // -40); the clamps make that (480, 0). The size stays whole because only the corner moves.
    // std::clamp needs ordered bounds, so drawing must not be inverted.
    left = std::clamp(left, drawing.left, drawing.right - width);
    top = std::clamp(top, drawing.top, drawing.bottom - height);
    return {left, top, left + width, top + height};
}

PtzStep DragToPtz(int dx, int dy, int width, int height) {
    const int ax = std::abs(dx);
    const int ay = std::abs(dy);
    if (ax < 5 && ay < 5) {
        return {kPtzStop, 0, kCursorPtzNeutral};
    }
    // Speed is a percentage of the window's size; a size of 0 would divide by zero and counts as
    // full speed.
    const int horizontalSpeed = width > 0 ? ax * 100 / width : 100;
    const int verticalSpeed = height > 0 ? ay * 100 / height : 100;
    PtzStep step;
    // Tested before the larger movement decides. A drag of (40, -36) on a width of 320 differs by
    // 4, so it steers up-right at 40 * 100 / 320 = 12. A dx of 0 counts as right and a dy of 0 as
    // down.
    if (std::abs(ax - ay) < 7) {
        if (dy < 0) {
            step = dx < 0 ? PtzStep{kPtzUpLeft, horizontalSpeed, 2361} : PtzStep{kPtzUpRight, horizontalSpeed, 2363};
        } else {
            step = dx < 0 ? PtzStep{kPtzDownLeft, horizontalSpeed, 2359}
                          : PtzStep{kPtzDownRight, horizontalSpeed, 2360};
        }
    } else if (ax > ay) {
        step = dx < 0 ? PtzStep{kPtzLeft, horizontalSpeed, 2004} : PtzStep{kPtzRight, horizontalSpeed, 2355};
    } else {
        step = dy < 0 ? PtzStep{kPtzUp, verticalSpeed, 2358} : PtzStep{kPtzDown, verticalSpeed, 2356};
    }
    // A drag can be longer than the window: 500 on a width of 320 gives 156.
    step.speed = std::min(step.speed, 100);
    return step;
}

// The size of delta plays no part: 120 and 240 give the same step.
PtzStep WheelToPtz(int delta) {
    return {delta > 0 ? kPtzZoomIn : kPtzZoomOut, kWheelSpeed, kCursorPtzNeutral};
}

PixelSize ClipboardSize(int width, int height) {
    // The cast matters: 704 x 288 is 2.44 and becomes 704 x 576, where integer division would give
    // 2 and miss the limit.
    if (width > 0 && height > 0 && static_cast<double>(width) / height >= 2.39) {
        return {width, height * 2};
    }
    return {width, height};
}

std::string SpeedText(int speed, const std::string& forwardFormat, const std::string& rewindFormat) {
    if (speed >= -1 && speed <= 1) {
        return {};
    }
    const std::string& format = speed > 1 ? forwardFormat : rewindFormat;
    // The factor goes where the format's one conversion is; a format without
    // one is shown as it is.
    const size_t at = format.find('%');
    if (at == std::string::npos) {
        return format;
    }
    size_t end = at + 1;
    // Accepts forms such as "%ld" and "%2d". The whole conversion is replaced by the bare number,
    // so a width has no effect.
    while (end < format.size() && (format[end] == 'l' || std::isdigit(static_cast<unsigned char>(format[end])))) {
        ++end;
    }
    if (end >= format.size() || format[end] != 'd') {
        return format;
    }
    return format.substr(0, at) + std::to_string(std::abs(speed)) + format.substr(end + 1);
}

// The number is appended without a separator, so settingsKey must end in a backslash: "A\" and
// window 0 give "A\1".
std::string LensKey(const std::string& settingsKey, int windowNumber) {
    return settingsKey + std::to_string(windowNumber + 1);
}

LensSettings LoadLensSettings(const std::string& settingsKey, int windowNumber) {
    const std::string key = LensKey(settingsKey, windowNumber);
    LensSettings lens;
    // These value names must match those in SaveLensSettings letter for letter; a missing value
    // reads as the fallback given here.
    lens.centerX = RegGetInt(key, "FishLenseRadiusCenterX", 0);
    lens.centerY = RegGetInt(key, "FishLenseRadiusCenterY", 0);
    lens.sizeCX = RegGetInt(key, "FishLenseRadiusSizeCX", 0);
    lens.sizeCY = RegGetInt(key, "FishLenseRadiusSizeCY", 0);
    lens.mountCeiling = RegGetBool(key, "FishLenseMountCeiling", false);
    lens.pan = RegGetDouble(key, "FishLensePanView", 0);
    lens.tilt = RegGetDouble(key, "FishLenseTiltView", 0);
    lens.zoom = RegGetDouble(key, "FishLenseZoomView", 0);
    lens.fisheyeOn = RegGetBool(key, "FishLenseWarping", false);
    lens.panomorphOn = RegGetBool(key, "IMVLens", false);
    return lens;
}

namespace {
// Stores the exact bit pattern as eight little-endian bytes, so no precision is lost to text;
// LoadLensSettings reads these values through RegGetDouble.
void SetDouble(plat::RegBatch& batch, const std::string& key, const char* name, double value) {
    uint8_t bytes[8];
    plat::StoreU64(bytes, std::bit_cast<uint64_t>(value));
    batch.SetValue(key, name, plat::REG_BINARY, bytes);
}
} // namespace

bool SaveLensSettings(const std::string& settingsKey, int windowNumber, const LensSettings& lens) {
    const std::string key = LensKey(settingsKey, windowNumber);
    plat::RegBatch batch(plat::HKEY_CURRENT_USER);
    batch.SetDword(key, "FishLenseRadiusCenterX", static_cast<uint32_t>(lens.centerX));
    batch.SetDword(key, "FishLenseRadiusCenterY", static_cast<uint32_t>(lens.centerY));
    batch.SetDword(key, "FishLenseRadiusSizeCX", static_cast<uint32_t>(lens.sizeCX));
    batch.SetDword(key, "FishLenseRadiusSizeCY", static_cast<uint32_t>(lens.sizeCY));
    batch.SetDword(key, "FishLenseMountCeiling", lens.mountCeiling ? 1 : 0);
    SetDouble(batch, key, "FishLensePanView", lens.pan);
    SetDouble(batch, key, "FishLenseTiltView", lens.tilt);
    SetDouble(batch, key, "FishLenseZoomView", lens.zoom);
    batch.SetDword(key, "FishLenseWarping", lens.fisheyeOn ? 1 : 0);
    batch.SetDword(key, "IMVLens", lens.panomorphOn ? 1 : 0);
    return batch.Commit() == plat::ERROR_SUCCESS;
}

namespace {
constexpr const char* kViewTypeValue = "IMVViewType";
constexpr const char* kMountValue = "IMVMountPosition";
int InRange(int value, int fallback) {
    return value >= 0 && value <= 2 ? value : fallback;
}
} // namespace

PanomorphLens LoadPanomorphLens(const std::string& settingsKey, int windowNumber) {
    const std::string key = LensKey(settingsKey, windowNumber);
    const PanomorphLens defaults;
    // The default serves twice, for a missing value and for one outside 0 to 2: a stored mount of
    // 7 reads as 1.
    return {InRange(RegGetInt(key, kViewTypeValue, defaults.viewType), defaults.viewType),
            InRange(RegGetInt(key, kMountValue, defaults.mount), defaults.mount)};
}

// Writes the values unchecked; the range is applied on loading.
bool SavePanomorphLens(const std::string& settingsKey, int windowNumber, const PanomorphLens& lens) {
    const std::string key = LensKey(settingsKey, windowNumber);
    plat::RegBatch batch(plat::HKEY_CURRENT_USER);
    batch.SetDword(key, kViewTypeValue, static_cast<uint32_t>(lens.viewType));
    batch.SetDword(key, kMountValue, static_cast<uint32_t>(lens.mount));
    return batch.Commit() == plat::ERROR_SUCCESS;
}

void ToggleFisheye(LensSettings& lens) {
    lens.fisheyeOn = !lens.fisheyeOn;
    // Only switching on touches the other flag, so both can be off.
    if (lens.fisheyeOn) {
        lens.panomorphOn = false;
    }
}

void TogglePanomorph(LensSettings& lens) {
    lens.panomorphOn = !lens.panomorphOn;
    if (lens.panomorphOn) {
        lens.fisheyeOn = false;
    }
}

} // namespace kxviewer
