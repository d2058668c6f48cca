#pragma once

#include "client/recording/RecFileFormat.h"

#include <array>
#include <cstdint>
#include <string>
#include <vector>

class IRecByteSource;

// A recording file left open (the program killed, the disk full) holds its
// pictures and sound but no tables. The recorder's recovery marks tell the
// blocks and the sound lengths; what they describe up to the last whole
// block is kept, and the file is completed as a normal recording.

// What a scan of a file left open found.
struct RecOpenFileScan {
    RecFileHeader header;
    uint32_t rate = 0, bits = 0; // of the last sound mark
    std::vector<tagRECTABLEENTRY540> blocks;
    std::vector<uint64_t> blockEnds; // file offset behind each block's mark
    std::array<std::vector<tagSOUNDTABLEENTRY540>, kRecMaxChannels> sound;
};

// False when the source is not a version 640 file left open (closed flag 0).
// Scanning stops at the first record that is not whole or does not fit.
bool ScanOpenRecFile(IRecByteSource& src, RecOpenFileScan& out);

enum class RecRecovery {
    Completed,    // closed as a normal recording of its whole blocks
    NothingWhole, // not one whole block: the file holds nothing to keep
    Failed,       // could not be opened or written: left as it was found
};

// Completes the file at path in place: cut behind its last whole block and
// its tables appended. On a full disk the newest blocks give way until the
// tables fit. osError receives the error of a failure.
RecRecovery RecoverRecFile(const std::string& path, long* osError = nullptr);
