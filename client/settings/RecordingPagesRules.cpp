/*
 * Holds the state behind two recording pages and formats their texts. Init functions read the
 * settings and bring values into range; ApplyOptions and ApplyDriveTable write them back. A
 * drive's percentage passes through two stages: typing or moving the control changes only
 * usageEdit, and ApplyUsage copies it into the selected row. ApplyDriveTable reads the rows alone.
 */
#include "client/settings/RecordingPagesRules.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>

namespace recording_pages {

namespace {

// Output is cut at 63 characters plus the terminator. The argument types must match the
// conversions in the format.
template <class... Args> std::string Format(const char* format, Args... args) {
    char text[64];
    std::snprintf(text, sizeof text, format, args...);
    return text;
}

} // namespace

OptionsPage InitOptions(const RecSettings& settings) {
    OptionsPage page;
    page.circular = settings.drives.circular;
    page.sound = settings.sound;
    // A stored quality of 0 becomes 3000 here, and ApplyOptions writes that back.
    page.quality = std::clamp(settings.quality, kQualityMin, kQualityMax);
    return page;
}

void SetQuality(OptionsPage& page, int position) {
    page.quality = std::clamp(position, kQualityMin, kQualityMax);
}

std::string QualityText(int quality) {
    return Format("%4d", quality);
}

void ApplyOptions(const OptionsPage& page, RecSettings& settings) {
    settings.drives.circular = page.circular;
    settings.sound = page.sound;
    settings.quality = page.quality;
    settings.vCompressorId = kRecFourCCMjpg;
}

DrivesPage InitDrives(const IRecDrives& drives, const RecDriveSettings& settings) {
    DrivesPage page;
    for (char letter = 'A'; letter <= 'Z'; ++letter) {
        const RecDriveType type = drives.Type(letter);
        if (type != RecDriveType::Fixed && type != RecDriveType::Remote) {
            continue;
        }
        DriveRow row;
        row.letter = letter;
        row.type = type;
        // A failed query may have filled in one of the two sizes, so both are reset; the drive is
        // still listed.
        if (!drives.SpaceMB(letter, row.sizeMB, row.freeMB)) {
            row.sizeMB = row.freeMB = 0;
        }
        // The first entry for a letter wins, and a drive without one keeps usage 0.
        for (const RecDriveEntry& entry : settings.drives) {
            if (entry.letter == letter) {
                row.usage = std::clamp(entry.usage, 0, 100);
                break;
            }
        }
        page.rows.push_back(row);
    }
    SelectDrive(page, 0);
    return page;
}

// Any row out of range, -1 included, selects the last one. Loading usageEdit from the row drops a
// percentage that was not applied.
void SelectDrive(DrivesPage& page, int row) {
    const int count = static_cast<int>(page.rows.size());
    if (count == 0) {
        page.selected = -1;
        return;
    }
    if (row < 0 || row >= count) {
        row = count - 1;
    }
    page.selected = row;
    page.usageEdit = page.rows[static_cast<size_t>(row)].usage;
}

void TypeUsage(DrivesPage& page, const std::string& text) {
    // strtol sets errno on overflow but never clears it, so an old ERANGE would be mistaken for a
    // new one. "abc" gives 0, "40%" gives 40 and "250" gives 100.
    errno = 0;
    char* end = nullptr;
    const long value = std::strtol(text.c_str(), &end, 10);
    if (end == text.c_str() || errno == ERANGE) {
        // Out of long's range still has a sign that says which end it is.
        page.usageEdit = errno == ERANGE && value > 0 ? 100 : 0;
        return;
    }
    page.usageEdit = static_cast<int>(std::clamp(value, 0L, 100L));
}

void SetUsagePosition(DrivesPage& page, int position) {
    page.usageEdit = std::clamp(position, 0, 100);
}

void ApplyUsage(DrivesPage& page) {
    if (page.selected >= 0 && page.selected < static_cast<int>(page.rows.size())) {
        page.rows[static_cast<size_t>(page.selected)].usage = page.usageEdit;
    }
}

// Rebuilds the table from nothing, so drives no longer among the rows disappear from it. Once the
// table is full, further rows are left out.
void ApplyDriveTable(const DrivesPage& page, RecDriveSettings& settings) {
    settings.drives.fill(RecDriveEntry{0, 0});
    settings.driveCount = 0;
    for (const DriveRow& row : page.rows) {
        if (row.usage > 0 && settings.driveCount < static_cast<int>(settings.drives.size())) {
            settings.drives[static_cast<size_t>(settings.driveCount++)] = {row.letter, row.usage};
        }
    }
}

std::string DriveText(char letter) {
    return std::string(1, letter) + ":";
}

std::string SizeGbListText(uint64_t megabytes) {
    return Format("%8.2f", static_cast<double>(megabytes) / 1000.0);
}

std::string SizeGbText(uint64_t megabytes) {
    return Format("%7.2f", static_cast<double>(megabytes) / 1000.0);
}

std::string UsageText(int usage) {
    return Format("%ld", static_cast<long>(usage));
}

// Counts 1000 MB to the GB, as the size texts do: 25 percent of 80000 MB is 20.00. Converting to
// double first keeps the fraction.
std::string UsageGbText(int usage, uint64_t sizeMB) {
    return Format("%7.2f", usage * static_cast<double>(sizeMB) / 100.0 / 1000.0);
}

} // namespace recording_pages
