#pragma once

#include "client/playback/PlayPosition.h"
#include "client/recording/RecArchive.h"
#include "platform/time/SystemTime.h"

#include <cstdint>

class CRecExtract;

// Reader steps that both exports share.

// -1, 0 or 1 as a is earlier than, equal to or later than b.
int CompareSystemTime(const plat::SYSTEMTIME& a, const plat::SYSTEMTIME& b);

// Opens the file of the position. The position is checked by id under the
// manager's lock first, so a file the manager removed meanwhile is never
// touched. False when the file cannot be opened.
bool OpenPositionFile(CRecExtract& reader, CPlayPosition pos);

// The block at the start time, its file opened and its time read; false when
// no recording holds the start time.
bool FindStartBlock(CRecExtract& reader, const plat::SYSTEMTIME& start, CPlayPosition& pos,
                    plat::SYSTEMTIME& blockTime);

struct OpenFileFacts {
    int version = 0;
    uint32_t codec = 0;
};
// Of the open file, which is the position's (OpenPositionFile before).
OpenFileFacts ReadOpenFileFacts(CRecExtract& reader, const CPlayPosition& pos);

// Camera count, names and sound format of the open file.
RecArchiveSourceInfo ReadArchiveSourceInfo(CRecExtract& reader);
