#pragma once

#include "ui/ControlNotify.h"
#include "ui/PropertyPage.h"

#include <string>

namespace taskowiz {

class TaskoWizard;
struct WizardState;

// A page of the task wizard: reaches the shared state and the control's
// events through its sheet, shows its caption in the sheet's title while it
// is active, and may refuse a cancel.
class WizardPage : public ui::PropertyPage {
public:
    WizardPage(uint32_t templateId, const std::string& caption);

    TaskoWizard* Wizard() const;
    WizardState& State() const;
    // The sheet asks before it cancels; false keeps it open.
    virtual bool OnQueryCancel() { return true; }
    void reject() override;

protected:
    bool OnSetActive() override;
};

} // namespace taskowiz
