#pragma once

#include "controls/taskowiz/rules/WizardState.h"

#include <array>
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <vector>

// The archive pages' rules: the proposed file name and its folder, the
// camera choice (one camera for MP4), the request that Next on the settings
// page raises, and the progress page's state. Paths use '/'.
namespace taskowiz {

// "mjpg" read as a little-endian 32-bit number.
inline constexpr uint32_t kCompressorMjpg = 0x67706A6D;

struct ListChoice {
    const char* text;
    int32_t value;
};
inline constexpr std::array<ListChoice, 4> kResolutions{{
    {"320x240", 0}, {"352x240", 1}, {"640x480", 2}, {"704x480", 3}}};
inline constexpr std::array<ListChoice, 7> kBitRates{{{"180 kbit/s", 0},
                                                      {"300 kbit/s", 1},
                                                      {"500 kbit/s", 2},
                                                      {"850 kbit/s", 3},
                                                      {"1000 kbit/s", 4},
                                                      {"1250 kbit/s", 5},
                                                      {"1500 kbit/s", 6}}};
inline constexpr int kDefaultResolution = 0; // "320x240"
inline constexpr int kDefaultBitRate = 2;    // "500 kbit/s"

// ".kxa" or ".mp4".
const char* KindExtension(ArchiveKind kind);
// The file name part of path gets the kind's extension, replacing the one it
// has or added when it has none.
std::string WithKindExtension(const std::string& path, ArchiveKind kind);
// The text before the last '/', or "" without one.
std::string FolderOf(const std::string& path);
// The stored folder when it is set and exists, else the documents folder.
std::string ChooseFolder(const std::string& stored, const std::string& documents,
                         const std::function<bool(const std::string&)>& folderExists);
// "<folder>/<start as %d_%b_%Y_%H_%M_%S>" with the kind's extension.
std::string ProposedFileName(const std::string& folder, double start, ArchiveKind kind);
// The current name moved into folder, with the kind's extension.
std::string MovedFileName(const std::string& folder, const std::string& current, ArchiveKind kind);

// One row of the camera list: a camera without access has no check box.
struct CameraRow {
    bool access = true;
    bool checked = false;
};
std::vector<CameraRow> InitialRows(const WizardState& state);
bool AnyChecked(std::span<const CameraRow> rows);
// Switching to MP4: of several checked cameras only the first stays.
void KeepFirstChecked(std::span<CameraRow> rows);
// A camera became checked while MP4 is chosen: every other one is cleared.
void CheckOnly(std::span<CameraRow> rows, size_t index);

struct ArchiveOptions {
    ArchiveKind kind = ArchiveKind::Archive;
    bool sound = false;
    bool split = false;
    int32_t resolution = kDefaultResolution;
    int32_t bitRate = kDefaultBitRate;
};

// What Next on the settings page asks of the host: CreateKXArchive (file,
// start, end, cameras, 0, sound 1/0, split 4/0) or CreateAVI (file, start,
// end, camera, sound camera or -1, resolution, compressor, bit rate).
struct ArchiveRequest {
    int32_t event = 0;
    std::string file;
    double start = kNoDate;
    double end = kNoDate;
    // Bit i: camera i (64 cameras; the low 32 bits as a 32-bit mask had them).
    uint64_t cameras = 0;
    int32_t lastCamera = -1;
    int32_t sound = 0;
    int32_t split = 0;
    int32_t resolution = 0;
    uint32_t compressor = 0;
    int32_t bitRate = 0;
    ArchiveKind kind = ArchiveKind::Archive;
};
ArchiveRequest BuildRequest(const std::string& file, double selectedStart, double selectedEnd,
                            std::span<const CameraRow> rows, const ArchiveOptions& options);

// The progress page: the host's percentages until 100 completes the archive,
// which joins the media list once.
struct ArchiveProgress {
    bool completed = false;
    int percent = 0;

    void Restart();
    // True when this report completed the archive.
    bool Report(int percent, WizardState& state);
};

} // namespace taskowiz
