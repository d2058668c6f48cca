/*
 * Answers what state a command is in and translates between menu ids and what they stand for.
 * CommandState is computed from the Inputs passed in and keeps nothing between calls, so the
 * caller must gather fresh inputs for each refresh. The menu functions work in pairs: one side
 * hands out the ids, the other turns a chosen id back into a layout type or a directory index, so
 * both must agree on the numbering.
 */
#include "client/view/ViewCommands.h"

#include <algorithm>

namespace viewcmd {

namespace {

State On(bool enabled) {
    State s;
    // Sets an answered id apart from the default State{}, even when the command is disabled.
    s.handled = true;
    s.enabled = enabled;
    return s;
}

State Checked(bool enabled, bool checked) {
    State s = On(enabled);
    s.checked = checked;
    return s;
}

} // namespace

State CommandState(int id, const Inputs& in, Surface surface) {
    const bool toolbar = surface == Surface::FullScreenToolbar;
    // The output slots are a range, 3100 to 3115, with no case labels of their own, so they are
    // tested before the switch.
    if (id >= kFirstOutput && id < kFirstOutput + kOutputSlots) {
        return On(true);
    }
    switch (id) {
    case kPlayback:
        return Checked(in.viewState == 0 && !in.locked, in.playback);
    case kMultiCameraView:
        return Checked(true, in.layoutMode == 0);
    case kQuadCameraView:
        return Checked(true, in.layoutMode == 2);
    case kSingleCameraView:
        return Checked(true, in.layoutMode == 1);
    case kChangePassword:
    case kGeneralSettings:
        return On(!in.changePasswordOpen);
    case kToolbarButton:
        return On(!in.playback);
    case kRecordingSettings:
        return On(in.layoutMode == 0);
    case kSnapshot:
        return On(in.loggedIn || in.playback);
    case kRemoteAccess:
        return On(in.viewState == 0);
    case kRemotePlayback:
        return Checked(in.loggedIn && !in.locked, in.remotePlaybackOpen);
    case kUpdateSoftware:
        return On(in.viewState == 0 && !in.playback);
    case kSetup:
        return On(in.viewState == 0 && !in.playback && !in.locked);
    case kLock: {
        // Checked means unlocked, while the text names what a press will do.
        State s = Checked(true, !in.locked);
        s.text = in.locked ? "Unlock" : "Lock";
        return s;
    }
    case kRecord:
        // A locked desk shows a running recording as checked but greyed, so it cannot be stopped
        // there; in other cases canRecord decides.
        if (in.locked && in.recording) {
            return Checked(false, true);
        }
        return Checked(in.canRecord, in.recording);
    case kConnect: {
        // Locking blocks only the disconnect: locked without sessions stays enabled, locked with
        // sessions is greyed. Local playback greys both.
        State s = Checked(!in.playback && (!in.sessions || !in.locked), in.sessions);
        // A full-screen tool bar keeps its fixed caption and shows the sessions by the check
        // alone.
        if (!toolbar) {
            s.text = in.sessions ? "Disconnect" : "Connect";
        }
        return s;
    }
    case kHostControl:
        return On(in.hostControl);
    case kSoundOptions:
        return On(in.audio && in.audioAllowed);
    case kSendAudio:
        return Checked(in.audio, in.sending);
    case kReceiveAudio:
        return Checked(in.audio, in.receiving);
    case kSnapshotManager:
        return Checked(true, in.snapshotManagerVisible);
    case kTasks:
        return On(toolbar || !in.sessions);
    case kExit:
    case kToolbarExit:
        return On(!in.locked);
    case kToolbarAutoHide:
        // Checked while auto-hide is off, that is, while the bar is pinned.
        return Checked(true, !in.autoHideToolbar);
    case kToolbarLogin:
        return On(in.primaryToolbar);
    case kViews:
    case kToolbarLogout:
    case kToolbarLayout:
    case kAlarmReset:
    case kSoundSettings:
    case kScheduler:
    case kAlarms:
    case kFullScreenView:
    case kDownloadConList:
    case kHostArchive:
    case kHostRecording:
    case kHostAudio:
    case kConnectionWindow:
    case kAddSnapshot:
    case kPlaybackVideo:
    case kCreateArchive:
    case kCreateDisc:
    case kCameraPickList:
    case kExportConList:
    case kMonitorsConfiguration:
    case kBackupToDisc:
        return On(true);
    default:
        // enabled is true by default here too, so callers must look at handled first.
        return State{};
    }
}

const std::vector<LayoutMenuItem>& ToolbarLayoutItems() {
    // Layout types do not follow the camera count: 7 cameras is type 6, but 8 is type 4 and 9 is
    // type 5. Take the type from this table, never from an item's position.
    static const std::vector<LayoutMenuItem> items{
        {2393, "All Cameras", 0, 0},     {140, "Single ", 2411, 1},      {141, "Quad ", 2412, 2},
        {2419, "6 Cameras", 2414, 3},    {2420, "7 Cameras", 2415, 6},   {2433, "8 Cameras", 2431, 4},
        {142, "9 Cameras", 2413, 5},     {2421, "10 Cameras", 2416, 7},  {2422, "13 Cameras", 2417, 8},
        {143, "16 Cameras", 2418, 9},    {2391, "25 Cameras", 0, 10},    {2392, "36 Cameras", 0, 11},
        {3115, "49 Cameras", 0, 12},     {3116, "64 Cameras", 0, 13},
    };
    return items;
}

int LayoutTypeOfMenuItem(int id) {
    for (const LayoutMenuItem& item : ToolbarLayoutItems()) {
        if (item.id == id) {
            return item.layoutType;
        }
    }
    // 0 is the type of "All Cameras", so it cannot stand for "not found".
    return -1;
}

bool IsLayoutItemEnabled(int id, int cameraCount) {
    if (id == 2391) {
        return cameraCount >= 25;
    }
    if (id == 2392) {
        return cameraCount >= 36;
    }
    return true;
}

std::vector<ConnectItem> ConnectItems(const std::vector<std::string>& names, int firstId) {
    std::vector<ConnectItem> items;
    // The limit applies to positions, not to kept items, so blank names use up part of the 100.
    const size_t count = std::min(names.size(), static_cast<size_t>(kMaxMenuEntries));
    for (size_t i = 0; i < count; ++i) {
        if (!names[i].empty()) {
            // The id comes from the position in names, not in items: "A", "", "C" from 4000 give
            // 4000 and 4002, and DecodeConnectItem turns 4002 back into index 2.
            items.push_back({firstId + static_cast<int>(i), names[i]});
        }
    }
    return items;
}

bool DecodeConnectItem(int id, int& index, bool& group) {
    // The ranges are 4000 to 4099 for hosts and 4500 to 4599 for groups; 4502 is group 2. For any
    // other id, index and group are left untouched.
    if (id >= kFirstHostEntry && id < kFirstHostEntry + kMaxMenuEntries) {
        index = id - kFirstHostEntry;
        group = false;
        return true;
    }
    if (id >= kFirstGroupEntry && id < kFirstGroupEntry + kMaxMenuEntries) {
        index = id - kFirstGroupEntry;
        group = true;
        return true;
    }
    return false;
}

} // namespace viewcmd
