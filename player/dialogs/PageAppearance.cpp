#include "player/dialogs/PageAppearance.h"

#include "player/dialogs/ViewerDisplaySettings.h"
#include "ui/Layout.h"
#include "ui/StringTable.h"

namespace kxviewer {

namespace {

constexpr uint32_t kClassicStyleString = 706;
constexpr uint32_t kFullScreenInterfaceString = 707;

} // namespace

CPageAppearance::CPageAppearance(std::string settingsKey)
    : ui::PropertyPage(kTemplateId, "Appearance"), m_settingsKey(std::move(settingsKey)) {
    auto* column = new ui::BoxLayout(ui::BoxLayout::Direction::Column, this);
    auto* form = new ui::FormLayout;
    ui::ComboBox* combo = AddCombo(kThemeComboId);
    // The names are there before the sheet sizes its pages, so the widest
    // one decides the width, however long a translation is.
    combo->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    combo->AddString(ui::LoadString(kClassicStyleString));
    combo->AddString(ui::LoadString(kFullScreenInterfaceString));
    form->AddRow("Theme:", combo);
    column->AddLayout(form);
    column->AddStretch();
}

bool CPageAppearance::OnInitDialog() {
    Control<ui::ComboBox>(kThemeComboId)
        ->SetCurSel(display_settings::ThemeSelection(display_settings::LoadTheme(m_settingsKey)));
    return true;
}

void CPageAppearance::SaveSettings(plat::RegBatch& batch) const {
    display_settings::AddTheme(batch, m_settingsKey, Control<ui::ComboBox>(kThemeComboId)->GetCurSel());
}

} // namespace kxviewer
