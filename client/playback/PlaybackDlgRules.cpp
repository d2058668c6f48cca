/*
 * Computes what the playback dialog should do and show, leaving the doing to its caller. Transport
 * buttons and the jog slider both map the current state and speed to a next state plus one player
 * call, and a placement function maps a state back to the slider. The rest covers the marked
 * selection, the sound channel, zoom commands, the tree of recordings by day, and export names,
 * folders and sizes. Apart from the tree, which keeps its own list, the functions take values and
 * return new ones.
 */
#include "client/playback/PlaybackDlgRules.h"


#include <algorithm>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <locale.h>

namespace playdlg {

namespace {

// strftime in the C locale: the texts keep English names whatever the
// user's locale says.
std::string FormatC(const char* format, const struct tm& tm) {
    // Created once and kept for the life of the process. If creation fails, the text is formatted
    // in the current locale instead.
    static const locale_t c = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
    char buffer[256];
    const size_t n = c != static_cast<locale_t>(nullptr) ? strftime_l(buffer, sizeof buffer, format, &tm, c)
                                                         : strftime(buffer, sizeof buffer, format, &tm);
    // strftime returns 0 when the result does not fit, leaving the buffer's contents unspecified;
    // building from n then gives an empty string.
    return std::string(buffer, n);
}

int64_t Seconds(const plat::SYSTEMTIME& t) {
    uint64_t ft = 0;
    return plat::SystemTimeToFileTime(t, ft) ? static_cast<int64_t>(ft / plat::kFileTimeTicksPerSecond) : 0;
}

} // namespace

// Starts from an unchanged state and no call, so unknown commands, Stop while stopped and Play
// while playing have no effect.
TransportResult ApplyTransport(const Transport& now, int command) {
    TransportResult r{now, PlayerCall::None};
    switch (command) {
    case kStop:
        if (now.state != kStateStopped) {
            r.next = {kStateStopped, 0};
            r.call = PlayerCall::Pause;
        }
        break;
    case kPlay:
        if (now.state != kStatePlaying) {
            r.next = {kStatePlaying, 0};
            r.call = PlayerCall::Play;
        }
        break;
    case kFastForward:
        // Standing still or rewinding starts at 2; each further press doubles the speed up to the
        // limit, so 2 becomes 4.
        r.next = {kStateFastForward, now.speed < 1 ? 2 : std::min(now.speed * 2, kMaxFastSpeed)};
        r.call = PlayerCall::Play;
        break;
    case kFastRewind:
        // Mirrors fast forward with negative speeds: 0 or a forward speed gives -2, then -4, down
        // to the negative limit.
        r.next = {kStateFastRewind, now.speed >= 0 ? -2 : std::max(now.speed * 2, -kMaxFastSpeed)};
        r.call = PlayerCall::Play;
        break;
    case kForward:
        // Only the state changes; the speed is carried along, and a later fast forward or rewind
        // continues from it.
        r.next.state = kStateStepForward;
        r.call = PlayerCall::StepForward;
        break;
    case kRewind:
        r.next.state = kStateStepBack;
        r.call = PlayerCall::StepBack;
        break;
    case kNextRecording:
        r.next.state = kStateStopped;
        r.call = PlayerCall::NextRecording;
        break;
    case kPrevRecording:
        r.next.state = kStateStopped;
        r.call = PlayerCall::PrevRecording;
        break;
    default:
        break;
    }
    return r;
}

bool IsTransportChecked(int command, int state) {
    switch (command) {
    case kFastRewind:
        return state == kStateFastRewind;
    case kStop:
        // Stepping has no button of its own here, so it shows as stopped.
        return state == kStateStopped || state == kStateStepForward || state == kStateStepBack;
    case kPlay:
        return state == kStatePlaying;
    case kFastForward:
        return state == kStateFastForward;
    default:
        return false;
    }
}

// Splits the slider into bands: up to 8 rewinds, 9 to 11 stops, 12 to 14 plays, and above that
// runs forward. Speeds grow by one per notch: 8 gives -1 and 5 gives -4, while 15 gives 1 and 17
// gives 3. An unmoved slider yields nothing, so the caller can tell it from a move that needs no
// player call.
std::optional<JogResult> ApplyJog(int position, int lastPosition, const Transport& now) {
    if (position == lastPosition) {
        return std::nullopt;
    }
    position = std::clamp(position, kJogMin, kJogMax);
    JogResult r{now, PlayerCall::None, std::nullopt};
    if (position <= 8) {
        r.next = {kStateFastRewind, position - 9};
        r.call = PlayerCall::Play;
    } else if (position <= 11) {
        // Shares the Stop button's rule, so moving within the rest band while already stopped does
        // not pause again.
        const TransportResult stop = ApplyTransport(now, kStop);
        r.next = stop.next;
        r.call = stop.call;
        r.snapTo = kJogRest;
    } else if (position <= 14) {
        r.next = {kStatePlaying, 0};
        r.call = PlayerCall::Play;
        r.snapTo = 13;
    } else {
        r.next = {kStateFastForward, position - 14};
        r.call = PlayerCall::Play;
    }
    return r;
}

// Inverts the bands of ApplyJog: speed 3 goes to 17 and speed -4 to 5. Speeds doubled by the
// buttons can exceed the slider's range and are clamped to its end. Stopped and stepping states
// rest in the middle band.
int JogPlacement(const Transport& t) {
    int position = kJogRest;
    switch (t.state) {
    case kStatePlaying:
        position = 13;
        break;
    case kStateFastForward:
        position = t.speed + 14;
        break;
    case kStateFastRewind:
        position = t.speed + 9;
        break;
    default:
        break;
    }
    return std::clamp(position, kJogMin, kJogMax);
}

// Keeps start <= end by dragging the end along: marking 250 on 100..200 gives 250..250, while
// marking 150 gives 150..200.
Selection MarkStart(const Selection& s, int64_t now) {
    if (!s.exists) {
        return {now, now, true};
    }
    Selection r = s;
    if (now > s.end) {
        r.end = now;
    }
    r.start = now;
    return r;
}

// The counterpart of MarkStart: marking 50 on 100..200 pulls the start back and gives 50..50.
Selection MarkEnd(const Selection& s, int64_t now) {
    if (!s.exists) {
        return {now, now, true};
    }
    Selection r = s;
    if (s.start > now) {
        r.start = now;
    }
    r.end = now;
    return r;
}

bool CanSaveSelection(const Selection& s) {
    return s.exists && s.end - s.start >= kMinSaveSeconds;
}

// Takes the requested channel if it has sound, otherwise the lowest one that does; with no sound
// anywhere the channel stays as it was. The fallback also mutes, except with a capture board, and
// remembers that the mute was automatic.
SoundState ChooseSoundChannel(const SoundState& now, int requested, const std::vector<bool>& hasSound,
                              bool captureBoard) {
    SoundState r = now;
    const auto has = [&](int c) { return c >= 0 && c < static_cast<int>(hasSound.size()) && hasSound[static_cast<size_t>(c)]; };
    if (has(requested)) {
        r.channel = requested;
        // Lifts only an automatic mute; one set with autoMuted false survives the channel change.
        if (r.muted && r.autoMuted) {
            r.muted = false;
            r.autoMuted = false;
        }
        return r;
    }
    for (int c = 0; c < static_cast<int>(hasSound.size()); ++c) {
        if (has(c)) {
            r.channel = c;
            break;
        }
    }
    if (!captureBoard) {
        r.autoMuted = true;
        r.muted = true;
    }
    return r;
}

int CheckedAudioChannel(const SoundState& s, int bigWindowChannel) {
    // During an automatic mute the stored channel is just the fallback, so the big window's
    // channel is reported instead.
    return s.autoMuted ? bigWindowChannel : s.channel;
}

// Must stay the inverse of CommandOfZoom; 0 stands for no match in both directions.
int ZoomOfCommand(int command) {
    switch (command) {
    case 2206:
        return 12;
    case 2207:
        return 3;
    case 2208:
        return 1;
    default:
        return 0;
    }
}

int CommandOfZoom(int zoom) {
    switch (zoom) {
    case 12:
        return 2206;
    case 3:
        return 2207;
    case 1:
        return 2208;
    default:
        return 0;
    }
}

std::string DayText(const plat::SYSTEMTIME& start, const std::string& dayFormat) {
    const struct tm tm = plat::ToTm(start);
    return FormatC(dayFormat.c_str(), tm);
}

std::string RecordingItemText(const plat::SYSTEMTIME& start, const plat::SYSTEMTIME& end) {
    // An end before the start counts as length 0. A length of 3725 s prints as (01:02:05).
    const int64_t length = std::max<int64_t>(0, Seconds(end) - Seconds(start));
    char buffer[96];
    std::snprintf(buffer, sizeof buffer, "%02u:%02u:%02u (%02lld:%02lld:%02lld)", unsigned{start.wHour},
                  unsigned{start.wMinute}, unsigned{start.wSecond}, static_cast<long long>(length / 3600),
                  static_cast<long long>(length / 60 % 60), static_cast<long long>(length % 60));
    return buffer;
}

bool RecordingTree::Add(uint64_t recordingId, const std::string& dayText) {
    // An id may appear only once in the whole tree, whichever day it is offered for; Remove erases
    // a single entry and relies on that.
    if (DayOf(recordingId) >= 0) {
        return false;
    }
    int day = FindDay(dayText);
    if (day < 0) {
        // New days go to the end, so days keep the order in which they were first added.
        m_days.push_back({dayText, {}});
        day = static_cast<int>(m_days.size()) - 1;
    }
    m_days[static_cast<size_t>(day)].recordings.push_back(recordingId);
    return true;
}

// True means that the day went away with its last recording. False covers both an unknown id and a
// day that still has others.
bool RecordingTree::Remove(uint64_t recordingId) {
    const int day = DayOf(recordingId);
    if (day < 0) {
        return false;
    }
    auto& list = m_days[static_cast<size_t>(day)].recordings;
    list.erase(std::find(list.begin(), list.end(), recordingId));
    if (list.empty()) {
        // Empty days are not kept. Erasing one shifts the index of each later day down by one.
        m_days.erase(m_days.begin() + day);
        return true;
    }
    return false;
}

int RecordingTree::DayOf(uint64_t recordingId) const {
    for (size_t d = 0; d < m_days.size(); ++d) {
        const auto& list = m_days[d].recordings;
        if (std::find(list.begin(), list.end(), recordingId) != list.end()) {
            return static_cast<int>(d);
        }
    }
    return -1;
}

int RecordingTree::FindDay(const std::string& text) const {
    for (size_t d = 0; d < m_days.size(); ++d) {
        if (m_days[d].text == text) {
            return static_cast<int>(d);
        }
    }
    return -1;
}

std::string DefaultExportName(const plat::SYSTEMTIME& from) {
    // Joined with underscores, without slashes or colons, so the text can serve as a file name.
    return FormatC("%d_%b_%Y_%H_%M_%S", plat::ToTm(from));
}

// Gives the folder without its trailing slash: "/video/a.mp4" yields "/video", and a bare name
// yields an empty string.
std::string LastPathOf(const std::string& chosenPath) {
    const size_t slash = chosenPath.rfind('/');
    return slash == std::string::npos ? std::string() : chosenPath.substr(0, slash);
}

std::string InitialSaveFolder(const std::string& stored, const std::string& documents) {
    std::error_code ec;
    // The error_code overload reports a failed lookup as false instead of throwing, so an
    // unreachable folder falls back to documents.
    if (!stored.empty() && std::filesystem::is_directory(stored, ec)) {
        return stored;
    }
    return documents;
}

std::optional<int64_t> Mp4Estimate(int64_t seconds, int position, bool withAudio) {
    if (position < 0 || position >= static_cast<int>(kMp4BitRates.size())) {
        return std::nullopt;
    }
    // Bit rates are divided by 8 to get bytes; audio adds a flat 8000 bytes per second, so 10 s
    // adds 80000.
    return seconds * kMp4BitRates[static_cast<size_t>(position)] / 8 + (withAudio ? seconds * 8000 : 0);
}

} // namespace playdlg
