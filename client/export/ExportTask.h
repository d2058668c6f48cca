#pragma once

#include "client/export/ExportJob.h"
#include "client/export/ExportNotice.h"
#include "client/export/ExportState.h"

#include <memory>
#include <optional>
#include <thread>
#include <variant>

class CRecExtract;
class CRecManager;
class CRecording;

// One export: the job, the worker thread that performs it and the four fields
// they share. The reader is made by the constructor, on the caller's thread,
// while the recording it is given is known to be alive; from then on only its
// id is followed. The worker sets the done flag on every path; destroying the
// task cancels and joins the worker, so nothing it uses is freed under it.
class CExportTask {
public:
    // recording: the one to export from, or null for all of the manager's.
    CExportTask(CRecording* recording, CRecManager& manager);
    ~CExportTask();
    CExportTask(const CExportTask&) = delete;
    CExportTask& operator=(const CExportTask&) = delete;

    // The last job set wins. Times are 64-bit calendar times.
    void SetMP4Job(const std::string& path, int64_t start, int64_t end, int videoChannel, int soundChannel,
                   int sizeChoice, int qualityChoice);
    void SetArchiveJob(const std::string& path, int64_t start, int64_t end,
                       const std::array<bool, kRecMaxChannels>& selection, bool sound, uint32_t codec,
                       uint32_t partSize);
    void SetJob(const ExportMP4Job& job);
    void SetJob(const ExportArchiveJob& job);
    void SetStamp(ExportStampFn stamp) { m_stamp = std::move(stamp); }

    bool HasJob() const { return !std::holds_alternative<std::monostate>(m_job); }
    bool IsMP4() const { return std::holds_alternative<ExportMP4Job>(m_job); }
    const std::string& GetPath() const;
    const plat::SYSTEMTIME& GetStart() const;
    int GetTotalSeconds() const { return m_nTotalSeconds; }

    // Starts the worker (once).
    void Start();
    void RequestCancel() { m_state.RequestCancel(); }
    CExportState::Snapshot Poll() const { return m_state.Get(); }
    // What the job has to tell the user; valid once Poll() reports done.
    ExportNotice GetNotice() const;
    // Waits for the worker.
    void Join();

private:
    void Run() noexcept;

    std::unique_ptr<CRecExtract> m_reader;
    std::variant<std::monostate, ExportArchiveJob, ExportMP4Job> m_job;
    ExportStampFn m_stamp;
    int m_nTotalSeconds = 1;
    CExportState m_state;
    ExportNotice m_notice; // written by the worker before done, read after
    std::thread m_worker;
};
