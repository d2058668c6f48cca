/*
 * Moves the recording settings between the registry and a RecSettings value. LoadRecSettings reads
 * each value with a default, corrects some of them and queues certain corrections in a batch that
 * it commits at the end; NormaliseDriveTable then settles the drive table in memory.
 * SaveRecSettings writes the value back in a batch of its own. Both use RecordKey and DriveKey, so
 * the names they read and write stay in step.
 */
#include "client/recording/RecSettings.h"

#include "client/core/Settings.h"
#include "platform/file/FileSystem.h"
#include "platform/registry/RegBatch.h"
#include "platform/registry/RegistryTypes.h"

#include <string_view>

namespace {

// No separator is added: "App\" gives "App\Record", while "App" gives "AppRecord". The caller's
// key has to end the way the path needs.
std::string RecordKey(const std::string& settingsKey) {
    return settingsKey + "Record";
}

// Numbers start at 1 while the table starts at 0, so entry 0 is stored under "Drv1" and entry 25
// under "Drv26".
std::string DriveKey(const std::string& settingsKey, int number) {
    return settingsKey + "Drv" + std::to_string(number);
}

bool HasSeparator(std::string_view text) {
    // ':' and '\' named a drive or folder where the title came from; '/' does here.
    return text.find_first_of(":\\/") != std::string_view::npos;
}

} // namespace

std::string DefaultDvdRobotLabel(const std::string& programFolder) {
    return programFolder + "/Label/DVDLabel.std";
}

// Recounts from the letters, so a driveCount set earlier does not matter. Entry 0 decides on the
// fall-back: when it is empty the count becomes 1, whatever later entries hold.
void NormaliseDriveTable(RecDriveSettings& drives) {
    drives.driveCount = 0;
    for (const RecDriveEntry& entry : drives.drives) {
        if (entry.letter != 0) {
            ++drives.driveCount;
        }
    }
    if (drives.drives[0].letter == 0) {
        drives.driveCount = 1;
        drives.drives[0] = {'C', 95};
    }
}

RecSettings LoadRecSettings(const std::string& settingsKey, const std::string& programFolder) {
    const std::string key = RecordKey(settingsKey);
    RecSettings s;
    plat::RegBatch writeBack(plat::RegRoot::CurrentUser);

    s.drives.circular = RegGetBool(key, "Circular", true);
    s.sound = RegGetBool(key, "Sound", false);
    s.recordDays = RegGetInt(key, "RecordDays", 7);
    s.drives.recFileSizeMiB = RegGetInt(key, "RecFileSize", kRecMinFileSizeMiB);
    if (s.drives.recFileSizeMiB < kRecMinFileSizeMiB) {
        s.drives.recFileSizeMiB = kRecMinFileSizeMiB;
    }
    // Queued after the clamp, so a stored 8 is replaced by 16. SaveRecSettings leaves this value
    // out, which makes this the one place here that stores it.
    writeBack.SetDword(key, "RecFileSize", static_cast<uint32_t>(s.drives.recFileSizeMiB));

    s.dvdRobotPlaybackDrive = RegGetString(key, "DVDRobotPlaybackDrive", "D:");
    const std::string defaultLabel = DefaultDvdRobotLabel(programFolder);
    s.dvdRobotLabel = RegGetString(key, "DVDRobotLabel", defaultLabel.c_str());
    // The default label takes over without a check that it exists itself, so a missing default is
    // chosen and written again on each load.
    if (!plat::FileExists(s.dvdRobotLabel)) {
        s.dvdRobotLabel = defaultLabel;
        writeBack.SetString(key, "DVDRobotLabel", s.dvdRobotLabel);
    }
    s.dvdRobotTitle = RegGetString(key, "DVDRobotTitle", "");
    if (HasSeparator(s.dvdRobotTitle)) {
        s.dvdRobotTitle.clear();
        writeBack.SetString(key, "DVDRobotTitle", s.dvdRobotTitle);
    }
    s.dvdRobotEnginePath = RegGetString(key, "DVDRobotEnginePath", "");
    if (!plat::FileExists(s.dvdRobotEnginePath)) {
        s.dvdRobotEnginePath.clear();
        writeBack.SetString(key, "DVDRobotEnginePath", s.dvdRobotEnginePath);
    }

    s.dvdRobotSendAlarmEmail = RegGetBool(key, "DVDRobotSendAlarmEmail", false);
    s.dvdRobotType = RegGetInt(key, "DVDRobotType", 0);
    s.dvdRobotRecordingSpeed = RegGetInt(key, "DVDRobotRecordingSpeed", 2);
    s.maxRecordingSize = RegGetDword(key, "MaxRecordingSize", kRecMinMaxRecordingSize);
    // Raised in memory only, unlike RecFileSize: a stored 1000 is used as 4350 and stays 1000 in
    // the registry until SaveRecSettings runs.
    if (s.maxRecordingSize < kRecMinMaxRecordingSize) {
        s.maxRecordingSize = kRecMinMaxRecordingSize;
    }
    s.quality = RegGetInt(key, "Quality", 6500);
    s.vCompressorId = RegGetDword(key, "VCompressorID", kRecFourCCMjpg);

    for (int n = 1; n <= 26; ++n) {
        const std::string driveKey = DriveKey(settingsKey, n);
        const std::string letter = RegGetString(driveKey, "Letter", "");
        RecDriveEntry& entry = s.drives.drives[static_cast<size_t>(n - 1)];
        // Only the first character counts, so "D:" and "D" both give 'D'. An empty or absent value
        // gives 0, the mark of an unused entry.
        entry.letter = letter.empty() ? 0 : letter[0];
        entry.usage = RegGetInt(driveKey, "Usage", 100);
    }
    // Has to follow the loop, as it counts the letters just read. A fall-back to C: is not queued
    // in writeBack, so it is stored only by a later save.
    NormaliseDriveTable(s.drives);
    // The returned settings carry the corrections whether or not the registry accepts them.
    writeBack.Commit();
    return s;
}

