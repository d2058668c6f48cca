#pragma once

#include "client/export/ExportState.h"

#include <cstdint>
#include <optional>
#include <string>

// What the export dialog's timer does with the worker's progress, as a plain
// function of the values it copied under the lock: the dialog applies the
// result after the lock is released.
struct ExportProgressView {
    int barPosition = 0;
    int lastMark = 0; // processed seconds at the last time-left refresh
};

struct ExportTick {
    enum class End { None, Ok, Cancel };
    bool percentChanged = false;
    int percent = 0;
    // Set when the times are refreshed (more than 3 s of recorded time since the last).
    std::optional<std::string> elapsedText;
    std::optional<std::string> leftText;
    End end = End::None;
};

ExportTick ExportTimerTick(ExportProgressView& view, const CExportState::Snapshot& progress, int totalSeconds,
                           int64_t elapsedSeconds);

// The file name shown: the part after the last '\' or '/'.
std::string ExportFileName(const std::string& path);
