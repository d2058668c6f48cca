#pragma once

#include "client/view/HostedControls.h"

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
        // Local playback is open (its pictures are not taken here yet).
        std::function<bool()> isPlaybackOpen;
        // While the remote playback dialog is open: it copies its frame and
        // gives the title; false when it is not open.
        std::function<bool(std::string& title)> copyRemotePlayback;
    };

    // control: the snapshot manager, or null when it is not there.
    CSnapshotDesk(std::unique_ptr<CKXSnapshot> control, Services services);

    bool HasControl() const { return m_control != nullptr; }
    // The window's live picture (window -1: the big window's source) onto the
    // clipboard; false, and the clipboard untouched, when there is none.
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
    std::unique_ptr<CKXSnapshot> m_control;
    Services m_services;
};
