/*
 * Edits three display switches and two corner positions on a settings page. The constructor builds
 * the controls and takes a copy of the values, OnInitDialog shows that copy, and StoreInto writes
 * the controls' state into a struct the caller passes. The page's own copy is not updated by
 * StoreInto, and nothing here touches the registry.
 */
#include "player/dialogs/PageNotify.h"

#include "ui/Layout.h"
#include "ui/StringTable.h"

#include <utility>

namespace kxviewer {

namespace {

// The order of these strings matters: a combo index is stored directly as the corner, so 489 is
// corner 0 and 492 is corner 3.
constexpr uint32_t kFirstCornerString = 489; // 489..492: top-left, top-right, bottom-left, bottom-right

} // namespace

CPageNotify::CPageNotify(const display_settings::DisplayValues& values)
    : ui::PropertyPage(kTemplateId, "Display"), m_values(values) {
    auto* column = new ui::BoxLayout(ui::BoxLayout::Direction::Column, this);
    auto* grid = new ui::GridLayout;
    grid->Add(AddCheckBox(kAnchorId, "Display On Screen Control Window"), 0, 0, 1, 2);
    grid->Add(AddCheckBox(kCameraNotifyId, "Camera Name"), 1, 0);
    grid->Add(AddCombo(kCameraPosId), 1, 1);
    grid->Add(AddCheckBox(kDateTimeNotifyId, "Date/Time"), 2, 0);
    grid->Add(AddCombo(kDateTimePosId), 2, 1);
    grid->SetColumnStretch(1, 1);
    // The corners' names are there before the sheet sizes its pages.
    for (const int id : {kCameraPosId, kDateTimePosId}) {
        // Both combos get the same four names, so one index means the same corner in either.
        auto* combo = Control<ui::ComboBox>(id);
        combo->setSizeAdjustPolicy(QComboBox::AdjustToContents);
        for (uint32_t s = kFirstCornerString; s < kFirstCornerString + 4; ++s) {
            combo->AddString(ui::LoadString(s));
        }
    }
    column->AddLayout(grid);
    column->AddStretch();
}

bool CPageNotify::OnInitDialog() {
    CheckDlgButton(kAnchorId, m_values.anchorEnable ? 1 : 0);
    CheckDlgButton(kCameraNotifyId, m_values.cameraNotifyEnable ? 1 : 0);
    CheckDlgButton(kDateTimeNotifyId, m_values.dateTimeNotifyEnable ? 1 : 0);
    Control<ui::ComboBox>(kCameraPosId)->SetCurSel(m_values.cameraNotifyPos);
    Control<ui::ComboBox>(kDateTimePosId)->SetCurSel(m_values.dateTimeNotifyPos);
    return true;
}

// Reads live controls, so call it only once OnInitDialog has filled them; before that they do not
// reflect the stored values.
void CPageNotify::StoreInto(display_settings::DisplayValues& values) const {
    using display_settings::IsChecked;
    values.anchorEnable = IsChecked(IsDlgButtonChecked(kAnchorId));
    values.cameraNotifyEnable = IsChecked(IsDlgButtonChecked(kCameraNotifyId));
    values.dateTimeNotifyEnable = IsChecked(IsDlgButtonChecked(kDateTimeNotifyId));
    // A corner that showed no selection (a stored value off the list) stays.
    for (const auto& [id, corner] : {std::pair{kCameraPosId, &values.cameraNotifyPos},
                                     std::pair{kDateTimePosId, &values.dateTimeNotifyPos}}) {
        // With 7 stored, the combo shows no selection and returns -1, so 7 is kept; picking the
        // third entry stores 2.
        if (const int selection = Control<ui::ComboBox>(id)->GetCurSel(); selection >= 0) {
            *corner = selection;
        }
    }
}

} // namespace kxviewer
