#pragma once

#include "platform/time/SystemTime.h"

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

// Byte layout of recording files (".kxr") and archives of every version the
// readers accept; version 640 is the one written. Every field is encoded and
// decoded one by one in little-endian order.

inline constexpr int kRecWriteVersion = 640;
inline constexpr int kRecMaxChannels = 64;
inline constexpr uint32_t kRecHeaderBytes640 = 6452;
inline constexpr uint32_t kRecCameraNameBytes = 100;
inline constexpr uint32_t kRecMaxFormatBytes = 1023;
inline constexpr uint32_t kRecMaxFrameBytes = 1013760; // 704 x 480 x 3
inline constexpr uint64_t kRecWrapDropBytes = 1000000;

// Record kinds (first byte of a record from version 510 / 520 on).
inline constexpr uint8_t kRecKindFrame = 0x23;  // '#'
inline constexpr uint8_t kRecKindSound = 0x56;  // 'V'
inline constexpr uint8_t kRecKindMotion = 0x74; // 't'
// Marks that the recorder writes between its records so that a file left open
// (a crash, a full disk) can be completed from its own bytes. Readers reach
// records only through the tables, so they never meet a mark.
//  block: kind, channel count n, SYSTEMTIME, n x {u8 channel, u32 flags,
//         u64 frame offset, u64 motion offset} - one closed block's entry;
//  sound: kind, channel, u32 length, SYSTEMTIME, u32 rate, u32 bits - written
//         directly ahead of the sound record it describes.
inline constexpr uint8_t kRecKindBlockMark = 0x42; // 'B'
inline constexpr uint8_t kRecKindSoundMark = 0x4C; // 'L'
inline constexpr uint32_t kRecBlockMarkHead = 18;
inline constexpr uint32_t kRecBlockMarkSlot = 21;
inline constexpr uint32_t kRecSoundMarkBytes = 30;

// Flags of a channel in a record-table entry.
inline constexpr uint32_t kRecFlagPicture = 0x1;
inline constexpr uint32_t kRecFlagFirstOfRun = 0x2;
inline constexpr uint32_t kRecFlagKey = 0x4;
inline constexpr uint32_t kRecFlagMotion = 0x8;
inline constexpr uint32_t kRecFlagRepeated = 0x10;

// Which record-entry size to assume where the two readers of old files
// disagree: the file catalogue's table, or the common reader's.
enum class RecEntryForm { FileTable, CommonReader };

// Sizes and places that a version number selects.
struct RecVersionLayout {
    int version = 0;
    uint32_t headerBytes = 0;            // 1652, 3252 or 6452
    uint32_t nameSlots = 0;              // 16, 32 or 64 camera names in the header
    uint32_t soundInfoBytes = 0;         // 0, 4, 64, 128, 256 or 264
    uint32_t soundChannels = 0;          // sound counts in the sound-info block
    uint32_t soundEntryBytes = 0;        // 0, 8, 24 or 32
    uint32_t recEntryBytes = 0;          // 2376, 1296, 784, 400, 208, 516 or 260
    uint32_t entryChannels = 0;          // offset slots per entry (0 for 516/260/2376)
    uint32_t framePrefixBytes = 2;       // kind and channel; 1 below 510
    uint32_t soundPrefixBytes = 2;       // 1 below 520
    bool soundInCompanion = false;       // below 501: the ".kxs" file is channel 0's stream
    bool frameFormatOnlyOnFirst = false; // below 540: format block only with flag 0x2
    bool blockTimeByOffset = false;      // below 510: entry = u32 offset, time at offset + 4
    bool wrapsAt4GiB = false;            // 601-639: 32-bit sound offsets wrap

    uint32_t ClosedFlagOffset() const { return headerBytes - 36; }
    uint32_t StartOffset() const { return headerBytes - 34; }
    uint32_t EndOffset() const { return headerBytes - 18; }
};

// Version from bytes 3, 5 and 6 of the magic ("KXR6.40" -> 640); the other
// letters are not looked at.
int RecVersionFromMagic(const uint8_t* magic7);
RecVersionLayout GetRecVersionLayout(int version, RecEntryForm form = RecEntryForm::FileTable);

