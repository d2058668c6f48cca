/*
 * Keeps the view's copy of a host's state within bounds and derives the host options menu from it.
 * StoreOutput and ClampOutputCount hold indexes and counts to the mirror's limits, which lets
 * BuildHostMenu index the outputs directly. The menu and the button's test only read the mirror;
 * locking is left to the caller.
 */
#include "client/view/HostControlRules.h"

#include <algorithm>

namespace hostcontrol {

int ClampOutputCount(int outputs) {
    return std::clamp(outputs, 0, HostStateMirror::kMaxOutputs);
}

namespace {

std::string CutName(const std::string& name) {
    if (name.size() <= HostStateMirror::kMaxOutputNameBytes) {
        return name;
    }
    // name[end] is the first byte cut off. If a two-byte character lies at 63 and 64, end moves
    // back to its lead byte and the name keeps 63 bytes.
    size_t end = HostStateMirror::kMaxOutputNameBytes;
    // Back off continuation bytes so a character is never split.
    while (end > 0 && (static_cast<unsigned char>(name[end]) & 0xC0) == 0x80) {
        --end;
    }
    return name.substr(0, end);
}

} // namespace

// outputCount is left alone, so an output stored beyond it stays unlisted until the count covers
// it.
void StoreOutput(HostStateMirror& mirror, int output, uint8_t state, const std::string& name, uint8_t flag) {
    if (output < 0 || output >= HostStateMirror::kMaxOutputs) {
        return;
    }
    HostStateMirror::Output& o = mirror.outputs[static_cast<size_t>(output)];
    o.present = true;
    o.state = state;
    o.name = CutName(name);
    o.flag = flag;
}

void ResetHostState(HostStateMirror& mirror) {
    // Taken out before the access copy is replaced as a whole, then put back.
    const uint8_t right279 = mirror.access.item279;
    mirror.settings = HostSettingsCopy{};
    mirror.access = AccessSettingsCopy{};
    mirror.access.item279 = right279;
    mirror.pictureAdjust = false;
    mirror.hostAudioOn = false;
    mirror.operatorAudioAllowed = false;
}

Menu BuildHostMenu(const HostStateMirror& m, bool group, bool anyAlarmed) {
    Menu menu;
    // Each item added here brings its own separator, an entry with id 0; a surplus one at the end
    // is removed below.
    auto add = [&menu](int id, uint32_t bitmap, bool checked, const char* text) {
        menu.items.push_back({id, bitmap, checked, text});
        menu.items.push_back({});
    };
    const bool single = !group;
    const bool schedulerOff = !m.SchedulerOn();
    // Without right 314 the item is offered only while the host is not recording.
    if (single && schedulerOff && (m.access.item314 != 0 || !m.HostRecordingOn())) {
        add(kHostRecording, 2067, m.HostRecordingOn(), "Host Recording ON/OFF");
    }
    if (single && schedulerOff && m.access.item316 != 0) {
        add(kHostAudio, 2086, m.HostAudioOn(), "Host Audio ON/OFF");
    }
    if (single && schedulerOff && m.access.item5 != 0) {
        add(kAlarms, 2072, m.AlarmsOn(), "Enable/Disable Alarms");
    }
    if (anyAlarmed) {
        add(kAlarmReset, 2071, true, "Alarm Reset");
    }
    if (single && m.access.item4 != 0) {
        add(kScheduler, 2068, m.SchedulerOn(), "Scheduler Mode ON/OFF");
    }
    if (single && m.access.item293 != 0) {
        add(kRemotePlayback, 2069, false, "Remote Playback");
    }
    if (single && m.access.item309 != 0) {
        menu.items.push_back({kHostArchive, 2074, false, "Host Archive"});
    }
    if (single && m.outputCount > 0) {
        const int count = ClampOutputCount(m.outputCount);
        for (int n = 0; n < count; ++n) {
            const HostStateMirror::Output& o = m.outputs[static_cast<size_t>(n)];
            // The id carries the output's number, not its place in the list: if only output 2 is
            // listed, its id is 3102.
            if (o.state != 0) {
                menu.outputs.push_back({kFirstOutput + n, 0, o.flag != 0, o.name});
            }
        }
    }
    // No separator ends the menu unless the outputs follow it.
    if (!menu.outputs.empty()) {
        // Host Archive adds no separator of its own, so one is supplied here when it is the last
        // item.
        if (!menu.items.empty() && menu.items.back().id != 0) {
            menu.items.push_back({});
        }
    } else {
        while (!menu.items.empty() && menu.items.back().id == 0) {
            menu.items.pop_back();
        }
    }
    return menu;
}

bool IsHostControlAvailable(const HostStateMirror& m, bool loggedIn, bool group, bool anyAlarmed) {
    if (!loggedIn) {
        return false;
    }
    // BuildHostMenu gives a group nothing but the alarm reset, so no right or switch counts here.
    if (group) {
        return anyAlarmed;
    }
    return (!m.SchedulerOn() && (m.access.item314 != 0 || m.access.item5 != 0)) || m.access.item4 != 0 ||
           m.access.item293 != 0 || m.access.item309 != 0 || anyAlarmed;
}

} // namespace hostcontrol
