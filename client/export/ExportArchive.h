#pragma once

#include "client/export/ExportJob.h"
#include "client/export/ExportNotice.h"

class CExportState;
class CRecExtract;

// Copies the job's period and channels from the reader into an archive, block
// by block, on the calling thread (the export worker). Pictures already in the
// job's codec are copied; others are decoded and compressed again. Progress
// and the cancel request go through state; the done flag is the caller's.
// On cancel or failure no part of the archive stays on disk.
ExportNotice ExportArchive(CRecExtract& reader, const ExportArchiveJob& job, CExportState& state);
