#pragma once

#include "client/settings/GeneralSettingsRules.h"
#include "ui/Dialog.h"

#include <memory>
#include <string>
#include <vector>

class CPageStartup;
class CPageAlarm;
class CPageVideo;
class CPageNotify;
class CPageGeneral;
class CPageSkin;
class CSettingsSheet;

// "General Settings": six pages behind tabs over a copy of the main view's
// settings. OK applies the pages that were shown into the view's settings and
// saves them; Cancel (or closing) changes nothing.
class CGeneralSettings : public ui::Dialog {
public:
    static constexpr uint32_t kTemplate = 2028;

    struct Services {
        CViewSettings& settings;
        std::string settingsKey;
        // Host entry names, then group entry names.
        std::vector<std::string> entryNames;
        std::string programFolder;
    };

    CGeneralSettings(Services services, QWidget* parent = nullptr);
    ~CGeneralSettings() override;

    bool bAppearanceApplied = false;

    CSettingsSheet& Sheet() { return *m_sheet; }
    CPageStartup& Startup() { return *m_startup; }
    CPageAlarm& Alarm() { return *m_alarm; }
    CPageVideo& Video() { return *m_video; }
    CPageNotify& Notify() { return *m_notify; }
    CPageGeneral& General() { return *m_general; }
    CPageSkin& Skin() { return *m_skin; }

protected:
    bool OnInitDialog() override;
    void OnOK() override;

private:
    CViewSettings& m_settings;
    std::string m_settingsKey;
    // The values the pages start from, taken when the dialog is made.
    ViewSettingsValues m_values;
    CSettingsSheet* m_sheet = nullptr;
    CPageStartup* m_startup = nullptr;
    CPageAlarm* m_alarm = nullptr;
    CPageVideo* m_video = nullptr;
    CPageNotify* m_notify = nullptr;
    CPageGeneral* m_general = nullptr;
    CPageSkin* m_skin = nullptr;
};
