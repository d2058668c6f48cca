#pragma once

#include "client/recording/RecArchive.h"
#include "client/recording/RecFileFormat.h"
#include "platform/time/SystemTime.h"

#include <array>
#include <cstdint>
#include <functional>
#include <span>
#include <string>

// The two kinds of export a save dialog or the task wizard asks for. Times are
// local; both ends of the period are included.

struct ExportArchiveJob {
    std::string path; // the first part
    plat::SYSTEMTIME start{};
    plat::SYSTEMTIME end{};
    std::array<bool, kRecMaxChannels> selection{};
    bool sound = false;
    uint32_t codec = 0;      // FOURCC of the archive's pictures
    uint32_t partSize = 0;   // 0: one file; else parts of this many size units
    int32_t quality = 6500;  // of pictures compressed again
    uint64_t partUnitBytes = CRecArchive::kPartUnitBytes;
};

struct ExportMP4Job {
    std::string path;
    plat::SYSTEMTIME start{};
    plat::SYSTEMTIME end{};
    int videoChannel = 0;
    int soundChannel = -1; // -1: no sound
    int sizeChoice = 0;
    int qualityChoice = 1;
};

// Whole seconds from start to end, at least 1.
int ExportTotalSeconds(const plat::SYSTEMTIME& start, const plat::SYSTEMTIME& end);
// A 64-bit calendar time as the local SYSTEMTIME the jobs keep (milliseconds 0).
plat::SYSTEMTIME ExportLocalTime(int64_t time);

// Burns the time into a 24-bit bottom-up picture (the picture layer provides
// it; the export itself draws no text).
using ExportStampFn = std::function<bool(std::span<uint8_t> pixels, const char* text, int32_t width, int32_t height)>;
