/*
 * Hosts six settings pages behind tabs and, on OK, gathers their contents and applies them in one
 * call. The pages start from m_values, a copy taken in the constructor, so their edits stay out of
 * m_settings until OnOK. A page that was never initialised answers with an empty optional, which
 * keeps its untouched controls out of the result.
 */
#include "client/settings/gui/GeneralSettings.h"

#include "client/settings/gui/GeneralSettingsPages.h"
#include "client/settings/gui/SettingsSheet.h"
#include "ui/Layout.h"
#include "ui/MessageBox.h"

CGeneralSettings::CGeneralSettings(Services services, QWidget* parent)
    : ui::Dialog(kTemplate, parent), m_settings(services.settings),
      m_settingsKey(std::move(services.settingsKey)), m_values(m_settings.Get()) {
    SetWindowText("General Settings");
    auto* column = new ui::BoxLayout(ui::BoxLayout::Direction::Column, this);
    m_sheet = new CSettingsSheet(*this);
    m_startup = new CPageStartup(m_values, std::move(services.entryNames));
    m_alarm = new CPageAlarm(m_values);
    m_video = new CPageVideo(m_values);
    m_notify = new CPageNotify(m_values);
    m_general = new CPageGeneral(m_values);
    // The key is copied, not moved, because OnOK still needs it.
    m_skin = new CPageSkin(m_values, m_settingsKey, std::move(services.programFolder));
    for (ui::PropertyPage* page :
         std::initializer_list<ui::PropertyPage*>{m_startup, m_alarm, m_video, m_notify, m_general, m_skin}) {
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
    // Start Up was added first, so it is page 0.
    m_sheet->SetActivePage(0);
    return true;
}

void CGeneralSettings::OnOK() {
    general_settings::ShownPages pages;
    pages.startup = m_startup->Current();
    pages.alarm = m_alarm->Current();
    pages.video = m_video->Current();
    pages.display = m_notify->Current();
    pages.general = m_general->Current();
    pages.appearance = m_skin->Current();
    // Kept in a public member so the caller can read it after the dialog has ended.
    bAppearanceApplied =
        general_settings::ApplyShownPages(pages, m_settings, m_settingsKey).appearanceApplied;
    EndDialog(ui::IDOK);
}
