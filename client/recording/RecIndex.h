#pragma once

#include "platform/time/SystemTime.h"

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

// The per-folder index file "idx": "KXRI", u32 version 2, u8 complete, u32
// count, then 304-byte entries {char[260] path, start, end, u32 blocks, u32 MiB,
// u32 sound MiB}.
inline constexpr const char* kRecIndexName = "idx";
inline constexpr uint32_t kRecIndexVersion = 2;
inline constexpr size_t kRecIndexHeaderBytes = 13;
inline constexpr size_t kRecIndexEntryBytes = 304;
inline constexpr size_t kRecIndexPathBytes = 260;
inline constexpr size_t kRecIndexCompleteOffset = 8;

struct RecIndexEntry {
    std::string path; // as stored; never trusted as a place
    plat::SYSTEMTIME start{};
    plat::SYSTEMTIME end{};
    uint32_t blocks = 0;
    uint32_t sizeMiB = 0;
    uint32_t soundMiB = 0;
};

// The whole file. A path that does not fit 259 bytes is stored as its base
// name (readers rebuild the place from the folder and the name anyway).
std::vector<uint8_t> EncodeRecIndex(const std::vector<RecIndexEntry>& entries, bool complete);
// False for a short file, another signature or version, an incomplete index,
// a count the length cannot hold or a short entry.
bool DecodeRecIndex(std::span<const uint8_t> bytes, std::vector<RecIndexEntry>& out);

// One entry as it stands in the index bytes (the path is a view into them).
struct RecIndexEntryView {
    std::string_view path;
    plat::SYSTEMTIME start{};
    plat::SYSTEMTIME end{};
    uint32_t blocks = 0;
    uint32_t sizeMiB = 0;
    uint32_t soundMiB = 0;
};
// The checks of DecodeRecIndex, then the entries in order without copies.
bool ReadRecIndexEntries(std::span<const uint8_t> bytes, std::vector<RecIndexEntryView>& out);

// Names the recorder gives its files: eight digits and ".kxr", any case.
bool IsRecordingFileName(std::string_view name);
// The number a recording file name gives (the name passed IsRecordingFileName).
uint32_t RecordingFileNumber(std::string_view name);
// Their sound companions: eight digits and ".kxs", any case.
bool IsCompanionFileName(std::string_view name);
