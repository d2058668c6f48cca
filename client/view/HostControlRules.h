#pragma once

#include "client/hostcomm/SessionOwners.h"

#include <array>
#include <cstdint>
#include <string>
#include <vector>

// What a host sent about its settings, rights and outputs, as the view keeps
// it (outside group mode). Plain values; the services object keeps one under
// its leaf lock and hands out copies.
struct HostStateMirror {
    static constexpr int kMaxOutputs = 16;
    static constexpr size_t kMaxOutputNameBytes = 64;

    HostSettingsCopy settings; // item 2 scheduler, 3 alarms, 313 host records, 318 host audio
    AccessSettingsCopy access; // the operator's rights by item number
    int cameraCount = 0;
    int outputCount = 0; // 0 .. kMaxOutputs
    bool hostAudioOn = false;
    bool operatorAudioAllowed = false;
    bool pictureAdjust = false;
    struct Output {
        bool present = false;
        std::string name; // at most kMaxOutputNameBytes bytes
        uint8_t state = 0; // item 326: listed, and what the toggle inverts
        uint8_t flag = 0;  // item 329: the check mark
    };
    std::array<Output, kMaxOutputs> outputs{};

    bool SchedulerOn() const { return settings.item2 != 0; }
    bool AlarmsOn() const { return settings.item3 != 0; }
    bool HostRecordingOn() const { return settings.controlRight != 0; }
    bool HostAudioOn() const { return settings.operatorAudioAccepted != 0; }
};

namespace hostcontrol {

// The host's output count as the mirror keeps it: 0 .. 16.
int ClampOutputCount(int outputs);
// One output's record from the host; outputs outside 0 .. 15 are ignored and
// names are cut to 64 bytes (never inside a UTF-8 sequence).
void StoreOutput(HostStateMirror& mirror, int output, uint8_t state, const std::string& name, uint8_t flag);
// What disconnecting clears: the switches, the picture-adjust mode and the
// rights except right 279; the output count and the outputs stay.
void ResetHostState(HostStateMirror& mirror);

// Commands of the host options menu.
inline constexpr int kHostRecording = 32814;
inline constexpr int kHostAudio = 32815;
inline constexpr int kAlarms = 32797;
inline constexpr int kAlarmReset = 32783;
inline constexpr int kScheduler = 32794;
inline constexpr int kRemotePlayback = 32789;
inline constexpr int kHostArchive = 32808;
inline constexpr int kFirstOutput = 3100;
inline constexpr uint32_t kOutputsMenuBitmap = 3031;

struct MenuItem {
    int id = 0;          // 0: separator
    uint32_t bitmap = 0; // the item's picture
    bool checked = false;
    std::string text;
};
struct Menu {
    std::vector<MenuItem> items;
    // The outputs sub-menu (3100 + n), empty when none is listed.
    std::vector<MenuItem> outputs;
};

// The host options menu for this state: with a group only "Alarm Reset"
// (while alarmed); for a single host the items its switches and rights allow.
Menu BuildHostMenu(const HostStateMirror& mirror, bool group, bool anyAlarmed);
// Whether the menu has anything to offer (the button's rule).
bool IsHostControlAvailable(const HostStateMirror& mirror, bool loggedIn, bool group, bool anyAlarmed);

} // namespace hostcontrol
