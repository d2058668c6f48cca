#pragma once

#include "client/recording/RecDrives.h"
#include "client/recording/RecSettings.h"

#include <cstdint>
#include <string>
#include <vector>

// The rules of the recording settings wizard's two pages over a copy of the
// recording manager's settings; nothing reaches the manager before Finish.
namespace recording_pages {

inline constexpr int kQualityMin = 3000;
inline constexpr int kQualityMax = 8500;

// Step 1: circular recording, sound and picture quality.
struct OptionsPage {
    bool circular = true;
    bool sound = false;
    int quality = 6500; // the slider's position
};
OptionsPage InitOptions(const RecSettings& settings);
void SetQuality(OptionsPage& page, int position);
// The edit beside the slider ("%4d").
std::string QualityText(int quality);
// Quality is the slider's position even when it never moved; the codec is
// always MJPEG.
void ApplyOptions(const OptionsPage& page, RecSettings& settings);

// Step 2: the share of each drive that recording may fill.
struct DriveRow {
    char letter = 0;
    uint64_t sizeMB = 0;
    uint64_t freeMB = 0;
    int usage = 0; // percent
    RecDriveType type = RecDriveType::Fixed;
};
struct DrivesPage {
    std::vector<DriveRow> rows; // in letter order
    int selected = -1;
    int usageEdit = 0; // the up-down control's position, applied only by "Apply"
};
// Every mapped letter A..Z whose drive is fixed or remote (removable and
// optical drives never show), with its space and the manager's usage for it
// (0 when the manager has none).
DrivesPage InitDrives(const IRecDrives& drives, const RecDriveSettings& settings);
void SelectDrive(DrivesPage& page, int row);
// The text typed into the "Use ( %)" edit: clamped to 0..100, not a number 0.
void TypeUsage(DrivesPage& page, const std::string& text);
void SetUsagePosition(DrivesPage& page, int position);
// "Apply": the selected drive takes the up-down position.
void ApplyUsage(DrivesPage& page);
// The manager's drive table: the drives with usage above 0, in letter order.
void ApplyDriveTable(const DrivesPage& page, RecDriveSettings& settings);

// Texts of the list and the properties.
std::string DriveText(char letter);                  // "C:"
std::string SizeGbListText(uint64_t megabytes);      // "%8.2f"
std::string SizeGbText(uint64_t megabytes);          // "%7.2f"
std::string UsageText(int usage);                    // "%ld"
std::string UsageGbText(int usage, uint64_t sizeMB); // position x size / 100 / 1000, "%7.2f"

} // namespace recording_pages
