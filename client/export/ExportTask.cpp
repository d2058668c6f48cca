/*
 * Runs one export on a worker thread. A job is set first, then Start launches Run, which hands the
 * job to ExportArchive or ExportMP4 by the type held in the variant. Meanwhile the owner polls the
 * shared state, and takes the notice once done is reported. The job, stamp and notice have no lock
 * of their own, so the first two must be set before Start and left alone while the worker runs.
 */
#include "client/export/ExportTask.h"

#include "client/core/LogFile.h"
#include "client/export/ExportArchive.h"
#include "client/export/ExportMP4.h"
#include "client/playback/RecExtract.h"

namespace {

// Sets the done flag however the worker leaves.
struct DoneGuard {
    CExportState& state;
    ~DoneGuard() { state.SetDone(); }
};

// The getters return references, so the values for a task without a job must outlive the call.
const plat::SYSTEMTIME kNoTime{};
const std::string kNoPath;

} // namespace

CExportTask::CExportTask(CRecording* recording, CRecManager& manager)
    : m_reader(std::make_unique<CRecExtract>(recording, manager)) {}

CExportTask::~CExportTask() {
    // The request comes before the join, which would otherwise wait for the whole export to run to
    // its end.
    m_state.RequestCancel();
    Join();
}

void CExportTask::SetJob(const ExportMP4Job& job) {
    m_job = job;
    m_nTotalSeconds = ExportTotalSeconds(job.start, job.end);
}

void CExportTask::SetJob(const ExportArchiveJob& job) {
    m_job = job;
    m_nTotalSeconds = ExportTotalSeconds(job.start, job.end);
}

void CExportTask::SetMP4Job(const std::string& path, int64_t start, int64_t end, int videoChannel, int soundChannel,
                            int sizeChoice, int qualityChoice) {
    ExportMP4Job job;
    job.path = path;
    job.start = ExportLocalTime(start);
    job.end = ExportLocalTime(end);
    job.videoChannel = videoChannel;
    job.soundChannel = soundChannel;
    job.sizeChoice = sizeChoice;
    job.qualityChoice = qualityChoice;
    SetJob(job);
}

void CExportTask::SetArchiveJob(const std::string& path, int64_t start, int64_t end,
                                const std::array<bool, kRecMaxChannels>& selection, bool sound, uint32_t codec,
                                uint32_t partSize) {
    // The quality and the part unit keep the struct's defaults here; a caller that needs others
    // passes a whole job to SetJob.
    ExportArchiveJob job;
    job.path = path;
    job.start = ExportLocalTime(start);
    job.end = ExportLocalTime(end);
    job.selection = selection;
    job.sound = sound;
    job.codec = codec;
    job.partSize = partSize;
    SetJob(job);
}

const std::string& CExportTask::GetPath() const {
    if (const auto* a = std::get_if<ExportArchiveJob>(&m_job)) {
        return a->path;
    }
    if (const auto* m = std::get_if<ExportMP4Job>(&m_job)) {
        return m->path;
    }
    return kNoPath;
}

const plat::SYSTEMTIME& CExportTask::GetStart() const {
    if (const auto* a = std::get_if<ExportArchiveJob>(&m_job)) {
        return a->start;
    }
    if (const auto* m = std::get_if<ExportMP4Job>(&m_job)) {
        return m->start;
    }
    return kNoTime;
}

void CExportTask::Start() {
    // Assigning to a std::thread that is still joinable would terminate the program.
    if (m_worker.joinable()) {
        return;
    }
    // The default stack: the encoders need far more than a small one.
    m_worker = std::thread([this] { Run(); });
}

void CExportTask::Join() {
    // Joining a thread that never started or was already joined would throw.
    if (m_worker.joinable()) {
        m_worker.join();
    }
}

ExportNotice CExportTask::GetNotice() const {
    // The worker writes the notice before it sets done under the state's lock, so once done is
    // seen the notice is complete. Until then an empty one is returned and m_notice is not
    // touched.
    return Poll().done ? m_notice : ExportNotice{};
}

void CExportTask::Run() noexcept {
    // Declared first so that done is set last, after the notice is stored or an exception is
    // logged.
    DoneGuard done{m_state};
    try {
        if (const auto* a = std::get_if<ExportArchiveJob>(&m_job)) {
            m_notice = ExportArchive(*m_reader, *a, m_state);
        } else if (const auto* m = std::get_if<ExportMP4Job>(&m_job)) {
            m_notice = ExportMP4(*m_reader, *m, m_state, m_stamp);
        }
    } catch (const std::exception& e) {
        // Standard exceptions end here in the log; one that left Run would terminate the program.
        g_ExceptionsLog.WriteEx(CLogFile::kPrefixAll, "Export failed: %s\n", e.what());
    }
}
