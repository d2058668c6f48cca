/*
 * Turns a snapshot of the worker's progress into what the dialog changes at one timer tick, with
 * view remembering what was shown last.
 */
#include "client/export/ExportProgress.h"

#include "client/core/DurationText.h"

#include <algorithm>

ExportTick ExportTimerTick(ExportProgressView& view, const CExportState::Snapshot& progress, int totalSeconds,
                           int64_t elapsedSeconds) {
    ExportTick tick;
    tick.percent = progress.percent;
    tick.percentChanged = progress.percent != view.barPosition;
    view.barPosition = progress.percent;
    // lastMark starts at 0, so the first refresh comes at 4 processed seconds and the division
    // below never meets a zero.
    if (progress.processedSeconds > view.lastMark + 3) {
        const double elapsed = static_cast<double>(std::max<int64_t>(elapsedSeconds, 0));
        // Takes the average speed so far for the rest: 600 s in all with 100 s done in 20 s gives
        // 600 * 20 / 100 - 20 = 100 s left.
        const double left = double(totalSeconds) * elapsed / double(progress.processedSeconds) - elapsed;
        tick.elapsedText = FormatTimeSpan(static_cast<int64_t>(elapsed));
        tick.leftText = FormatTimeSpan(std::max<int64_t>(static_cast<int64_t>(left), 0));
        view.lastMark = progress.processedSeconds;
    }
    if (progress.done) {
        // A cancel request counts even when the worker finished its job before noticing it.
        tick.end = progress.cancel ? ExportTick::End::Cancel : ExportTick::End::Ok;
    }
    return tick;
}

std::string ExportFileName(const std::string& path) {
    const size_t slash = path.find_last_of("\\/");
    return slash == std::string::npos ? path : path.substr(slash + 1);
}
