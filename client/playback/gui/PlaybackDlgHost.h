#pragma once

#include "platform/messages/Message.h"
#include "platform/time/SystemTime.h"

#include <cstdint>
#include <memory>
#include <string>

class CRecExtract;
class CRecManager;
class CRecording;
class CSoundMgr;
class IPlayerView;
class QWidget;

// What the local playback dialog needs of the window that hosts it (the main
// view of KXClient, or KXViewer's view). The dialog reaches its host only
// through this and the player's IPlayerView. User-interface thread.
class IPlaybackDlgHost {
public:
    virtual ~IPlaybackDlgHost() = default;

    // The camera windows the player draws into (handed to the player).
    virtual std::shared_ptr<IPlayerView> GetPlayerView() = 0;
    virtual CRecManager& GetRecManager() = 0;
    // Null: played sound is not heard.
    virtual CSoundMgr* GetSoundMgr() = 0;
    // The owner of the dialog's message boxes (the main view's window).
    virtual QWidget* GetMessageOwner() = 0;
    virtual bool IsTwelveHourClock() const = 0;
    // The shown play time changed (the main window's WTM_PLAYBACKTIME).
    virtual void OnPlaybackTimeChanged(const plat::SYSTEMTIME& time) = 0;
    // The speed factor changed (0 normal or stopped, > 0 forward, < 0 backward).
    virtual void OnPlaySpeedChanged(int speed) = 0;
    // A command of the host's own: the layouts (32777 multi-camera, 32785
    // quad, 32786 single camera), full screen (32799), Create CD (2201) and
    // the end of local playback (32776).
    virtual void RunHostCommand(int commandId) = 0;
    // The camera window the large window shows (-1: none).
    virtual int GetBigWindowChannel() const = 0;
    // Saves a selection (seconds) as an archive or an MP4 file through the
    // save dialogs and the export dialog: recording null means all managed
    // recordings; reader is the player's, whose named channels are offered.
    virtual void SaveSelection(bool mp4, int64_t from, int64_t to, CRecording* recording, CRecExtract* reader,
                               QWidget* owner) = 0;
    // The product title (root of the recordings tree, message captions).
    virtual std::string GetProductTitle() const = 0;
    // The main window, which the dialog tells of each new play time with
    // WTM_PLAYBACKTIME (none: nobody is told).
    virtual plat::TargetId GetMainWindowTarget() const { return plat::kNoTarget; }
};
