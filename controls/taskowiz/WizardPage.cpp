#include "controls/taskowiz/WizardPage.h"

#include "controls/taskowiz/TaskoWizard.h"
#include "controls/taskowiz/rules/SheetFlow.h"

namespace taskowiz {

WizardPage::WizardPage(uint32_t templateId, const std::string& caption) : ui::PropertyPage(templateId, caption) {}

TaskoWizard* WizardPage::Wizard() const {
    return static_cast<TaskoWizard*>(Sheet());
}

WizardState& WizardPage::State() const {
    return Wizard()->State();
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

StandInPage::StandInPage(uint32_t templateId, const std::string& caption, int backPage, const char* name)
    : WizardPage(templateId, caption), m_backPage(backPage) {
    setObjectName(QString::fromLatin1(name));
}

bool StandInPage::OnSetActive() {
    if (Wizard()) {
        Wizard()->SetWizardButtons(m_backPage >= 0 ? kButtonBack | kButtonNext : kButtonNext);
    }
    return WizardPage::OnSetActive();
}

int StandInPage::OnWizardBack() {
    if (m_backPage >= 0 && Wizard()) {
        Wizard()->SetActivePage(m_backPage);
        return -1;
    }
    return 0;
}

} // namespace taskowiz
