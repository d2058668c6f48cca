#pragma once

#include "client/view/ViewDialogs.h"

#include <functional>
#include <string>

class CAmbrelView;

// The dialogs of the view's commands as the program has them: the connection
// list's export wizard and download dialog, the task wizard, the login and
// the change-password dialogs are the real ones; for a dialog the program
// does not have yet, the operator is told so on screen.
class CProgramViewDialogs : public IViewDialogs {
public:
    // runSettings: the program's settings dialogs (see CAmbrelView::Options).
    using SettingsRunner = std::function<int(CAmbrelView& view, int commandId)>;
    explicit CProgramViewDialogs(CAmbrelView& view, SettingsRunner runSettings = {})
        : m_view(view), m_runSettings(std::move(runSettings)) {}

    // The text shown for a dialog the program does not have.
    static std::string UnavailableText(const std::string& what);

    void ExportConnectionList() override;
    void DownloadConnectionList() override;
    bool RunSettings(int commandId) override;
    void RunTaskWizard(int commandId) override;
    bool AskLogin() override;
    void ChangePassword() override;
    std::optional<CameraSearchChoice> RunCameraSearch(int position, int windowCount) override;
    void ShowUnavailable(int commandId) override;
    std::unique_ptr<IRemotePlaybackWindow> MakeRemotePlayback() override;
    std::unique_ptr<IHostArchiveWizard> MakeHostArchiveWizard() override;
    std::unique_ptr<IPictureDialog> MakePictureDialog(int window) override;

private:
    void SayUnavailable(const std::string& what) const;

    CAmbrelView& m_view;
    SettingsRunner m_runSettings;
};
