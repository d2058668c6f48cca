/*
 * Connects a wizard page to its sheet, through which it reaches the shared state, sets the title
 * and passes on a cancel.
 */
#include "controls/taskowiz/WizardPage.h"

#include "controls/taskowiz/TaskoWizard.h"

namespace taskowiz {

WizardPage::WizardPage(uint32_t templateId, const std::string& caption) : ui::PropertyPage(templateId, caption) {}

TaskoWizard* WizardPage::Wizard() const {
    return static_cast<TaskoWizard*>(Sheet());
}

WizardState& WizardPage::State() const {
    // Needs the page to be in a sheet already.
    return Wizard()->TaskState();
}

void WizardPage::reject() {
    if (Wizard()) {
        Wizard()->reject();
    }
}

bool WizardPage::OnSetActive() {
    if (Wizard()) {
        Wizard()->ShowPageCaption(Caption());
    }
    return ui::PropertyPage::OnSetActive();
}

} // namespace taskowiz
