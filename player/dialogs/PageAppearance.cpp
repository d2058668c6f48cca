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
    form->AddRow("Theme:", AddCombo(kThemeComboId));
    column->AddLayout(form);
    column->AddStretch();
}

bool CPageAppearance::OnInitDialog() {
    auto* combo = Control<ui::ComboBox>(kThemeComboId);
    combo->AddString(ui::LoadString(kClassicStyleString));
    combo->AddString(ui::LoadString(kFullScreenInterfaceString));
    combo->SetCurSel(display_settings::ThemeSelection(display_settings::LoadTheme(m_settingsKey)));
    return true;
}

void CPageAppearance::SaveSettings(plat::RegBatch& batch) const {
    display_settings::AddTheme(batch, m_settingsKey, Control<ui::ComboBox>(kThemeComboId)->GetCurSel());
}

} // namespace kxviewer
