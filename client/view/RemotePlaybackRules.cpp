/*
 * Works out what remote playback sends and draws, without touching a window. CTransport remembers
 * the speed between button presses and CCornerStack counts the lines in each corner, so the latter
 * must be cleared before each drawing; the other functions keep no state. Names are cut at the
 * first broken sequence, and time records that do not convert are refused. The layout functions
 * look commands up in one shared table.
 */
#include "client/view/RemotePlaybackRules.h"

#include "client/video/LayoutInfo.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

namespace rplay {

std::optional<ModeCommand> CTransport::Press(int buttonId) {
    switch (buttonId) {
    case kPlayId:
        m_speed = 1;
        return ModeCommand{kModePlay, 1};
    case kStopId:
        m_speed = 1;
        return ModeCommand{kModePause, 1};
    case kFastForwardId:
        // From normal speed the presses give 2, 4, 8 and so on up to 64. After a rewind the speed
        // is negative, so the first press starts at 2 again.
        m_speed = m_speed > 0 ? std::min(m_speed * 2, kMaxSpeed) : 2;
        return ModeCommand{kModeForward, m_speed};
    case kFastRewindId:
        // Rewind is stored negative but sent positive: the second press stores -4 and sends 4. The
        // stored speed is never 0, so below 1 means already rewinding.
        m_speed = m_speed < 1 ? std::max(m_speed * 2, -kMaxSpeed) : -2;
        return ModeCommand{kModeRewind, -m_speed};
    default:
        return std::nullopt;
    }
}

int CheckedButtonOfMode(int mode) {
    switch (mode) {
    case kModePause: return kStopId;
    case kModePlay: return kPlayId;
    case kModeForward: return kFastForwardId;
    case kModeRewind: return kFastRewindId;
    default: return 0;
    }
}

bool IsCameraInRange(int camera) {
    // The upper limit matches the 64 entries of the array that ShownCameras indexes after this
    // check.
    return camera >= 0 && camera < kMaxCameras;
}

namespace {

// Bytes of the UTF-8 sequence a lead byte starts; 0 for a byte that cannot lead.
size_t SequenceLength(unsigned char lead) {
    if (lead < 0x80) {
        return 1;
    }
    if ((lead & 0xE0) == 0xC0) {
        return 2;
    }
    if ((lead & 0xF0) == 0xE0) {
        return 3;
    }
    if ((lead & 0xF8) == 0xF0) {
        return 4;
    }
    return 0;
}

} // namespace

std::string CutCameraName(std::string_view name) {
    std::string out;
    size_t chars = 0;
    size_t i = 0;
    while (i < name.size() && chars < kMaxNameChars) {
        const size_t length = SequenceLength(static_cast<unsigned char>(name[i]));
        // Also guards the reads of name[i + k] below: a three-byte lead with only one byte after
        // it ends the name here.
        if (length == 0 || i + length > name.size()) {
            break; // a broken or cut sequence ends the name
        }
        bool whole = true;
        for (size_t k = 1; k < length; ++k) {
            whole = whole && (static_cast<unsigned char>(name[i + k]) & 0xC0) == 0x80;
        }
        if (!whole) {
            break;
        }
        out.append(name.substr(i, length));
        i += length;
        // The limit counts characters, not bytes: 30 two-byte letters keep all 60 bytes.
        ++chars;
    }
    return out;
}

bool IsValidTime(const plat::SYSTEMTIME& time) {
    uint64_t fileTime = 0;
    // The conversion serves only as the range check; the file time it produces is discarded.
    return plat::SystemTimeToFileTime(time, fileTime);
}

std::optional<plat::SYSTEMTIME> ReadTimeRecord(std::span<const uint8_t, 16> bytes) {
    plat::SYSTEMTIME time{};
    plat::ReadLE(bytes, time);
    if (!IsValidTime(time)) {
        return std::nullopt;
    }
    return time;
}

std::string SpeedNote(int speed, const std::string& forwardFormat, const std::string& backwardFormat) {
    const std::string* format = nullptr;
    long value = 0;
    if (speed >= 2) {
        format = &forwardFormat;
        value = speed;
    } else if (speed <= -2) {
        format = &backwardFormat;
        value = -static_cast<long>(speed);
    }
    if (format == nullptr) {
        return {};
    }
    // The format comes from the string table: only its one "%ld" is filled.
    std::string out;
    // Filled by replacing text rather than by printf, so any other percent sign stays as it is.
    // "%ldx" at speed 4 gives "4x"; a format without "%ld" is returned unchanged.
    const size_t at = format->find("%ld");
    if (at == std::string::npos) {
        return *format;
    }
    out = format->substr(0, at) + std::to_string(value) + format->substr(at + 3);
    return out;
}

DragStep ComputeDrag(int dx, int dy, int width, int height) {
    const int ax = std::abs(dx);
    const int ay = std::abs(dy);
    // Both axes must be under 5 pixels to count as a stop; a drag of (0, 5) already steers.
    if (ax < 5 && ay < 5) {
        return DragStep{kDewarpStop, 0, kCursorMove};
    }
    // Axis lengths less than 7 apart make a diagonal: (20, -15) steers up right, (20, -10) plain
    // right.
    const bool diagonal = std::abs(ax - ay) < 7;
    const bool up = dy < 0;
    const bool left = dx < 0;
    int speed = 0;
    bool vertical = false;
    bool horizontal = false;
    if (ax <= ay) {
        // The longer axis sets the speed as a percentage of the client size: 50 pixels of 200 give
        // 25. A size of 0 gives 100 instead of a division by zero.
        speed = height > 0 ? ay * 100 / height : 100;
        vertical = true;
        horizontal = diagonal;
    } else {
        speed = width > 0 ? ax * 100 / width : 100;
        horizontal = true;
        vertical = diagonal;
    }
    speed = std::min(speed, 100);
    struct Direction {
        int command;
        int cursor;
    };
    Direction d{};
    if (vertical && horizontal) {
        d = up ? (left ? Direction{kDewarpUpLeft, 2361} : Direction{kDewarpUpRight, 2363})
               : (left ? Direction{kDewarpDownLeft, 2359} : Direction{kDewarpDownRight, 2360});
    } else if (vertical) {
        d = up ? Direction{kDewarpUp, 2358} : Direction{kDewarpDown, 2356};
    } else {
        d = left ? Direction{kDewarpLeft, 2004} : Direction{kDewarpRight, 2355};
    }
    return DragStep{d.command, speed, d.cursor};
}

TextPos CCornerStack::Place(int corner, int textWidth, int textHeight, int clientWidth, int clientHeight) {
    // An unknown corner gets the origin and counts no line; the check also protects the index into
    // m_lines.
    if (corner < 0 || corner > 3) {
        return TextPos{0, 0};
    }
    const bool right = corner == 1 || corner == 3;
    const bool bottom = corner >= 2;
    int& lines = m_lines[static_cast<size_t>(corner)];
    TextPos pos;
    pos.x = right ? clientWidth - textWidth - 3 : 3;
    // Top corners grow downwards and bottom ones upwards. With a text height of 12, top lines
    // start at 1, 16, 31, and in a client height of 240 bottom lines start at 225, 210.
    pos.y = bottom ? clientHeight - (lines + 1) * (textHeight + 3) : (textHeight + 3) * lines + 1;
    ++lines;
    return pos;
}

namespace {

struct LayoutCommand {
    int command;
    int type;
    int windows; // the layout's window count: greyed below it (0: never)
};

// Command 2393 carries type 0, which ResolveLayoutType turns into a type chosen from the camera
// count.
constexpr LayoutCommand kLayoutCommands[] = {
    {140, 1, 0},    {141, 2, 4},    {142, 5, 9},    {143, 9, 16},   {2391, 10, 25}, {2392, 11, 36}, {2393, 0, 0},
    {2419, 3, 6},   {2420, 6, 7},   {2421, 7, 10},  {2422, 8, 13},  {2433, 4, 8},   {3115, 12, 49}, {3116, 13, 64},
};

} // namespace

std::optional<int> LayoutTypeOfCommand(int commandId) {
    for (const LayoutCommand& c : kLayoutCommands) {
        if (c.command == commandId) {
            return c.type;
        }
    }
    return std::nullopt;
}

int ResolveLayoutType(int requested, int cameraCount, bool singleCamera) {
    if (singleCamera) {
        return 1;
    }
    if (requested == 0) {
        return CLayoutInfo().GetLayoutType(cameraCount);
    }
    return requested;
}

bool IsLayoutCommandGreyed(int commandId, int cameraCount) {
    for (const LayoutCommand& c : kLayoutCommands) {
        if (c.command == commandId) {
            // Command 143 needs 16 windows, so it is greyed with 15 cameras and enabled with 16.
            return cameraCount < c.windows;
        }
    }
    return false;
}

std::array<uint8_t, 64> ShownCameras(std::span<const int> windowCameras, int maximizedWindow) {
    std::array<uint8_t, 64> shown{};
    const auto mark = [&](int camera) {
        if (IsCameraInRange(camera)) {
            shown[static_cast<size_t>(camera)] = 1;
        }
    };
    // An index outside the span counts as nothing maximized, and all windows are marked. If the
    // maximized window has no valid camera, the result is all zeros.
    if (maximizedWindow >= 0 && static_cast<size_t>(maximizedWindow) < windowCameras.size()) {
        mark(windowCameras[static_cast<size_t>(maximizedWindow)]);
        return shown;
    }
    for (const int camera : windowCameras) {
        mark(camera);
    }
    return shown;
}

} // namespace rplay
