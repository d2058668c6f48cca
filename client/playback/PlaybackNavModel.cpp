/*
 * Moves the time line to a new time and fills it with the recorded periods that a callback
 * supplies. SetTime rescales first, because SetScale wipes the marks and sets the visible range
 * that Refresh then tests periods against. PeriodsOfPlayer builds such a callback, which looks up
 * the player and its reader anew on every call.
 */
#include "client/playback/PlaybackNavModel.h"

#include "client/playback/Player.h"
#include "client/playback/RecExtract.h"

CPlaybackNavModel::CPlaybackNavModel(int timeLineWidth, PeriodSource periods)
    : m_line(timeLineWidth), m_periods(std::move(periods)) {}

bool CPlaybackNavModel::SetTime(int zoom, CTime t, bool force) {
    const CTime shown = m_line.currentTime;
    // Both tests are needed: 10:05:50 to 10:06:10 is under 60 seconds but crosses a minute, while
    // 10:05 to 11:05 has the same minute number.
    const bool sameMinute = (t - shown) / 60 == 0 && t.GetMinute() == shown.GetMinute();
    if (sameMinute && !force) {
        return false;
    }
    m_line.SetScale(zoom, t);
    Refresh();
    m_line.currentTime = t;
    return true;
}

void CPlaybackNavModel::Refresh() {
    const std::optional<std::vector<plat::SYSTEMTIME>> values = m_periods ? m_periods() : std::nullopt;
    if (!values) {
        return;
    }
    std::vector<std::pair<CTime, CTime>> pairs;
    for (size_t i = 0; i + 1 < values->size(); i += 2) {
        pairs.emplace_back(CTime((*values)[i]), CTime((*values)[i + 1]));
    }
    const CTime v1 = m_line.visibleStart;
    const CTime v2 = m_line.visibleEnd;
    for (size_t i = 0; i < pairs.size(); ++i) {
        const auto& [s, e] = pairs[i];
        // The last case is a period that covers the whole view with both ends outside it.
        const bool drawn = (s >= v1 && s <= v2) || (e >= v1 && e <= v2) || (s < v1 && e > v2);
        if (!drawn) {
            continue;
        }
        m_line.AddPeriod(s, e);
        if (i == 0) {
            m_line.firstRecordingVisible = true;
        }
        if (i + 1 == pairs.size()) {
            m_line.lastRecordingVisible = true;
        }
    }
    if (pairs.empty()) {
        m_line.firstRecordingVisible = m_line.lastRecordingVisible = true;
    }
    if (m_line.selectionActive && !pairs.empty()) {
        const CTime first = pairs.front().first;
        if (m_line.selectionStart < first) {
            m_line.selectionStart = first;
        }
        if (m_line.selectionEnd < first) {
            m_line.selectionEnd = first;
            m_line.selectionActive = false;
        }
    }
    // The order matters: the periods set the anchor that the ticks are measured from, and
    // UpdateSelection may replace it when no period did.
    m_line.ComputeTicks();
    m_line.UpdateSelection();
}

CPlaybackNavModel::PeriodSource PeriodsOfPlayer(const std::function<CPlayer*()>& player) {
    return [player]() -> std::optional<std::vector<plat::SYSTEMTIME>> {
        CPlayer* p = player ? player() : nullptr;
        if (!p) {
            return std::nullopt;
        }
        std::vector<plat::SYSTEMTIME> periods;
        if (std::shared_ptr<CRecExtract> reader = p->GetCurrentReader()) {
            reader->GetRecordedPeriods(periods);
        }
        return periods;
    };
}
