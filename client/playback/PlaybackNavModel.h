#pragma once

#include "client/playback/PlaybackTimeLineModel.h"
#include "platform/time/SystemTime.h"

#include <functional>
#include <optional>
#include <vector>

class CPlayer;

// The rules of the playback navigator: when the time line is re-centred and
// how the recorded periods, their ends and the selection are laid into it.
class CPlaybackNavModel {
public:
    using CTime = plat::CalendarTime;
    // Start and end of each recording in time order; nullopt when the dialog
    // has no player.
    using PeriodSource = std::function<std::optional<std::vector<plat::SYSTEMTIME>>()>;

    CPlaybackNavModel(int timeLineWidth, PeriodSource periods);

    // Re-centres on t unless t lies in the minute shown (force: always).
    // True when it did.
    bool SetTime(int zoom, CTime t, bool force);
    // Lays the periods, the selection and the ticks into the time line.
    void Refresh();

    CPlaybackTimeLineModel& TimeLine() { return m_line; }
    const CPlaybackTimeLineModel& TimeLine() const { return m_line; }

private:
    CPlaybackTimeLineModel m_line;
    PeriodSource m_periods;
};

// The periods the player's current reader holds.
CPlaybackNavModel::PeriodSource PeriodsOfPlayer(const std::function<CPlayer*()>& player);
