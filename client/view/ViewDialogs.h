#pragma once

#include "client/hostcomm/SessionOwners.h"

#include <memory>
#include <optional>
#include <string>

// The remote playback dialog as the view runs it: modal, fed by the sessions
// meanwhile (through the services' lock D).
class IRemotePlaybackWindow : public IRemotePlaybackDlg {
public:
    virtual void RunModal() = 0;
    // A host's session ended (user-interface thread): the dialog playing from
    // it closes.
    virtual void OnHostLost(uint64_t /*clientId*/) {}
    // The view's snapshot command while the dialog is open: the frame of the
    // selected window (the first when none is) goes to the clipboard, titled
    // by GetFrameTitle (its camera's title and the frame's time); false when
    // there was none to copy.
    virtual bool CopyToClipboard() { return false; }
    virtual std::string GetFrameTitle() const { return {}; }
};

// The host archive download wizard as the view runs it: modal, fed by the
// sessions' archive replies meanwhile (through the services' lock A). The
// sessions call it on their own threads, so it guards its own state.
class IHostArchiveWizard : public IHostRecWizard {
public:
    // True when it ended with Finish.
    virtual bool RunModal() = 0;
    // A host's session ended (user-interface thread): the wizard talking to
    // it ends without Finish.
    virtual void OnHostLost(uint64_t /*clientId*/) {}
};

// The picture adjustment dialog of one camera window: modeless, open until the
// view destroys it.
class IPictureDialog {
public:
    virtual ~IPictureDialog() = default;
};

// What the operator chose in the camera pick list.
struct CameraSearchChoice {
    std::string cameraName;
    std::string hostName;
    // 10000 + w: the camera camera window w shows; 5000 + 100 x session
    // position + host camera: a camera no window shows.
    int itemData = -1;
    // The camera position the operator chose, as the dialog numbers it (from 1).
    int position = 1;
};

// The dialogs the view's commands open. The program's implementation uses the
// real dialogs where the program has them and tells the operator on screen
// where it has none; tests record what was asked. User-interface thread.
class IViewDialogs {
public:
    virtual ~IViewDialogs() = default;

    // The connection list's export wizard and download dialog.
    virtual void ExportConnectionList() = 0;
    virtual void DownloadConnectionList() = 0;
    // A settings dialog by its command (general, monitors, recording, sound,
    // remote access, update); true when it ended with OK.
    virtual bool RunSettings(int commandId) = 0;
    // The task wizard by its command (playback, archive, disc, backup).
    virtual void RunTaskWizard(int commandId) = 0;
    // The program password: true when the operator may unlock.
    virtual bool AskLogin() = 0;
    virtual void ChangePassword() = 0;
    // The camera pick list, opened for a camera position (numbered from 1)
    // among windowCount windows; the choice on OK, none on Cancel or when the
    // program has no pick list (the operator was told).
    virtual std::optional<CameraSearchChoice> RunCameraSearch(int position, int windowCount) = 0;
    // Tells the operator that this command's window is not in the program.
    virtual void ShowUnavailable(int commandId) = 0;
    // None: the program has no such dialog (the operator was told).
    virtual std::unique_ptr<IRemotePlaybackWindow> MakeRemotePlayback() = 0;
    virtual std::unique_ptr<IHostArchiveWizard> MakeHostArchiveWizard() = 0;
    // The picture dialog for a camera window, shown; none when the program has
    // no such dialog (the operator was told).
    virtual std::unique_ptr<IPictureDialog> MakePictureDialog(int window) = 0;
};
