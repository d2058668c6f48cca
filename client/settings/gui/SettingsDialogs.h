#pragma once

#include <functional>
#include <string>

class QWidget;
class CConnectionEntryMngr;
class CMonitorsConfiguration;
class CRecManager;
class CSoundMgr;
class CViewSettings;
class IUpdateClientDlg;

// The entry points of the settings dialogs, one modal run each, for the
// commands that open them. User-interface thread only.

struct GeneralSettingsResult {
    int result = 0; // ui::IDOK or ui::kIdCancel
    // OK applied the "Appearance" page: the full-screen windows' bars need
    // showing again with their new auto-hide settings.
    bool appearanceApplied = false;
};
// "General Settings" over the view's settings; the "Start Up" page lists the
// directory's entries. OK saves the view's settings under settingsKey.
GeneralSettingsResult RunGeneralSettings(QWidget* parent, CViewSettings& settings,
                                         const CConnectionEntryMngr& directory,
                                         const std::string& settingsKey);

// "Audio Settings"; viewer: KXViewer's variant (its test plays the stored sound).
int RunSoundSettings(QWidget* parent, CSoundMgr& soundMgr, CViewSettings& settings,
                     const std::string& settingsKey, bool viewer = false);

// The recording settings wizard over the manager's settings (loaded first
// when the manager has not loaded them); Finish hands them to the manager's
// thread, which stores them. Returns ui::ID_WIZFINISH or ui::kIdCancel.
int RunRecordingWizard(QWidget* parent, CRecManager& manager, const std::string& settingsKey);

// The monitors configuration wizard over the view's monitor table; Finish
// stores the table. Returns ui::ID_WIZFINISH or ui::kIdCancel.
int RunMonitorsWizard(QWidget* parent, CMonitorsConfiguration& table);

// "Communication Settings" (the modem line) over the view's settings, with
// this machine's serial ports; OK stores them under settingsKey. Returns
// ui::IDOK or ui::kIdCancel.
int RunModemSettings(QWidget* parent, CViewSettings& settings, const std::string& settingsKey);

// "Auto Upgrade": registerDialog is told of the dialog while it exists (the
// frame routes the update client's notices to it); closeApplication ends the
// program once the installer runs.
int RunUpdateDialog(QWidget* parent, CViewSettings& settings, const std::string& settingsKey,
                    std::function<void(IUpdateClientDlg*)> registerDialog, std::function<void()> closeApplication);
