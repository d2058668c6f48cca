/*
 * Turns the answer to three radio buttons into the next step of the wizard. The page opens on kNo,
 * a click on any of the three recomputes the wizard buttons, and Next reads the radio buttons
 * again to choose the way on. It shares the wizard state with the rest of the wizard: the
 * recordings there decide whether kYes can be picked, and the selected times are overwritten
 * before the start time page is shown.
 */
#include "controls/taskowiz/AnotherArchivePage.h"

#include "controls/taskowiz/TaskoWizard.h"
#include "controls/taskowiz/WizardTexts.h"
#include "controls/taskowiz/rules/SheetFlow.h"
#include "platform/time/OleDate.h"
#include "ui/Layout.h"

namespace taskowiz {

AnotherArchivePage::AnotherArchivePage() : WizardPage(108, Text(1103)) {
    SetHeader(Text(206), Text(207));
    setObjectName(QStringLiteral("AnotherArchivePage"));
}

bool AnotherArchivePage::OnInitDialog() {
    ui::GroupBox* group = AddGroupBox(0, Text(1150));
    auto* column = new ui::BoxLayout(ui::BoxLayout::Direction::Column);
    column->Add(AddRadio(kYes, Text(1111), true));
    column->Add(AddRadio(kNo, Text(1112), false));
    column->Add(AddRadio(kToDisc, Text(1151), false));
    ui::SetLayoutOf(group, column);
    auto* page = new ui::BoxLayout(ui::BoxLayout::Direction::Column, this);
    page->Add(group);
    page->AddStretch();

    // Starting on kNo also means that disabling kYes below cannot leave a disabled button as the
    // checked one.
    CheckRadioButton(kYes, kToDisc, kNo);
    if (State().recordings.empty()) {
        EnableDlgItem(kYes, false);
    }
    return true;
}

void AnotherArchivePage::SetButtons() {
    Wizard()->SetWizardButtons(
        AnotherArchiveButtons(State().wizardType, IsDlgButtonChecked(kNo) == ui::BST_CHECKED));
    update();
}

bool AnotherArchivePage::OnSetActive() {
    SetButtons();
    return WizardPage::OnSetActive();
}

bool AnotherArchivePage::OnCommand(int id) {
    if (id == kYes || id == kNo || id == kToDisc) {
        SetButtons();
        return true;
    }
    return WizardPage::OnCommand(id);
}

// Both ways return -1 because the page change is made here, so the sheet must not advance by
// itself as well.
int AnotherArchivePage::OnWizardNext() {
    if (IsDlgButtonChecked(kYes) == ui::BST_CHECKED) {
        // One clock reading serves both ends, so the new selection starts out with equal times.
        const double now = plat::OleDate::GetCurrentTime().Value();
        State().selectedStart = now;
        State().selectedEnd = now;
        Wizard()->SetActivePage(kPageStartTime);
        return -1;
    }
    Wizard()->ShowDiscPages();
    return -1;
}

} // namespace taskowiz
