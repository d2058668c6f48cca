/*
 * Hosts two settings pages behind tabs and saves them together. The constructor gives each page
 * its starting data, the pages fill their controls when first shown, and OnOK gathers the results
 * into one registry batch. Saved() reports how the commit went, because the dialog closes either
 * way.
 */
#include "player/dialogs/GeneralSettingsDlg.h"

#include "client/settings/gui/SettingsSheet.h"
#include "platform/registry/RegBatch.h"
#include "player/dialogs/PageAppearance.h"
#include "player/dialogs/PageNotify.h"
#include "ui/Layout.h"

#include <initializer_list>

namespace kxviewer {

CGeneralSettings::CGeneralSettings(Services services, QWidget* parent)
    : ui::Dialog(kTemplateId, parent), m_services(std::move(services)) {
    SetWindowText("General Settings");
    auto* column = new ui::BoxLayout(ui::BoxLayout::Direction::Column, this);
    m_sheet = new CSettingsSheet(*this);
    m_notify = new CPageNotify(m_services.values);
    m_appearance = new CPageAppearance(m_services.settingsKey);
    // The order here is the tab order, so index 0 in OnInitDialog is m_notify. The list type is
    // spelled out because the two pointers differ in type and could not be deduced.
    for (ui::PropertyPage* page : std::initializer_list<ui::PropertyPage*>{m_notify, m_appearance}) {
        m_sheet->AddPage(page);
    }
    column->Add(m_sheet, 1);
    ui::Static* note = AddStatic(0, "NOTE: Please restart application for changes to take effect.");
    note->SetWordWrap(true);
    column->Add(note);
    column->AddLayout(ui::ButtonRow({AddButton(ui::kIdOk, "OK"), AddButton(ui::kIdCancel, "Cancel")}));
}

CGeneralSettings::~CGeneralSettings() = default;

bool CGeneralSettings::OnInitDialog() {
    m_sheet->SetActivePage(0);
    return true;
}

void CGeneralSettings::OnOK() {
    // Only pages that were shown hold values of their own.
    if (m_notify->IsInitialised()) {
        // Must run before AddDisplayValues, which writes whatever m_services.values holds by then.
        m_notify->StoreInto(m_services.values);
    }
    plat::RegBatch batch(plat::RegRoot::CurrentUser);
    if (m_appearance->IsInitialised()) {
        m_appearance->SaveSettings(batch);
    }
    display_settings::AddDisplayValues(batch, m_services.settingsKey, m_services.values);
    if (m_services.addViewSettings) {
        m_services.addViewSettings(batch);
    }
    m_bSaved = batch.Commit() == plat::ERROR_SUCCESS;
    EndDialog(ui::kIdOk);
}

} // namespace kxviewer
