/*
 * Holds the status window's display rules: rate text and its pacing, the locked warning queue and
 * the date format.
 */
#include "client/view/CallWinRules.h"

#include "platform/time/FormatTime.h"

#include <cstdio>
#include <utility>

std::string CBitRateDisplay::Format(double kbps) {
    // Written negated so that NaN also gives the empty text, as 0.1 itself does.
    if (!(kbps > 0.1)) {
        return {};
    }
    char text[64];
    std::snprintf(text, sizeof text, "%6.1f Kbps", kbps);
    return text;
}

bool CBitRateDisplay::OnTick(uint64_t nowMs, bool anyConnected, const std::function<double()>& readRate) {
    // Either way round: a clock set back by a test or a restored state must not
    // stop the display for good.
    const uint64_t elapsed = nowMs >= m_lastTickMs ? nowMs - m_lastTickMs : m_lastTickMs - nowMs;
    // Returning here keeps m_lastTickMs, so idle time counts and a new connection is usually read
    // on its next tick.
    if (elapsed <= kIntervalMs || !anyConnected) {
        return false;
    }
    m_lastTickMs = nowMs;
    m_text = Format(readRate());
    return true;
}

void CPendingWarnings::Add(std::string text) {
    std::lock_guard lock(m_lock);
    m_lines.push_back(std::move(text));
}

std::vector<std::string> CPendingWarnings::TakeAll() {
    std::lock_guard lock(m_lock);
    return std::exchange(m_lines, {});
}

bool CPendingWarnings::Empty() const {
    std::lock_guard lock(m_lock);
    return m_lines.empty();
}

std::string FormatStatusDate(const struct tm& local) {
    // The day is added by hand because %d would pad 5 to 05.
    return plat::FormatTime("%A, %B ", local) + std::to_string(local.tm_mday) +
           plat::FormatTime(", %Y %X", local);
}