// The header widened to the 640 layout.
struct RecFileHeader {
    int version = kRecWriteVersion;
    std::array<char, 4> codec{'m', 'j', 'p', 'g'};
    uint8_t cameraCount = 0; // as stored (a u8); use ChannelCount() for arrays
    uint32_t blockCount = 0;
    std::array<std::string, kRecMaxChannels> cameraNames;
    uint8_t closed = 0;
    plat::SYSTEMTIME start{};
    plat::SYSTEMTIME end{};

    // The stored count can reach 255 but the arrays hold 64.
    int ChannelCount() const { return cameraCount > kRecMaxChannels ? kRecMaxChannels : cameraCount; }
};

struct RecSoundInfo {
    std::array<uint32_t, kRecMaxChannels> counts{};
    uint32_t rate = 0;
    uint32_t bits = 0;
};

// A file that stores no rate or width holds 8000 Hz, 8-bit sound.
inline uint32_t SampleRateOf(const RecSoundInfo& info) {
    return info.rate ? info.rate : 8000;
}
inline uint32_t BitsPerSampleOf(const RecSoundInfo& info) {
    return info.bits ? info.bits : 8;
}
inline uint32_t BytesPerSecondOf(const RecSoundInfo& info) {
    return BitsPerSampleOf(info) / 8 * SampleRateOf(info);
}

// One record-table entry in the 640 layout (older layouts widened into it).
struct tagRECTABLEENTRY540 {
    plat::SYSTEMTIME time{};
    std::array<uint64_t, kRecMaxChannels> frameOffset{};
    std::array<uint64_t, kRecMaxChannels> motionOffset{};
    std::array<uint32_t, kRecMaxChannels> flags{};
    friend bool operator==(const tagRECTABLEENTRY540&, const tagRECTABLEENTRY540&) = default;
};

// One sound-table entry in the 640 layout.
struct tagSOUNDTABLEENTRY540 {
    uint64_t offset = 0;
    uint32_t length = 0;
    plat::SYSTEMTIME time{};
    friend bool operator==(const tagSOUNDTABLEENTRY540&, const tagSOUNDTABLEENTRY540&) = default;
};

// --- Encoders (the version decides the layout) ---
// The header in the version's size; names beyond the version's slots are dropped.
std::vector<uint8_t> EncodeRecHeader(const RecFileHeader& header, int version);
// The sound-info block in the version's size (empty below 501).
std::vector<uint8_t> EncodeRecSoundInfo(const RecSoundInfo& info, int version);
// A record-table entry of the version's size. For the 516/260 forms the entry
// holds blockOffset (where the block's u32 and SYSTEMTIME stand).
std::vector<uint8_t> EncodeRecTableEntry(const tagRECTABLEENTRY540& entry, const RecVersionLayout& layout,
                                         uint32_t blockOffset = 0);
// The same into out, which holds the layout's entry size (zeroed here first).
void EncodeRecTableEntryTo(std::span<uint8_t> out, const tagRECTABLEENTRY540& entry, const RecVersionLayout& layout,
                           uint32_t blockOffset = 0);
std::vector<uint8_t> EncodeSoundTableEntry(const tagSOUNDTABLEENTRY540& entry,
                                           const RecVersionLayout& layout);

// --- Decoders ---
// The header of the layout's size; bytes.size() must be at least headerBytes.
RecFileHeader DecodeRecHeader(std::span<const uint8_t> bytes, const RecVersionLayout& layout);
RecSoundInfo DecodeRecSoundInfo(std::span<const uint8_t> bytes, const RecVersionLayout& layout);
// Entries of the 2376, 1296, 784, 400 and 208 forms (time and, where the
// layout has them, offsets and flags). The 516/260 forms carry only an offset.
tagRECTABLEENTRY540 DecodeRecTableEntry(std::span<const uint8_t> bytes, const RecVersionLayout& layout);
tagSOUNDTABLEENTRY540 DecodeSoundTableEntry(std::span<const uint8_t> bytes, const RecVersionLayout& layout);
