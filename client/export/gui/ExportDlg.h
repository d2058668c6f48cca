#pragma once

#include "client/export/ExportProgress.h"
#include "client/export/ExportTask.h"
#include "ui/Dialog.h"

#include <chrono>
#include <memory>

namespace ui {
class BoxLayout;
}

class CRecManager;
class CRecording;
class ITaskWizardSink;

// Progress of one export (an MP4 file or an archive). Interactive mode shows
// the file name, a bar, elapsed and remaining time and a Cancel button, and
// ends itself when the job ends (IDOK, or IDCANCEL when it was cancelled);
// task-wizard mode stays hidden and reports to the view's sink. The job and
// its worker belong to the dialog's task: closing the dialog cancels the
// worker and waits for it.
class CExportDlg : public ui::Dialog {
public:
    static constexpr uint32_t kTemplate = 2007;
    static constexpr int kAnimation = 1111;
    static constexpr int kStaticFileName = 1491;
    static constexpr int kStaticTimeLeft = 2004;
    static constexpr int kStaticElapsed = 1999;
    static constexpr int kProgress = 2005;
    static constexpr ui::UINT kTimerProgress = 1786;
    static constexpr uint32_t kTimerMs = 500;

    // recording: the one to export from, or null for all recordings.
    CExportDlg(CRecording* recording, CRecManager& manager, QWidget* parent = nullptr);
    ~CExportDlg() override;

    // 0 interactive, 1 task wizard; the second value is not used.
    void SetOptions(int option, int unused = 0);
    void SetTaskWizardSink(ITaskWizardSink* sink) { m_pSink = sink; }
    void SetMP4Job(const std::string& path, int64_t start, int64_t end, int videoChannel, int soundChannel,
                   int sizeChoice, int qualityChoice);
    void SetArchiveJob(const std::string& path, int64_t start, int64_t end,
                       const std::array<bool, kRecMaxChannels>& selection, bool sound, uint32_t codec,
                       uint32_t partSize);
    CExportTask& Task() { return *m_pTask; }
    // Cancels without asking (the view, when it closes).
    void RequestCancel() { m_pTask->RequestCancel(); }

protected:
    bool OnInitDialog() override;
    void OnCancel() override;
    void OnTimer(ui::UINT timerId) override;

private:
    void ShowNotice(const ExportNotice& notice);
    void UpdateCaption(int percent);
    bool Interactive() const { return m_nOption == 0; }

    std::unique_ptr<CExportTask> m_pTask;
    int m_nOption = 0;
    ITaskWizardSink* m_pSink = nullptr;
    ExportProgressView m_view;
    std::chrono::steady_clock::time_point m_started;
    ui::ProgressCtrl* m_prgExport = nullptr;
    ui::BoxLayout* m_pLayout = nullptr;
};
