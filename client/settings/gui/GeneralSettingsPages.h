/*
 * Property pages for editing view settings, built on one shared contract. A page is constructed
 * over a const reference to the values, sets itself up in OnInitDialog and hands its state back as
 * an optional from Current(). Nothing can be written through that const reference, so the owner of
 * the dialog has to take what Current() returns and store it. The values object stays with the
 * caller and must outlive the pages. Two of the pages also override OnCommand, to react to their
 * controls while the dialog is still open.
 */
#pragma once

#include "client/settings/GeneralSettingsRules.h"
#include "ui/PropertyPage.h"

#include <optional>
#include <string>
#include <vector>

// The six pages of the settings dialog. Each renders its rules' state and
// reads it back (Current); a page that was never shown has no state, so it
// is neither initialised nor applied.

class CPageStartup : public ui::PropertyPage {
public:
    static constexpr int kRemember = 2079;
    static constexpr int kAutoLogin = 1181;
    static constexpr int kAutoConnect = 1183;
    static constexpr int kEntries = 1186;
    CPageStartup(const ViewSettingsValues& values, std::vector<std::string> entryNames);
    std::optional<general_settings::StartupPage> Current() const;

protected:
    bool OnInitDialog() override;
    bool OnCommand(int id) override;

private:
    const ViewSettingsValues& m_values;
    // The page's own list, so the one passed to the constructor need not outlive it.
    std::vector<std::string> m_names;
    // Empty from construction until the page fills it. The other pages here have no such member
    // and keep no rules' state of their own between OnInitDialog and Current().
    std::optional<general_settings::StartupPage> m_page;
};

class CPageAlarm : public ui::PropertyPage {
public:
    static constexpr int kRearm = 1531;
    explicit CPageAlarm(const ViewSettingsValues& values);
    std::optional<general_settings::AlarmPage> Current() const;

protected:
    bool OnInitDialog() override;

private:
    const ViewSettingsValues& m_values;
};

class CPageVideo : public ui::PropertyPage {
public:
    static constexpr int kBigFrames = 2065;
    static constexpr int kDirectDraw = 5002;
    static constexpr int kAspectRatio = 1068;
    explicit CPageVideo(const ViewSettingsValues& values);
    std::optional<general_settings::VideoPage> Current() const;

protected:
    bool OnInitDialog() override;

private:
    const ViewSettingsValues& m_values;
};

class CPageNotify : public ui::PropertyPage {
public:
    static constexpr int kRecNotify = 1192;
    static constexpr int kAnchor = 1275;
    static constexpr int kCameraNotify = 1196;
    static constexpr int kCameraPos = 1198;
    static constexpr int kDateTimeNotify = 1197;
    static constexpr int kDateTimePos = 1199;
    static constexpr int kDoubleClick = 2056;
    explicit CPageNotify(const ViewSettingsValues& values);
    std::optional<general_settings::DisplayPage> Current() const;

protected:
    bool OnInitDialog() override;

private:
    const ViewSettingsValues& m_values;
};

class CPageGeneral : public ui::PropertyPage {
public:
    static constexpr int kReversePan = 5027;
    static constexpr int kReverseTilt = 5028;
    static constexpr int kFullScreenPlayback = 5029;
    static constexpr int kTouchScreen = 5035;
    explicit CPageGeneral(const ViewSettingsValues& values);
    std::optional<general_settings::GeneralPage> Current() const;

protected:
    bool OnInitDialog() override;

private:
    const ViewSettingsValues& m_values;
};

// "Appearance": the bars' auto-hide and the choice of the program the
// shortcuts start (acts at once, whatever the dialog's OK or Cancel).
class CPageSkin : public ui::PropertyPage {
public:
    // An id names a control within its own page: 1066 is also the enable box in the monitors
    // wizard.
    static constexpr int kAutoHideToolbar = 1066;
    static constexpr int kAutoHideManagerBar = 1067;
    static constexpr int kAutoHideControlBar = 1472;
    static constexpr int kMaintainRatio = 1473;
    static constexpr int kSetQ5 = 5037;
    static constexpr int kSetQ6 = 5038;
    CPageSkin(const ViewSettingsValues& values, std::string settingsKey, std::string programFolder);
    std::optional<general_settings::AppearancePage> Current() const;

protected:
    bool OnInitDialog() override;
    bool OnCommand(int id) override;

private:
    // The program choice takes effect at once, so what is done here is not undone when the dialog
    // is cancelled.
    void SetInterface(const char* program, uint32_t questionId);

    const ViewSettingsValues& m_values;
    // Own copies, unlike m_values, so the strings given to the constructor may go away.
    std::string m_settingsKey;
    std::string m_programFolder;
};
