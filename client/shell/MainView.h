#pragma once

#include "client/recording/RecManagerServices.h"
#include "client/recording/RecorderServices.h"
#include "platform/messages/Message.h"
#include "ui/CommandState.h"

#include <memory>

class QWidget;

// What the recorder reads of the view and where it and the recording manager
// report (the recording and drive status bars). Shared: the recording
// manager's thread keeps them until it has ended.
struct RecorderPeers {
    std::shared_ptr<IRecCameraSource> cameras;
    std::shared_ptr<IRecSoundCapture> sound;
    std::shared_ptr<IRecorderStatus> status;
    std::shared_ptr<IRecManagerUi> ui;
    // Local playback's notices (kept while the manager's thread runs).
    std::shared_ptr<IRecPlaybackSink> playback;
};

// What the application and the main frame need of the main view, which owns
// the sessions, the camera windows and the operator's commands. The view lives
// inside the frame, between the tool bar and the bottom bars.
class IMainView {
public:
    virtual ~IMainView() = default;

    virtual QWidget* Widget() = 0;

    // Session notifications (0x500 .. 0x583); other messages are ignored.
    virtual void OnSessionEvent(plat::UINT message, plat::WPARAM wParam, plat::LPARAM lParam) = 0;
    // Tool-bar and menu commands.
    virtual void OnCommand(int commandId) = 0;
    // The state of a command now (the idle pass asks); false when the view
    // has no handler for it, which greys its button.
    virtual bool OnUpdateCommand(ui::CmdUI& cmd) { return cmd.id == 0; }
    // The idle pass has updated the frame's bars: the view's own controls follow.
    virtual void UpdateViewControls() {}
    virtual void HandleHotKey(int hotKeyId) = 0;

    // Drop-down menus of the tool bar, opened at a screen point.
    virtual void ShowLayoutMenu(int x, int y) = 0;
    virtual void ShowAudioMenu(int x, int y) = 0;
    virtual void ShowHostOptionsMenu(int x, int y) = 0;
    virtual void ShowConnectionMenu(int x, int y) = 0;

    // A host session is logged in.
    virtual bool IsAnyConnected() const = 0;
    // The operator desk is locked.
    virtual bool IsLocked() const = 0;
    // CloseApplication has begun the orderly shutdown.
    virtual bool IsClosing() const = 0;
    // Disconnects every session; once none is left, asks the frame to close
    // again (which then passes).
    virtual void CloseApplication() = 0;

    virtual bool IsPlaybackMode() const = 0;
    // The "ActivateExportConList" setting as the view loaded it.
    virtual bool ActivateExportConList() const = 0;
    // The connection directory allows its entry commands.
    virtual bool EnableControlButtons() const = 0;

    // Results of the recording manager's start and stop.
    virtual void OnRecordingStarted(bool started, plat::LPARAM value) = 0;
    virtual void OnRecordingStopped(plat::WPARAM wParam, plat::LPARAM lParam) = 0;

    // The recorder's peers; empty while the view cannot record.
    virtual RecorderPeers GetRecorderPeers() { return {}; }
    // The recorder exists (before the recording manager's thread starts):
    // the captured sound goes to it while it records with sound. It lives
    // until the program's end.
    virtual void AttachRecorder(IRecorder& /*recorder*/, bool /*recordSound*/) {}
};
