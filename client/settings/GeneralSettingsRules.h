#pragma once

#include "client/view/ViewSettings.h"

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

// The rules of the settings dialog's pages over the main view's settings.
// Each page is a state with three actions: Init (from the settings), the
// operator's edits, Apply (back into the settings). The windows only render
// these states and forward clicks.
namespace general_settings {

// "Start Up": start-up options and the auto-connect entry.
struct StartupPage {
    bool remember = false;
    bool autoLogin = false;
    bool autoConnect = false;
    // The directory's entry names in the list's (case-insensitive) order.
    std::vector<std::string> entries;
    int selected = -1;
    bool autoConnectEnabled = true;
    bool listEnabled = false;
};
// names: host entries then group entries, as the directory lists them.
StartupPage InitStartup(const ViewSettingsValues& values, const std::vector<std::string>& names);
void SetAutoConnect(StartupPage& page, bool checked);
void SelectEntry(StartupPage& page, int index);
void ApplyStartup(const StartupPage& page, ViewSettingsValues& values);
// The item the list selects for text: an exact case-insensitive match, else
// the first whose text begins with it, searching from item 1 and wrapping
// around; -1 when none does.
int FindEntry(const std::vector<std::string>& sortedEntries, const std::string& text);

// "Alarm": the delay after which an alarm re-arms itself.
struct AlarmChoice {
    const char* label;
    uint32_t valueMs;
};
const std::array<AlarmChoice, 7>& AlarmChoices();
struct AlarmPage {
    int selected = -1; // -1: the stored delay is none of the choices
};
AlarmPage InitAlarm(const ViewSettingsValues& values);
// With no choice selected the stored delay stays.
void ApplyAlarm(const AlarmPage& page, ViewSettingsValues& values);

// "Video".
struct VideoPage {
    bool bigFrames = false;
    bool useDirectDraw = false;
    bool maintainAspectRatio = false;
    // There is no DirectDraw painter here: the box always shows disabled.
    bool directDrawEnabled = false;
};
VideoPage InitVideo(const ViewSettingsValues& values);
void ApplyVideo(const VideoPage& page, ViewSettingsValues& values);

// "Display": on-screen texts and their corners.
inline constexpr std::array<const char*, 4> kPositionNames = {"Top-Left", "Top-Right", "Bottom-Left",
                                                              "Bottom-Right"};
struct DisplayPage {
    bool recNotify = false;
    bool anchor = false;
    bool cameraNotify = false;
    int cameraPos = 0; // 0..3
    bool dateTimeNotify = false;
    int dateTimePos = 0; // 0..3
    bool doubleClickFullScreen = false;
};
DisplayPage InitDisplay(const ViewSettingsValues& values);
// Positions outside 0..3 are brought into range.
void ApplyDisplay(const DisplayPage& page, ViewSettingsValues& values);

// "General": on-screen PTZ. The view's save does not write these four, so
// applying the page also writes them to the store (WriteGeneral).
struct GeneralPage {
    bool reversePan = false;
    bool reverseTilt = false;
    bool fullScreenOnRemotePlayback = false;
    bool touchScreen = false;
};
GeneralPage InitGeneral(const ViewSettingsValues& values);
void ApplyGeneral(const GeneralPage& page, ViewSettingsValues& values);
// One batch under the settings key; false when the store refused it.
bool WriteGeneral(const GeneralPage& page, const std::string& keyPath);

// "Appearance": the full-screen windows' bars.
struct AppearancePage {
    bool autoHideToolbar = false;
    bool autoHideManagerBar = false;
    bool autoHideControlBar = false;
    bool maintainRatioForFullScreen = false;
};
AppearancePage InitAppearance(const ViewSettingsValues& values);
void ApplyAppearance(const AppearancePage& page, ViewSettingsValues& values);

// The dialog's pages in tab order.
enum class Page { Startup, Alarm, Video, Display, General, Appearance };
inline constexpr int kPageCount = 6;

// What OK does: applies the pages that were shown (nullopt: never shown) in
// the order Start Up, Display, Video, General, Appearance, Alarm, writes the
// General page's values when it was applied, then saves the view's settings.
struct ShownPages {
    std::optional<StartupPage> startup;
    std::optional<AlarmPage> alarm;
    std::optional<VideoPage> video;
    std::optional<DisplayPage> display;
    std::optional<GeneralPage> general;
    std::optional<AppearancePage> appearance;
};
struct OkResult {
    bool appearanceApplied = false;
    bool saved = false;
};
OkResult ApplyShownPages(const ShownPages& pages, CViewSettings& settings, const std::string& keyPath);

} // namespace general_settings
