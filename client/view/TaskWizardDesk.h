#pragma once

#include "client/export/TaskWizardSink.h"
#include "client/recording/RecFileFormat.h"
#include "client/view/HostedControls.h"
#include "client/view/TaskWizardRules.h"
#include "platform/time/SystemTime.h"

#include <array>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>

class CExportDlg;
class CRecManager;
class QWidget;

// The task wizard on the operator desk: the task commands fill the wizard
// with the cameras and the recorded periods and show it; its requests start
// an export in task-wizard mode, which reports its progress back to it. One
// wizard export runs at a time: a request while one runs is refused. The
// export dialog goes when its job ends; only a finished job reports 100.
// User-interface thread only.
class CTaskWizardDesk : private ITaskWizardSink {
public:
    static constexpr uint32_t kWizardCaption = 307;
    static constexpr uint32_t kCameraName = 305;

    struct Services {
        std::function<int()> cameraCount;
        // Readies the view to play recordings (every camera window, reconnects
        // off) before the wizard is filled: its cameras are the playback's.
        std::function<void()> prepareForPlayback;
        std::function<bool()> isRecording;
        // Plays the local recordings at a time; none: playback is not there yet.
        std::function<void(const plat::SYSTEMTIME&)> playRecordingAt;
        // Posts the request to open the prepared export dialog to the main window.
        std::function<void()> postOpenExport;
    };

    // What a wizard request asks the export to do.
    struct ExportRequest {
        bool mp4 = false;
        std::string path;
        int64_t start = 0; // seconds, from local times
        int64_t end = 0;
        std::array<bool, kRecMaxChannels> selection{};
        bool sound = false;
        uint32_t partSize = 0;
        taskwizard::VideoRequest video;
    };

    CTaskWizardDesk(QWidget& parent, CRecManager& manager, Services services);
    ~CTaskWizardDesk() override;

    // A task command (32830, 32831, 32832, 3119); false for any other id.
    bool OnCommand(int commandId);
    // The main window's answer to the posted request.
    void OpenPendingExportDialog();
    // An event of the wizard.
    void OnWizardEvent(plat::com::DISPID id, std::span<const plat::com::Variant> args);

    CTaskoWiz* Wizard() const { return m_wizard.get(); }
    CExportDlg* CurrentExport() const { return m_export.get(); }
    const std::optional<ExportRequest>& LastRequest() const { return m_lastRequest; }

private:
    // --- ITaskWizardSink ---
    void SetTaskWizardValue(int percent) override;
    void SetTaskWizardProgress(const std::string& timeLeft) override;

    bool FillTaskWizard(int mode, const std::vector<plat::SYSTEMTIME>& periods);
    bool EnsureWizard();
    void StartExport(const ExportRequest& request);
    void OnExportEnded(int result);

    QWidget& m_parent;
    CRecManager& m_manager;
    Services m_services;
    std::unique_ptr<CTaskoWiz> m_wizard;
    std::unique_ptr<CExportDlg> m_export;
    bool m_exportOpen = false;
    std::optional<ExportRequest> m_lastRequest;
};
