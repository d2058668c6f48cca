#pragma once

#include "platform/time/SystemTime.h"

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

// The rules of the local playback dialog, free of windows: the transport and
// jog-dial tables, the time selection, the sound channel choice, the texts of
// the recordings tree and the save dialogs' defaults and estimates.
namespace playdlg {

// Transport commands (tool bar ids).
inline constexpr int kPrevRecording = 1288;
inline constexpr int kFastRewind = 771;
inline constexpr int kRewind = 772;
inline constexpr int kStop = 773;
inline constexpr int kPlay = 774;
inline constexpr int kForward = 777;
inline constexpr int kFastForward = 778;
inline constexpr int kNextRecording = 1289;

// Play states of the dialog.
inline constexpr int kStateStopped = 0;
inline constexpr int kStatePlaying = 1;
inline constexpr int kStateFastForward = 2;
inline constexpr int kStateFastRewind = 3;
inline constexpr int kStateStepForward = 4;
inline constexpr int kStateStepBack = 5;

// Fast speeds double up to this factor; further presses keep it.
inline constexpr int kMaxFastSpeed = 64;

// What the dialog asks of its player after a command.
enum class PlayerCall { None, Pause, Play, StepForward, StepBack, NextRecording, PrevRecording };

struct Transport {
    int state = kStateStopped;
    int speed = 0;
    friend bool operator==(const Transport&, const Transport&) = default;
};

struct TransportResult {
    Transport next;
    PlayerCall call = PlayerCall::None;
};

// A transport command from the given state; unknown ids change nothing.
TransportResult ApplyTransport(const Transport& now, int command);
// Whether the transport button shows checked in that state.
bool IsTransportChecked(int command, int state);

// The jog dial: a slider 0..24 resting at 10.
inline constexpr int kJogMin = 0;
inline constexpr int kJogMax = 24;
inline constexpr int kJogRest = 10;

struct JogResult {
    Transport next;
    PlayerCall call = PlayerCall::None;
    std::optional<int> snapTo; // where the slider snaps back to
};
// The slider released (or moved) at position; nothing when it is where the
// last applied position was.
std::optional<JogResult> ApplyJog(int position, int lastPosition, const Transport& now);
// Where the slider belongs for a play state and speed (clamped to 0..24).
int JogPlacement(const Transport& t);

// The time selection of the time line, in seconds since the epoch.
struct Selection {
    int64_t start = 0;
    int64_t end = 0;
    bool exists = false;
    friend bool operator==(const Selection&, const Selection&) = default;
};
Selection MarkStart(const Selection& s, int64_t now);
Selection MarkEnd(const Selection& s, int64_t now);
inline constexpr int64_t kMinSaveSeconds = 5;
// A selection long enough to save.
bool CanSaveSelection(const Selection& s);
inline constexpr const char* kShortSelectionText = "Cannot create archive for selection less than 5 seconds.";

// The sound channel choice. hasSound: per channel of the played reader.
struct SoundState {
    int channel = 0;
    bool muted = false;
    bool autoMuted = false;
    friend bool operator==(const SoundState&, const SoundState&) = default;
};
// The operator (or the large window) chose a channel; captureBoard: the
// sound manager has a capture board, which keeps the sound on.
SoundState ChooseSoundChannel(const SoundState& now, int requested, const std::vector<bool>& hasSound,
                              bool captureBoard);
// The channel the Audio popup checks: the large window's while the mute is
// automatic, else the player's sound channel.
int CheckedAudioChannel(const SoundState& s, int bigWindowChannel);

// The time-line zoom of the View popup: 2206 / 2207 / 2208 -> 12 / 3 / 1.
int ZoomOfCommand(int command);
int CommandOfZoom(int zoom);
inline constexpr int kArchiveZoom = 12;

// Recordings tree texts. The day item: the start formatted "%B %d, %Y"
// (string 392); a recording: "%H:%M:%S (hh:mm:ss)" of its start and length,
// the hours counting whole days too.
std::string DayText(const plat::SYSTEMTIME& start, const std::string& dayFormat);
std::string RecordingItemText(const plat::SYSTEMTIME& start, const plat::SYSTEMTIME& end);

// The recordings tree as the dialog keeps it: days in order of arrival, each
// with its recording ids in order of arrival.
class RecordingTree {
public:
    struct Day {
        std::string text;
        std::vector<uint64_t> recordings;
    };
    // Adds the recording under its day (made when missing); false when it is
    // there already.
    bool Add(uint64_t recordingId, const std::string& dayText);
    // Removes it; the day goes with its last recording. True when the day went.
    bool Remove(uint64_t recordingId);
    // The day holding the recording, or -1.
    int DayOf(uint64_t recordingId) const;
    int FindDay(const std::string& text) const;
    const std::vector<Day>& Days() const { return m_days; }
    void Clear() { m_days.clear(); }

private:
    std::vector<Day> m_days;
};

// Save dialogs.
// The default file name of a period starting at from: "05_Mar_2024_14_07_09"
// (English month abbreviations whatever the locale).
std::string DefaultExportName(const plat::SYSTEMTIME& from);
// "Last Archive Path" / "Last MP4 Path": the folder of the chosen file (the
// text before its last '/').
std::string LastPathOf(const std::string& chosenPath);
// The folder the save dialog starts in: the stored one when it exists, else documents.
std::string InitialSaveFolder(const std::string& stored, const std::string& documents);

inline constexpr std::array<int64_t, 7> kMp4BitRates = {184320, 307200, 512000, 870400, 1024000, 1280000, 1536000};
inline constexpr int kMp4DefaultBitRate = 2;
// Bytes of an MP4 of that many seconds at the bit-rate position, with the
// sound (8000 bytes a second) when withAudio; none for a position out of range.
std::optional<int64_t> Mp4Estimate(int64_t seconds, int position, bool withAudio);

// What the archive save dialog returns.
struct ArchiveChoice {
    std::string path;
    std::array<bool, 64> cameras{};
    bool sound = true;
    int split = 0; // 4: 4 GB parts
};
// What the MP4 save dialog returns.
struct Mp4Choice {
    std::string path;
    int camera = 0;
    int audio = -1; // channel, -1 none
    int size = 0;   // 0 320x240, 1 352x240, 2 640x480, 3 704x480
    int bitRate = kMp4DefaultBitRate;
};

} // namespace playdlg
