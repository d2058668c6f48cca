#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

// The operator's commands of the main view: their ids, and the one rule that
// says whether each is enabled, checked or relabelled now. The frame's tool
// bar and menus and every full-screen window's tool bar ask the same rule.
namespace viewcmd {

inline constexpr int kPlayback = 32776;
inline constexpr int kMultiCameraView = 32777;
inline constexpr int kChangePassword = 32778;
inline constexpr int kToolbarButton = 32779;
inline constexpr int kRecordingSettings = 32780;
inline constexpr int kSnapshot = 32782;
inline constexpr int kAlarmReset = 32783;
inline constexpr int kRemoteAccess = 32784;
inline constexpr int kQuadCameraView = 32785;
inline constexpr int kSingleCameraView = 32786;
inline constexpr int kGeneralSettings = 32788;
inline constexpr int kRemotePlayback = 32789;
inline constexpr int kSoundSettings = 32790;
inline constexpr int kUpdateSoftware = 32792;
inline constexpr int kSetup = 32793;
inline constexpr int kScheduler = 32794;
inline constexpr int kAlarms = 32797;
inline constexpr int kLock = 32798;
inline constexpr int kFullScreenView = 32799;
inline constexpr int kRecord = 32800;
inline constexpr int kViews = 32801;
inline constexpr int kDownloadConList = 32804;
inline constexpr int kHostArchive = 32808;
inline constexpr int kConnect = 32809;
inline constexpr int kHostControl = 32813;
inline constexpr int kHostRecording = 32814;
inline constexpr int kHostAudio = 32815;
inline constexpr int kSoundOptions = 32816;
inline constexpr int kSendAudio = 32818;
inline constexpr int kReceiveAudio = 32819;
inline constexpr int kConnectionWindow = 32820;
inline constexpr int kSnapshotManager = 32828;
inline constexpr int kAddSnapshot = 32829;
inline constexpr int kPlaybackVideo = 32830;
inline constexpr int kCreateArchive = 32831;
inline constexpr int kCreateDisc = 32832;
inline constexpr int kTasks = 32833;
inline constexpr int kExit = 57665;
inline constexpr int kCameraPickList = 1422;
inline constexpr int kExportConList = 3021;
inline constexpr int kMonitorsConfiguration = 3094;
inline constexpr int kBackupToDisc = 3119;
inline constexpr int kFirstOutput = 3100;
inline constexpr int kOutputSlots = 16;

// Buttons of the full-screen windows' tool bars only.
inline constexpr int kToolbarLogout = 6000;
inline constexpr int kToolbarLogin = 6001;
inline constexpr int kToolbarLayout = 6005;
inline constexpr int kToolbarExit = 6006;
inline constexpr int kToolbarAutoHide = 6008;

// Hot keys the view receives and ignores.
inline constexpr std::array<int, 3> kIgnoredHotKeys{8020, 8022, 8023};

// What the rules read of the view now.
struct Inputs {
    bool locked = false;
    bool playback = false;   // local playback is open
    int viewState = 0;       // 0 idle, 1 connecting, 2 live
    int layoutMode = 0;      // 0 multi-camera, 1 single, 2 quad
    bool sessions = false;   // any session exists
    bool loggedIn = false;   // any session is logged in
    bool recording = false;  // local recording runs
    bool canRecord = false;  // a logged-in host grants recording
    bool audioAllowed = false; // a logged-in host grants audio
    bool hostControl = false;  // the host options menu has something to offer
    bool changePasswordOpen = false;
    bool remotePlaybackOpen = false;
    bool autoHideToolbar = false;
    bool snapshotManagerVisible = false;
    bool audio = false;      // the view routes audio (a sound manager exists)
    bool receiving = false;  // "Receive Audio" is on
    bool sending = false;    // "Send Audio" is on
    bool primaryToolbar = true; // the asking tool bar is the primary monitor's
};

// Who asks: the main frame's bars and menus, or a full-screen window's tool bar.
enum class Surface { Desk, FullScreenToolbar };

struct State {
    bool handled = false; // false: the view has no rule (the frame greys it)
    bool enabled = true;
    std::optional<bool> checked;
    std::optional<std::string> text;
};

State CommandState(int id, const Inputs& in, Surface surface = Surface::Desk);

// The layout type of an item of the tool bar's layout menu, or -1.
int LayoutTypeOfMenuItem(int id);

struct LayoutMenuItem {
    int id;
    const char* text;
    uint32_t bitmap; // 0: none
    int layoutType;
};
// The tool bar's layout menu in its order.
const std::vector<LayoutMenuItem>& ToolbarLayoutItems();
// "25 Cameras" and "36 Cameras" are greyed below those counts.
bool IsLayoutItemEnabled(int id, int cameraCount);

// The tool bar's connect menu: hosts 4000 + index, groups 4500 + index, the
// first 100 entries of each kind, entries without a name skipped (their index
// is not reused).
inline constexpr int kFirstHostEntry = 4000;
inline constexpr int kFirstGroupEntry = 4500;
inline constexpr int kMaxMenuEntries = 100;
struct ConnectItem {
    int id;
    std::string name;
};
std::vector<ConnectItem> ConnectItems(const std::vector<std::string>& names, int firstId);
// A chosen id of that menu: the entry's index and kind; false for other ids.
bool DecodeConnectItem(int id, int& index, bool& group);

} // namespace viewcmd
