#pragma once

#include "client/export/ExportJob.h"
#include "client/export/ExportNotice.h"
#include "client/video/BitmapInfoHeader.h"
#include "platform/time/SystemTime.h"

#include <optional>

class CExportState;
class CRecExtract;

// Turns one camera channel of the reader's recordings over the job's period
// into an MP4 file on the calling thread (the export worker): one picture per
// 40 ms of recorded time with the time burnt in, and the sound of one channel
// when asked. On cancel or failure no file stays on disk.
ExportNotice ExportMP4(CRecExtract& reader, const ExportMP4Job& job, CExportState& state, const ExportStampFn& stamp);

// The header of the channel's picture at the start time, which sets the size
// the export writes (Mp4OutputSize); none when no recording holds the start
// or no picture of the channel is there. The save dialog names its size
// choices from it.
std::optional<BITMAPINFOHEADER> Mp4FirstPicture(CRecExtract& reader, const plat::SYSTEMTIME& start, int videoChannel);
