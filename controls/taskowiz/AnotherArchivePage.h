#pragma once

#include "controls/taskowiz/WizardPage.h"

namespace taskowiz {

// After an archive: another one (back to the start time), the end of the
// archive wizard, or the new archives onto a disc.
class AnotherArchivePage final : public WizardPage {
public:
    static constexpr int kYes = 249;
    static constexpr int kNo = 250;
    static constexpr int kToDisc = 251;
    AnotherArchivePage();

protected:
    bool OnInitDialog() override;
    bool OnSetActive() override;
    bool OnCommand(int id) override;
    int OnWizardNext() override;

private:
    void SetButtons();
};

} // namespace taskowiz
