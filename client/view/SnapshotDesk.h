#pragma once

#include "client/view/HostedControls.h"
#include "platform/time/SystemTime.h"

#include <QImage>

#include <functional>
#include <memory>
#include <string>

// Snapshots on the operator desk: a camera window's live picture goes to the
// clipboard with a "camera_time" title and from there to the snapshot
// manager, which the desk also shows and hides. User-interface thread only.
class CSnapshotDesk {
public:
    struct Services {
        // The camera window the big window shows, or -1.
        std::function<int()> bigWindowSource;
        // A session is logged in.
        std::function<bool()> isConnected;
        // Local playback is open: the pictures are the played-back ones.
        std::function<bool()> isPlaybackOpen;
        // In local playback: the camera window the big window plays back
        // (-1: none) and the play time of the playback dialog.
        std::function<int()> bigWindowPlayback;
        std::function<plat::SYSTEMTIME()> playTime;
        // While the remote playback dialog is open: it copies its frame and
        // gives the title; false when it is not open.
        std::function<bool(std::string& title)> copyRemotePlayback;
    };

    // control: the snapshot manager, or null when it is not there.
    CSnapshotDesk(std::unique_ptr<CKXSnapshot> control, Services services);

    bool HasControl() const { return m_control != nullptr; }
    // The window's live picture (window -1: the big window's source) onto the
    // clipboard; false, and the clipboard untouched, when there is none. In
    // local playback the window's played-back picture (window -1: the one the
    // big window plays back), titled with the play time.
    bool CopyPictureToClipboard(std::string& title, int window);
    // The camera's name at the bottom right of a copied picture: black
    // outline, near-white text.
    static void DrawPictureName(QImage& picture, const std::string& name);
    // Copies the picture and hands it to the snapshot manager.
    void AddSnapshot(int window);
    // Shows the manager when it is hidden, hides it when it shows.
    void ToggleSnapshotManager();
    // The manager shows (false without one).
    bool IsManagerVisible() const;

private:
    bool CopyPlaybackPicture(std::string& title, int window);
    // Onto the clipboard at its shown height, with the name written in.
    static void PlacePicture(QImage picture, const std::string& name);

    std::unique_ptr<CKXSnapshot> m_control;
    Services m_services;
};
