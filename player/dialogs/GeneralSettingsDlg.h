#pragma once

#include "player/dialogs/ViewerDisplaySettings.h"
#include "ui/Dialog.h"

#include <functional>
#include <string>

class CSettingsSheet;

namespace plat {
class RegBatch;
}

namespace kxviewer {

class CPageNotify;
class CPageAppearance;

// The player's "General Settings": the "Display" and "Appearance" pages
// behind tabs and the note that changes take effect at the next start. OK
// takes the shown pages' values into the view's and writes them, the theme
// and the view's own settings in one batch under the player's key; Cancel
// changes nothing.
class CGeneralSettings : public ui::Dialog {
public:
    static constexpr uint32_t kTemplateId = 2024;

    struct Services {
        // The view's display values, changed by OK.
        display_settings::DisplayValues& values;
        std::string settingsKey;
        // The view adds the rest of its settings to the batch OK writes.
        std::function<void(plat::RegBatch&)> addViewSettings;
    };

    explicit CGeneralSettings(Services services, QWidget* parent = nullptr);
    ~CGeneralSettings() override;

    CSettingsSheet& Sheet() { return *m_sheet; }
    CPageNotify& Notify() { return *m_notify; }
    CPageAppearance& Appearance() { return *m_appearance; }
    // False when OK's batch could not be written.
    bool Saved() const { return m_bSaved; }

protected:
    bool OnInitDialog() override;
    void OnOK() override;

private:
    Services m_services;
    CSettingsSheet* m_sheet = nullptr;
    CPageNotify* m_notify = nullptr;
    CPageAppearance* m_appearance = nullptr;
    bool m_bSaved = false;
};

} // namespace kxviewer