bool SaveRecSettings(const RecSettings& s, const std::string& settingsKey) {
    const std::string key = RecordKey(settingsKey);
    plat::RegBatch batch(plat::RegRoot::CurrentUser);
    batch.SetDword(key, "Circular", s.drives.circular ? 1 : 0);
    batch.SetDword(key, "Sound", s.sound ? 1 : 0);
    batch.SetString(key, "DVDRobotPlaybackDrive", s.dvdRobotPlaybackDrive);
    batch.SetString(key, "DVDRobotLabel", s.dvdRobotLabel);
    batch.SetString(key, "DVDRobotTitle", s.dvdRobotTitle);
    batch.SetString(key, "DVDRobotEnginePath", s.dvdRobotEnginePath);
    batch.SetDword(key, "DVDRobotSendAlarmEmail", s.dvdRobotSendAlarmEmail ? 1 : 0);
    batch.SetDword(key, "DVDRobotType", static_cast<uint32_t>(s.dvdRobotType));
    batch.SetDword(key, "DVDRobotRecordingSpeed", static_cast<uint32_t>(s.dvdRobotRecordingSpeed));
    batch.SetDword(key, "RecordDays", static_cast<uint32_t>(s.recordDays));
    batch.SetDword(key, "MaxRecordingSize", s.maxRecordingSize);
    batch.SetDword(key, "Quality", static_cast<uint32_t>(s.quality));
    batch.SetDword(key, "VCompressorID", s.vCompressorId);
    for (int n = 1; n <= 26; ++n) {
        const RecDriveEntry& entry = s.drives.drives[static_cast<size_t>(n - 1)];
        const std::string driveKey = DriveKey(settingsKey, n);
        // Unused entries are written too, as empty strings. Skipping them would leave the letter
        // of a removed drive in place, and the next load would bring it back.
        batch.SetString(driveKey, "Letter", entry.letter ? std::string(1, entry.letter) : std::string());
        batch.SetDword(driveKey, "Usage", static_cast<uint32_t>(entry.usage));
    }
    return batch.Commit() == plat::ERROR_SUCCESS;
}
