/*
 * Asks which way the wizard goes on and turns the answer into a page change. OnInitDialog sets the
 * choice from the recordings in the shared state, and OnWizardNext reads it back.
 */
#include "controls/taskowiz/HaveArchivePage.h"

#include "controls/taskowiz/TaskoWizard.h"
#include "controls/taskowiz/WizardTexts.h"
#include "controls/taskowiz/rules/SheetFlow.h"
#include "ui/Layout.h"

namespace taskowiz {

HaveArchivePage::HaveArchivePage() : WizardPage(105, Text(1105)) {
    SetHeader(Text(204), Text(205));
    setObjectName(QStringLiteral("HaveArchivePage"));
}

bool HaveArchivePage::OnInitDialog() {
    ui::GroupBox* group = AddGroupBox(0, Text(1110));
    auto* column = new ui::BoxLayout(ui::BoxLayout::Direction::Column);
    column->Add(AddRadio(kYes, Text(1111), true));
    column->Add(AddRadio(kNo, Text(1112), false));
    ui::SetLayoutOf(group, column);
    auto* page = new ui::BoxLayout(ui::BoxLayout::Direction::Column, this);
    page->Add(group);
    page->AddStretch();

    // No is the default. When it has to be disabled, the check moves to Yes, so the checked button
    // is one the user can choose.
    CheckRadioButton(kYes, kNo, kNo);
    if (State().recordings.empty()) {
        EnableDlgItem(kNo, false);
        CheckRadioButton(kYes, kNo, kYes);
    }
    return true;
}

bool HaveArchivePage::OnSetActive() {
    Wizard()->SetWizardButtons(kButtonNext);
    return WizardPage::OnSetActive();
}

int HaveArchivePage::OnWizardNext() {
    // ShowDiscPages picks the page itself, so -1 keeps the sheet from also moving on by its normal
    // order.
    if (IsDlgButtonChecked(kYes) == ui::BST_CHECKED) {
        Wizard()->ShowDiscPages();
        return -1;
    }
    return 0;
}

} // namespace taskowiz
