#pragma once

#include "client/recording/RecDrives.h"

#include <cstdint>
#include <string>

// The recording settings as the recording manager keeps them: loaded once,
// changed by the recording settings wizard, saved when it finishes. They live
// under the settings key + "Record", the drive table under the settings key +
// "Drv1" .. "Drv26".
inline constexpr uint32_t kRecFourCCMjpg = 0x67706A6D; // 'mjpg'
inline constexpr int kRecMinFileSizeMiB = 16;
inline constexpr uint32_t kRecMinMaxRecordingSize = 4350;

struct RecSettings {
    int32_t quality = 6500;
    int32_t recordDays = 7;
    bool sound = false;
    bool dvdRobotSendAlarmEmail = false;
    int32_t dvdRobotType = 0;
    int32_t dvdRobotRecordingSpeed = 2;
    std::string dvdRobotPlaybackDrive = "D:";
    std::string dvdRobotLabel;
    std::string dvdRobotEnginePath;
    std::string dvdRobotTitle;
    uint32_t maxRecordingSize = kRecMinMaxRecordingSize;
    uint32_t vCompressorId = kRecFourCCMjpg;
    // Circular, RecFileSize and the drive table, as the drive rules read them.
    RecDriveSettings drives;
};

// The label file the disc robot uses unless told otherwise.
std::string DefaultDvdRobotLabel(const std::string& programFolder);

// Loads every value (user hive, machine hive, default) and corrects what is
// out of place, writing the corrections back as one batch: RecFileSize below
// 16 (always written back), a label or engine file that is not there, a title
// that holds a drive or folder separator.
RecSettings LoadRecSettings(const std::string& settingsKey, const std::string& programFolder);
// Writes every value but RecFileSize, and all 26 drive entries, as one batch.
bool SaveRecSettings(const RecSettings& settings, const std::string& settingsKey);
// The drive count and the fall-back to C: at 95 % when entry 0 is empty.
void NormaliseDriveTable(RecDriveSettings& drives);
