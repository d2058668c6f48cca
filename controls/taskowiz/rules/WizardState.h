#pragma once

#include <array>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

// What the task wizard's pages share: filled by the host through the
// control's members, read and written by the pages through their sheet.
// Dates are OLE dates (local wall time); a date that is not valid (NaN,
// infinite, out of range) is kept where the host put it, so that the spans
// stay in pairs, and matches nothing.
namespace taskowiz {

inline constexpr int kMaxCameras = 64;
inline constexpr double kNoDate = std::numeric_limits<double>::quiet_NaN();

struct CameraEntry {
    std::string name;
    bool access = true;
};

struct RecordingFile {
    std::string path;
    double start = kNoDate;
    double end = kNoDate;
};

// The kind of the last archive request.
enum class ArchiveKind : int32_t { Archive = 0, Mp4 = 1 };

struct WizardState {
    WizardState();

    // Properties.
    std::string userName;
    int16_t numCameras = 0;
    std::string registryKey;
    std::string appPath;

    // Recording and archive spans: element 2k starts span k, 2k + 1 ends it.
    std::vector<double> recordings;
    std::vector<double> archives;
    std::vector<RecordingFile> recordingFiles;
    // Files chosen for a disc; the burn list and, at the same index, the
    // folder on the disc of each entry ("" = the root).
    std::vector<std::string> mediaList;
    std::vector<std::string> burnList;
    std::vector<std::string> burnFolders;

    double selectedStart = kNoDate;
    double selectedEnd = kNoDate;
    int32_t wizardType = -1;
    int32_t parentApp = -1;
    uint64_t freeBytes = 0;
    std::string volumeLabel;
    std::string targetFile;
    std::array<CameraEntry, kMaxCameras> cameras;
    // How many cameras the archive settings page lists.
    int cameraCount = kMaxCameras;
    ArchiveKind archiveKind = ArchiveKind::Archive;

    // A new wizard of this type: the type is kept and the disc lists emptied.
    void BeginWizard(int32_t type);
    // NumCameras: the wizard lists that many cameras (0 to 64).
    void SetNumCameras(int16_t count);
    // False, and nothing changed, for an id outside 0 to 63.
    bool SetCameraInfo(int id, const std::string& name, int32_t access);
    void RemoveRecordings();
    // Appends a finished archive to the media list unless it is there; true
    // when it was added.
    bool AddMedia(const std::string& path);
};

} // namespace taskowiz
