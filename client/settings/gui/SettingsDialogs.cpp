/*
 * Runs each settings dialog modally for the command that opens it and returns its DoModal result.
 * Each function gathers what its dialog needs, such as entry names, the module folder, drives or a
 * serial line factory, and passes it in at construction. The dialogs live on the stack, so the
 * references handed to them need to last only for the call.
 */
#include "client/settings/gui/SettingsDialogs.h"

#include "client/core/ModulePath.h"
#include "client/directory/ConnectionEntryMngr.h"
#include "client/recording/RecManager.h"
#include "client/settings/gui/DlgSound.h"
#include "client/settings/gui/ModemDialogs.h"
#include "client/hostcomm/ModemProtocol.h"
#include "client/hostcomm/SerialLine.h"
#include "client/settings/gui/GeneralSettings.h"
#include "client/settings/gui/MonitorsWizard.h"
#include "client/settings/gui/RecordingWizard.h"

#include <memory>

namespace {

// Hosts come first, then groups. Null entries are skipped, so a position in the result is no
// directory index: three hosts with the second null and one group give three names.
std::vector<std::string> EntryNames(const CConnectionEntryMngr& directory) {
    std::vector<std::string> names;
    for (int i = 0; i < directory.GetHostCount(); ++i) {
        if (const tagHOSTENTRY* host = directory.GetHostEntry(i)) {
            names.push_back(host->Name);
        }
    }
    for (int i = 0; i < directory.GetGroupCount(); ++i) {
        if (const tagGROUPENTRY* group = directory.GetGroupEntry(i)) {
            names.push_back(group->Name);
        }
    }
    return names;
}

} // namespace

GeneralSettingsResult RunGeneralSettings(QWidget* parent, CViewSettings& settings,
                                         const CConnectionEntryMngr& directory,
                                         const std::string& settingsKey) {
    CGeneralSettings dialog({settings, settingsKey, EntryNames(directory), GetModuleFolder()}, parent);
    GeneralSettingsResult result;
    result.result = dialog.DoModal();
    result.appearanceApplied = dialog.bAppearanceApplied;
    return result;
}

int RunSoundSettings(QWidget* parent, CSoundMgr& soundMgr, CViewSettings& settings,
                     const std::string& settingsKey, bool viewer) {
    // When FindMixerProgram yields an empty name, the dialog's Properties button is disabled.
    CDlgSound dialog({soundMgr, settings, settingsKey, viewer, FindMixerProgram()}, parent);
    return dialog.DoModal();
}

int RunRecordingWizard(QWidget* parent, CRecManager& manager, const std::string& settingsKey) {
    if (!manager.IsSettingsLoaded()) {
        manager.LoadSettings(settingsKey, GetModuleFolder());
    }
    std::unique_ptr<CDriveMap> ownDrives;
    // The manager's own drive map is preferred; one is loaded here only when it has none.
    // ownDrives is declared before the wizard and so is destroyed after it, which keeps *drives
    // valid throughout.
    const IRecDrives* drives = manager.GetDrives();
    if (!drives) {
        ownDrives = std::make_unique<CDriveMap>(CDriveMap::Load());
        drives = ownDrives.get();
    }
    CRecordingWizard::Services services{
        manager.GetSettings(),
        *drives,
        [&manager, settingsKey](const RecSettings& settings) {
            // Captured by reference, the manager must outlive the wizard; the key is a copy.
            manager.ChangeSettings(settings, settingsKey);
        },
        [&manager] { manager.PostThreadMessage(WTM_RECSCAN, 0, 0); },
    };
    CRecordingWizard wizard(std::move(services), parent);
    return wizard.DoModal();
}

int RunMonitorsWizard(QWidget* parent, CMonitorsConfiguration& table) {
    CMonitorsConfigurationWizard wizard(table, parent);
    return wizard.DoModal();
}

int RunModemSettings(QWidget* parent, CViewSettings& settings, const std::string& settingsKey) {
    // Every call makes a new line on its own backend. The dialog and its port test share the
    // recipe, not an open line.
    SerialLineFactory lines = [] { return std::make_unique<CSerialLine>(MakeSystemSerialBackend()); };
    CRModemDlg dialog({settings, settingsKey, lines,
                       [lines](QWidget* owner, const std::string& port, bool autoDetect) {
                           return RunTestPortDialog(owner, port, autoDetect, lines);
                       }},
                      parent);
    return dialog.DoModal();
}
