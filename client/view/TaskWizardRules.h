#pragma once

#include <array>
#include <cstdint>
#include <optional>

// The rules of the task wizard as the main view drives it: what each task
// command checks and asks for, and how the wizard's export requests are read.
namespace taskwizard {

inline constexpr int kCommandPlayback = 32830;
inline constexpr int kCommandArchive = 32831;
inline constexpr int kCommandDisc = 32832;
inline constexpr int kCommandBackup = 3119;

inline constexpr int kWizardPlayback = 1;
inline constexpr int kWizardDisc = 2;
inline constexpr int kWizardArchive = 3;
inline constexpr int kWizardBackup = 6;

// The events the wizard raises.
inline constexpr int kEventPlayRecording = 1;
inline constexpr int kEventKillCreateArchive = 2;
inline constexpr int kEventCreateKXArchive = 3;
inline constexpr int kEventCreateAVI = 4;
inline constexpr int kEventCompleted = 5;

// "mjpg" read as a little-endian 32-bit number.
inline constexpr uint32_t kCodecMjpg = 0x67706A6D;
inline constexpr int kMaxCameras = 64;

struct TaskCommand {
    int fillMode;
    int wizardType;
    bool needsRecordings;   // else "There are no available recordings."
    bool needsRecordingOff; // else the "Backup" message
};
std::optional<TaskCommand> CommandOf(int commandId);

// The cameras an archive request selects: bit i of the mask selects camera
// window i. A 32-bit mask selects windows 0..31 only (its top bit is a camera,
// not a sign).
std::array<bool, kMaxCameras> SelectionFromMask(uint64_t mask);

// An MP4 request as the wizard raises it: camera, sound (-1 none),
// resolution choice and compressor; its bit rate is not used.
struct VideoRequest {
    int32_t camera = 0;
    int32_t sound = -1;
    int32_t sizeChoice = 0;
    uint32_t compressor = 0;
};
// A request names a camera of the view, a sound of none or of a camera, and
// the one compressor the export writes; anything else starts nothing.
bool IsValidVideoRequest(const VideoRequest& request, int cameraCount);

} // namespace taskwizard
