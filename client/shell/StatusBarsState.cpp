/*
 * Keeps the latest values for the two status bars under a lock and hands a ticking reader what
 * changed. Setters overwrite, so several calls between two ticks collapse into the last one.
 * TakeTick compares what is wanted with what was last reported, or tests a changed flag, and
 * updates that record as it reports. It therefore suits a single reader: a second one would take
 * changes away from the first.
 */
#include "client/shell/StatusBarsState.h"

#include "platform/time/FormatTime.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

int RecStatRange(int recFileSizeMiB) {
    // A negative size becomes 0 and 70000 becomes 65535.
    return std::clamp(recFileSizeMiB, 0, 0xFFFF);
}

std::string FormatRecStatTime(const plat::SYSTEMTIME& time, bool twelveHour) {
    const struct tm tm = plat::ToTm(time);
    return plat::FormatTime(
        twelveHour ? "Current Local Time: %B %d %Y %I:%M:%S%p" : "Current Local Time: %B %d %Y %H:%M:%S", tm);
}

std::string FormatRecordingStart(const plat::SYSTEMTIME& time, bool twelveHour) {
    const struct tm tm = plat::ToTm(time);
    return plat::FormatTime(
        twelveHour ? "Recordings start: %B %d %Y %I:%M:%S%p" : "Recordings start: %B %d %Y %H:%M:%S", tm);
}

// --- Recording bar ---

void RecStatState::SetRecording(bool on) {
    std::lock_guard lock(m_lock);
    m_bWanted = on;
}

void RecStatState::SetFileSize(int32_t sizeMiB) {
    std::lock_guard lock(m_lock);
    m_pendingSize = sizeMiB;
}

void RecStatState::SetCurrentTime(const plat::SYSTEMTIME* time) {
    std::lock_guard lock(m_lock);
    if (time != nullptr) {
        // Copied, so the caller's structure need not outlive the call; null clears the time, and
        // the tick's text is then empty.
        m_time = *time;
    } else {
        m_time.reset();
    }
}

RecStatState::Tick RecStatState::TakeTick() {
    std::optional<plat::SYSTEMTIME> time;
    Tick tick;
    {
        // The lock covers just the copying; formatting follows after the block, so setters on
        // other threads do not wait for it.
        std::lock_guard lock(m_lock);
        time = m_time;
        // Sizes 5 and then 7 between two ticks report 7; a size that returned to the shown one
        // reports nothing.
        if (m_pendingSize != m_shownSize) {
            m_shownSize = m_pendingSize;
            tick.position = m_shownSize;
        }
        // Off and on again between two ticks cancels out, and the optional stays empty.
        if (m_bWanted != m_bShown) {
            m_bShown = m_bWanted;
            tick.indicator = m_bShown;
        }
    }
    // Formatted here, once a second, rather than for every frame.
    if (time) {
        tick.timeText = FormatRecStatTime(*time, m_bTwelveHour);
    }
    return tick;
}

// --- Drive bar ---

DriveStatState::DriveStatState(std::string writing, std::string overwriting, bool twelveHour)
    : m_strWriting(std::move(writing)), m_strOverwriting(std::move(overwriting)), m_bTwelveHour(twelveHour) {}

int DriveStatState::BarPosition(double used, double capacity) {
    // An unknown capacity of zero, an infinity or a NaN gives an empty bar instead of reaching the
    // division and the cast.
    if (capacity == 0.0 || !std::isfinite(used) || !std::isfinite(capacity)) {
        return 0;
    }
    // Counts full twentieths: 37.5 of 100 gives 7.5 and so 7. Clamping before the cast caps usage
    // above the capacity at 20 and keeps the cast in range.
    const double position = std::floor(20.0 * used / capacity);
    return static_cast<int>(std::clamp(position, 0.0, 20.0));
}

void DriveStatState::SetVisible(bool wanted) {
    std::lock_guard lock(m_lock);
    m_bWanted = wanted;
}

void DriveStatState::SetRecordingStart(const plat::SYSTEMTIME* start) {
    // Formatted before the lock is taken, to hold it briefly.
    std::string text = start != nullptr ? FormatRecordingStart(*start, m_bTwelveHour) : std::string();
    std::lock_guard lock(m_lock);
    m_fields.start = std::move(text);
    m_bChanged = true;
}

void DriveStatState::SetRecordingState(bool overwriting) {
    std::lock_guard lock(m_lock);
    m_fields.mode = overwriting ? m_strOverwriting : m_strWriting;
    m_bChanged = true;
}

void DriveStatState::SetDriveSpace(char letter, double driveGb, double totalGb) {
    char drive[8] = {};
    char driveCapacity[32] = {};
    char totalCapacity[32] = {};
    // Letter 0 leaves the drive text empty.
    if (letter != 0) {
        std::snprintf(drive, sizeof drive, "%c:", letter);
    }
    std::snprintf(driveCapacity, sizeof driveCapacity, "%.2f Gb", driveGb);
    std::snprintf(totalCapacity, sizeof totalCapacity, "%.2f Gb", totalGb);
    std::lock_guard lock(m_lock);
    m_fields.drive = drive;
    m_fields.driveCapacity = driveCapacity;
    m_fields.totalCapacity = totalCapacity;
    // Kept unrounded for SetUsageBars. The bar positions are not recomputed here, so new
    // capacities reach the bars with the next SetUsageBars call.
    m_driveGb = driveGb;
    m_totalGb = totalGb;
    m_bChanged = true;
}

void DriveStatState::SetUsageBars(double driveUsedGb, double totalUsedGb) {
    // The capacities are the ones of the latest SetDriveSpace, kept as numbers.
    std::lock_guard lock(m_lock);
    const int total = BarPosition(totalUsedGb, m_totalGb);
    const int drive = BarPosition(driveUsedGb, m_driveGb);
    // Usage that stays within the same twentieth does not raise the flag, which spares the bar a
    // refresh; the other field setters raise it on every call.
    if (total != m_fields.totalPosition) {
        m_fields.totalPosition = total;
        m_bChanged = true;
    }
    if (drive != m_fields.drivePosition) {
        m_fields.drivePosition = drive;
        m_bChanged = true;
    }
}

DriveStatState::Tick DriveStatState::TakeTick() {
    std::lock_guard lock(m_lock);
    Tick tick;
    // Tested before the visibility below is updated, so fields go out just to a bar already shown;
    // until then the flag stays set and nothing is lost. A hidden bar with new fields gets visible
    // = true at one tick and the fields at the next.
    if (m_bChanged && m_bShown) {
        tick.fields = m_fields;
        m_bChanged = false;
    }
    if (m_bWanted != m_bShown) {
        m_bShown = m_bWanted;
        tick.visible = m_bShown;
    }
    return tick;
}

// Looks at the flag without clearing it, unlike TakeTick.
bool DriveStatState::IsChanged() const {
    std::lock_guard lock(m_lock);
    return m_bChanged;
}

DriveStatState::Fields DriveStatState::Current() const {
    std::lock_guard lock(m_lock);
    // Returns a copy made under the lock, so the caller can read it while setters run.
    return m_fields;
}
