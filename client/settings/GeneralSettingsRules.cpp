/*
 * Copies stored view settings into editable page states and back again. An Init function fills a
 * page from ViewSettingsValues and brings what a control could not show into a usable state, by
 * clamping, searching or leaving nothing selected. The matching Apply function writes the page's
 * fields back. Pages are plain values, so an edit touches no setting until ApplyShownPages runs
 * the Apply steps inside one CViewSettings::Modify call. After that it writes the general page's
 * values to the registry and saves the rest.
 */
#include "client/settings/GeneralSettingsRules.h"

#include "platform/registry/RegBatch.h"
#include "platform/registry/RegistryTypes.h"

#include <algorithm>
#include <cctype>

namespace general_settings {

namespace {

// Folds byte by byte. The lambda takes unsigned char because std::tolower has undefined behaviour
// for a negative char, which bytes above 127 become where char is signed.
std::string Lower(const std::string& text) {
    std::string lower = text;
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return lower;
}

// The upper bound follows kPositionNames: with four names, -1 becomes 0 and 7 becomes 3.
int ClampPosition(int position) {
    return std::clamp(position, 0, static_cast<int>(kPositionNames.size()) - 1);
}

// AlarmPage::selected is an index into this table, so the order here must match the order in which
// the choices are listed. Delays are in milliseconds: 5 min is 5 x 60 x 1000 = 300000.
const std::array<AlarmChoice, 7> kAlarmChoices = {{
    {"Off", 0},
    {"5 sec", 5000},
    {"15 sec", 15000},
    {"30 sec", 30000},
    {"1 min", 60000},
    {"5 min", 300000},
    {"15 min", 900000},
}};

} // namespace

// Two passes, so that an exact match anywhere beats a prefix match found earlier. With "Cam 1",
// "Cam 2", "Dock" the text "dock" returns 2 from the first pass; "cam" has no exact match and
// returns 1, because the second pass looks at "Cam 2" before "Cam 1".
int FindEntry(const std::vector<std::string>& sortedEntries, const std::string& text) {
    const std::string wanted = Lower(text);
    const int count = static_cast<int>(sortedEntries.size());
    for (int i = 0; i < count; ++i) {
        if (Lower(sortedEntries[static_cast<size_t>(i)]) == wanted) {
            return i;
        }
    }
    // The list's own search: a prefix, from the item after 0, wrapping around.
    for (int step = 1; step <= count; ++step) {
        // For three items the steps 1, 2, 3 visit 1, 2, 0; a single item is reached as 1 % 1 = 0.
        // An empty list never enters the loop, so the modulo cannot divide by zero.
        const int i = step % count;
        // An empty text is a prefix of every item, so unless an item is itself empty it selects
        // item 1, or item 0 in a list of one.
        if (Lower(sortedEntries[static_cast<size_t>(i)]).starts_with(wanted)) {
            return i;
        }
    }
    return -1;
}

// The page's indexes refer to its own filtered and sorted entries, not to positions in names. The
// stable sort keeps names that differ only in case in the order given, and FindEntry returns the
// first of them.
StartupPage InitStartup(const ViewSettingsValues& values, const std::vector<std::string>& names) {
    StartupPage page;
    page.remember = values.Remember;
    page.autoLogin = values.AutoLogin;
    page.autoConnect = values.AutoConnect;
    for (const std::string& name : names) {
        if (!name.empty()) {
            page.entries.push_back(name);
        }
    }
    // A sorted list orders its texts without regard to case.
    std::stable_sort(page.entries.begin(), page.entries.end(),
                     [](const std::string& a, const std::string& b) { return Lower(a) < Lower(b); });
    // With nothing to connect to, the option is cleared and locked: SetAutoConnect then refuses
    // changes, and ApplyStartup stores auto-connect as off with an empty entry name.
    if (page.entries.empty()) {
        page.autoConnect = false;
        page.autoConnectEnabled = false;
        page.selected = -1;
    } else {
        // A stored name that matches nothing falls back to the first entry, so a page with entries
        // starts with a selection. ApplyStartup will store that fallback even if the operator
        // touched nothing.
        page.selected = FindEntry(page.entries, values.AutoConnectEntry);
        if (page.selected < 0) {
            page.selected = 0;
        }
    }
    // Has to come after the branch above, which may still clear both flags.
    page.listEnabled = page.autoConnectEnabled && page.autoConnect;
    return page;
}

// Leaves the selection alone, so clearing the box and ticking it again brings back the same entry.
void SetAutoConnect(StartupPage& page, bool checked) {
    if (!page.autoConnectEnabled) {
        return;
    }
    page.autoConnect = checked;
    page.listEnabled = checked;
}

// -1 is accepted and means no selection, which ApplyStartup stores as an empty name. Other indexes
// outside the list are ignored: with three entries, -1 to 2 are taken.
void SelectEntry(StartupPage& page, int index) {
    if (index >= -1 && index < static_cast<int>(page.entries.size())) {
        page.selected = index;
    }
}

void ApplyStartup(const StartupPage& page, ViewSettingsValues& values) {
    values.AutoConnect = page.autoConnect;
    values.AutoLogin = page.autoLogin;
    values.Remember = page.remember;
    // Only the lower bound is tested here. InitStartup and SelectEntry keep selected below the
    // entry count; code that changes entries or selected directly must do the same.
    values.AutoConnectEntry =
        page.selected >= 0 ? page.entries[static_cast<size_t>(page.selected)] : std::string();
}

const std::array<AlarmChoice, 7>& AlarmChoices() {
    return kAlarmChoices;
}

// Needs an exact match: 30000 selects index 3, while 20000 leaves -1, and ApplyAlarm then keeps
// the 20000.
AlarmPage InitAlarm(const ViewSettingsValues& values) {
    AlarmPage page;
    for (size_t i = 0; i < kAlarmChoices.size(); ++i) {
        if (kAlarmChoices[i].valueMs == values.AutoRearm) {
            page.selected = static_cast<int>(i);
            break;
        }
    }
    return page;
}

void ApplyAlarm(const AlarmPage& page, ViewSettingsValues& values) {
    if (page.selected >= 0 && page.selected < static_cast<int>(kAlarmChoices.size())) {
        values.AutoRearm = kAlarmChoices[static_cast<size_t>(page.selected)].valueMs;
    }
}

// directDrawEnabled keeps its default, but the stored useDirectDraw is still carried, so
// ApplyVideo gives it back unchanged when the box cannot be edited.
VideoPage InitVideo(const ViewSettingsValues& values) {
    VideoPage page;
    page.bigFrames = values.BigFramesForFullScreen;
    page.useDirectDraw = values.UseDirectDraw;
    page.maintainAspectRatio = values.MaintainAspectRatio;
    return page;
}

void ApplyVideo(const VideoPage& page, ViewSettingsValues& values) {
    values.BigFramesForFullScreen = page.bigFrames;
    values.UseDirectDraw = page.useDirectDraw;
    values.MaintainAspectRatio = page.maintainAspectRatio;
}

// A stored position out of range is shown at the nearest valid one, and ApplyDisplay then stores
// that: 9 comes back as 3.
DisplayPage InitDisplay(const ViewSettingsValues& values) {
    DisplayPage page;
    page.recNotify = values.RecNotifyEnable;
    page.anchor = values.AnchorEnable;
    page.cameraNotify = values.CameraNotifyEnable;
    page.cameraPos = ClampPosition(values.CameraNotifyPos);
    page.dateTimeNotify = values.DateTimeNotifyEnable;
    page.dateTimePos = ClampPosition(values.DateTimeNotifyPos);
    page.doubleClickFullScreen = values.DoubleClickToFullScreen;
    return page;
}

void ApplyDisplay(const DisplayPage& page, ViewSettingsValues& values) {
    values.RecNotifyEnable = page.recNotify;
    values.AnchorEnable = page.anchor;
    values.CameraNotifyEnable = page.cameraNotify;
    values.CameraNotifyPos = ClampPosition(page.cameraPos);
    values.DateTimeNotifyEnable = page.dateTimeNotify;
    values.DateTimeNotifyPos = ClampPosition(page.dateTimePos);
    values.DoubleClickToFullScreen = page.doubleClickFullScreen;
}

GeneralPage InitGeneral(const ViewSettingsValues& values) {
    GeneralPage page;
    page.reversePan = values.ReverseOnScreenPanDirection;
    page.reverseTilt = values.ReverseOnScreenTiltDirection;
    page.fullScreenOnRemotePlayback = values.FullScreenOnRemotePlayback;
    page.touchScreen = values.TouchScreenMode;
    return page;
}

void ApplyGeneral(const GeneralPage& page, ViewSettingsValues& values) {
    values.ReverseOnScreenPanDirection = page.reversePan;
    values.ReverseOnScreenTiltDirection = page.reverseTilt;
    values.FullScreenOnRemotePlayback = page.fullScreenOnRemotePlayback;
    values.TouchScreenMode = page.touchScreen;
}

// Takes the values from the page, not from the settings, so it can run without the view's lock.
// Success is judged by Commit alone.
bool WriteGeneral(const GeneralPage& page, const std::string& keyPath) {
    plat::RegBatch batch(plat::RegRoot::CurrentUser);
    batch.SetDword(keyPath, "ReverseOnScreenPanDirection", page.reversePan ? 1 : 0);
    batch.SetDword(keyPath, "ReverseOnScreenTiltDirection", page.reverseTilt ? 1 : 0);
    batch.SetDword(keyPath, "FullScreenOnRemotePlayback", page.fullScreenOnRemotePlayback ? 1 : 0);
    batch.SetDword(keyPath, "TouchScreenMode", page.touchScreen ? 1 : 0);
    return batch.Commit() == plat::ERROR_SUCCESS;
}

AppearancePage InitAppearance(const ViewSettingsValues& values) {
    AppearancePage page;
    page.autoHideToolbar = values.AutoHideToolbar;
    page.autoHideManagerBar = values.AutoHideManagerBar;
    page.autoHideControlBar = values.AutoHideControlBar;
    page.maintainRatioForFullScreen = values.MaintainRatioForFullScreen;
    return page;
}

void ApplyAppearance(const AppearancePage& page, ViewSettingsValues& values) {
    values.AutoHideToolbar = page.autoHideToolbar;
    values.AutoHideManagerBar = page.autoHideManagerBar;
    values.AutoHideControlBar = page.autoHideControlBar;
    values.MaintainRatioForFullScreen = page.maintainRatioForFullScreen;
}

// A page without a value leaves its settings as they are. The Apply functions write separate
// fields, so none overwrites another's result.
OkResult ApplyShownPages(const ShownPages& pages, CViewSettings& settings, const std::string& keyPath) {
    OkResult result;
    settings.Modify([&](ViewSettingsValues& values) {
        if (pages.startup) {
            ApplyStartup(*pages.startup, values);
        }
        if (pages.display) {
            ApplyDisplay(*pages.display, values);
        }
        if (pages.video) {
            ApplyVideo(*pages.video, values);
        }
        if (pages.general) {
            ApplyGeneral(*pages.general, values);
        }
        if (pages.appearance) {
            // Tells the caller that the page was shown and applied, not that a value on it differs
            // from before.
            result.appearanceApplied = true;
            ApplyAppearance(*pages.appearance, values);
        }
        if (pages.alarm) {
            ApplyAlarm(*pages.alarm, values);
        }
    });
    // Outside the view's lock: the store is slow and nothing needs both.
    if (pages.general) {
        WriteGeneral(*pages.general, keyPath);
    }
    // Has to follow Modify, or the edits just applied would miss this save.
    result.saved = settings.Save(keyPath);
    return result;
}

} // namespace general_settings
