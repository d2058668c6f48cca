/*
 * Finds and opens the block an export starts at, and reads facts about the file that is then open.
 * The order of calls matters: OpenPositionFile, or FindStartBlock which includes it, comes first,
 * and the version, camera and sound format calls then answer for that file.
 */
#include "client/export/ExportReading.h"

#include "client/playback/RecExtract.h"
#include "client/recording/RecFile.h"

#include <vector>

int CompareSystemTime(const plat::SYSTEMTIME& a, const plat::SYSTEMTIME& b) {
    const uint64_t ka = RecTimeKey(a);
    const uint64_t kb = RecTimeKey(b);
    return ka < kb ? -1 : ka > kb ? 1 : 0;
}

bool OpenPositionFile(CRecExtract& reader, CPlayPosition pos) {
    // A data call validates the position and opens its file on the way.
    std::vector<uint8_t> scratch;
    reader.GetMotionData(0, pos, scratch);
    // The data itself is dropped; a version above 0 is the sign that a file is open.
    return reader.GetVersion() > 0;
}

bool FindStartBlock(CRecExtract& reader, const plat::SYSTEMTIME& start, CPlayPosition& pos,
                    plat::SYSTEMTIME& blockTime) {
    // Each step needs the one before it, and the first failure stops the chain.
    return reader.FindPosition(start, pos) && OpenPositionFile(reader, pos) &&
           reader.GetPositionTime(blockTime, pos);
}

OpenFileFacts ReadOpenFileFacts(CRecExtract& reader, const CPlayPosition& pos) {
    OpenFileFacts facts;
    facts.version = reader.GetVersion();
    // Found again by id under the lock; the tag is read from the opened file.
    facts.codec = reader.GetCodecTag(pos);
    return facts;
}

RecArchiveSourceInfo ReadArchiveSourceInfo(CRecExtract& reader) {
    RecArchiveSourceInfo info;
    info.cameraCount = reader.GetCameraCount();
    // The second bound limits the names taken when a file claims more cameras than there are
    // channels; cameraCount itself is passed on as read.
    for (int c = 0; c < info.cameraCount && c < kRecMaxChannels; ++c) {
        if (const char* name = reader.GetCameraName(c)) {
            info.cameraNames[static_cast<size_t>(c)] = name;
        }
    }
    info.sampleRate = reader.GetSampleRate();
    info.bitsPerSample = reader.GetBitsPerSample();
    return info;
}
