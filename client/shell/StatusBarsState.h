#pragma once

#include "platform/time/SystemTime.h"

#include <atomic>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>

// The values behind the recording and drive status bars. Any thread writes
// them (the recording manager's thread, session workers, the user-interface
// thread); only the bars' one-second tick on the user-interface thread reads
// them and puts them on screen. Each object has one leaf lock, taken by
// nothing else while it is held.

// The progress range of the recording bar's size bar: 0 .. "RecFileSize" as a
// 16-bit value.
int RecStatRange(int recFileSizeMiB);

// "Current Local Time: ..." with or without the twelve-hour clock.
std::string FormatRecStatTime(const plat::SYSTEMTIME& time, bool twelveHour);
// "Recordings start: ..." with or without the twelve-hour clock.
std::string FormatRecordingStart(const plat::SYSTEMTIME& time, bool twelveHour);

class RecStatState {
public:
    explicit RecStatState(bool twelveHour = false) : m_bTwelveHour(twelveHour) {}
    // The main view's clock form, decided once at its start.
    void SetTwelveHour(bool on) { m_bTwelveHour = on; }

    void SetRecording(bool on);
    // MiB written into the current recording file.
    void SetFileSize(int32_t sizeMiB);
    void Reset() { SetFileSize(0); }
    // The time of the latest live frame (every frame: only stored); null
    // clears the line.
    void SetCurrentTime(const plat::SYSTEMTIME* time);

    struct Tick {
        std::string timeText;
        std::optional<int> position;   // the size bar's new position
        std::optional<bool> indicator; // show or hide the indicator and the size bar
    };
    // One tick: the time text, and what changed of the size and the indicator
    // since the last tick (taken as shown).
    Tick TakeTick();

private:
    std::atomic<bool> m_bTwelveHour;
    std::mutex m_lock;
    int32_t m_shownSize = 0;
    int32_t m_pendingSize = 0;
    std::optional<plat::SYSTEMTIME> m_time;
    bool m_bShown = false;
    bool m_bWanted = false;
};

class DriveStatState {
public:
    // The texts of the recording mode ("WRITING", "OVERWRITING").
    DriveStatState(std::string writing, std::string overwriting, bool twelveHour = false);
    void SetTwelveHour(bool on) { m_bTwelveHour = on; }

    void SetVisible(bool wanted);
    // Null empties the text.
    void SetRecordingStart(const plat::SYSTEMTIME* start);
    void SetRecordingState(bool overwriting);
    // Capacities in Gb (1,000 MB).
    void SetDriveSpace(char letter, double driveGb, double totalGb);
    // Used Gb of this drive and of all drives.
    void SetUsageBars(double driveUsedGb, double totalUsedGb);

    struct Fields {
        std::string start;
        std::string mode;
        std::string drive;
        std::string driveCapacity;
        std::string totalCapacity;
        int drivePosition = 0;
        int totalPosition = 0;
    };
    struct Tick {
        std::optional<Fields> fields; // write these into the controls
        std::optional<bool> visible;  // then show or hide all eight controls
    };
    // Changed fields reach the controls only while they are shown; a change
    // of visibility comes after, so texts set while hidden arrive one tick
    // after the fields are shown.
    Tick TakeTick();

    bool IsChanged() const;
    Fields Current() const;

    // floor(20 x used / capacity) within 0..20; 0 for a capacity of 0.
    static int BarPosition(double used, double capacity);

private:
    const std::string m_strWriting;
    const std::string m_strOverwriting;
    std::atomic<bool> m_bTwelveHour;
    mutable std::mutex m_lock;
    Fields m_fields;
    double m_driveGb = 0.0;
    double m_totalGb = 0.0;
    bool m_bShown = false;
    bool m_bWanted = false;
    bool m_bChanged = false;
};
