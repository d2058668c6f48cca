/*
 * Holds the wording of the disc pages: names for profiles and media types, speeds, times, burn
 * steps and the end line. The functions keep no state and depend only on their arguments. Unknown
 * codes get a fallback text or an empty string rather than an error.
 */
#include "controls/disc/DiscTexts.h"

#include <cstdio>

namespace kxdisc {

std::string ProfileName(int profile)
{
    switch (profile) {
    case 1: return "NonRemovable Disk";
    case 2: return "Removable Disk";
    case 3: return "Magneto-Optical Erasable";
    case 4: return "Write Once Optical";
    case 5: return "AS Magneto-Optical";
    case 8: return "CD-ROM";
    case 9: return "CD-R";
    case 10: return "CD-RW/CD+RW";
    case 16: return "DVD-ROM";
    case 17: return "DVD-R";
    case 18: return "DVD-RAM";
    case 19: return "DVD-RW";
    case 20: return "DVD-RW Seq";
    case 21:
    case 22: return "DVD-R Dual Layer";
    case 26: return "DVD+RW";
    case 27: return "DVD+R";
    case 32:
    case 33:
    case 34: return "Deprecated";
    case 42: return "DVD+RW DL";
    case 43: return "DVD+R Dual Layer";
    case 64: return "Blu-ray DVD (BD-ROM)";
    case 65: return "Blu-ray DVD Write Once Seq";
    case 66: return "Blu-ray DVD Write Once Rand";
    case 67: return "Blu-ray Rewritable media";
    case 80: return "HD DVD-ROM";
    case 81: return "HD DVD-R";
    case 82: return "HD DVD-RAM";
    case 65535: return "Nonstandard drive.";
    default: return "Invalid";
    }
}

std::string MediaTypeName(int mediaType)
{
    static const char* const names[] = {
        "CD-ROM or CD-R/RW", "CD-R", "CD-RW", "DVD-ROM", "DVD-RAM", "DVD+R", "DVD+RW",
        "DVD+R Dual Layer", "DVD-R", "DVD-RW", "DVD-R Dual Layer", "random-access writes", "DVD+RW DL",
        "HD DVD-ROM", "HD DVD-R", "HD DVD-RAM", "Blu-ray DVD (BD-ROM)", "Blu-ray media",
        "Blu-ray Rewritable media",
    };
    // Types count from 1 and the table from 0, hence the subtraction. The bounds must match the 19
    // names above if an entry is added.
    if (mediaType >= 1 && mediaType <= 19)
        return names[mediaType - 1];
    return "Unknown Media Type";
}

bool IsCdMedia(int mediaType)
{
    return mediaType >= 1 && mediaType <= 3;
}

bool IsKnownMediaType(int mediaType)
{
    return mediaType != 0;
}

int64_t SectorsPerSecond(int kiloBytesPerSecond)
{
    return kiloBytesPerSecond <= 0 ? 0 : static_cast<int64_t>(kiloBytesPerSecond) * 1000 / 2048;
}

// Adding unit - 1 before dividing rounds up, which makes up for the fraction SectorsPerSecond cuts
// off. For a DVD, 5540 kB/s becomes 2705 sectors per second, and (2705 + 679) / 680 gives "4x".
std::string SpeedText(int64_t sectorsPerSecond, int mediaType)
{
    const int64_t unit = IsCdMedia(mediaType) ? 75 : 680;
    const int64_t speed = sectorsPerSecond <= 0 ? 0 : (sectorsPerSecond + unit - 1) / unit;
    return std::to_string(speed) + "x";
}

// Minutes are not folded into hours: 125 gives "2:05" and 3600 gives "60:00".
std::string TimeText(int32_t seconds)
{
    if (seconds < 1)
        return "0:00";
    char text[32];
    std::snprintf(text, sizeof text, "%d:%02d", seconds / 60, seconds % 60);
    return text;
}

std::string ActionText(int action)
{
    switch (action) {
    case 0: return "Validating current media...";
    case 1: return "Formatting media...";
    case 2: return "Initializing hardware...";
    case 3: return "Optimizing laser intensity...";
    case 5: return "Finalizing writing...";
    case 6: return "Completed!";
    // Writing (4) ends up here too; the burn page composes that line itself and ignores an empty
    // text.
    default: return {};
    }
}

// A text that is present but empty differs from no text: with a success code the former returns an
// empty line, the latter the success sentence. kFailed without a text gives "Burn failed! Error:
// 0x80004005".
std::string EndText(int32_t code, const std::optional<std::string>& text)
{
    char line[64];
    if (text) {
        if (code >= 0)
            return *text;
        std::snprintf(line, sizeof line, " - Error:0x%08X", static_cast<uint32_t>(code));
        return *text + line;
    }
    if (code >= 0)
        return "Burn process completed successfully.";
    std::snprintf(line, sizeof line, "Burn failed! Error: 0x%08x", static_cast<uint32_t>(code));
    return line;
}

// Replaces the first "%s" only and inserts the value literally, so percent signs in a path or
// address are not read as a format.
std::string FormatS(const std::string& format, const std::string& value)
{
    const size_t at = format.find("%s");
    if (at == std::string::npos)
        return format;
    return format.substr(0, at) + value + format.substr(at + 2);
}

} // namespace kxdisc
