#pragma once

#include "controls/taskowiz/WizardPage.h"

namespace taskowiz {

// "Do you already have an archive ?": Yes leads to the disc pages, No to the
// start time. Without recordings only Yes is possible.
class HaveArchivePage final : public WizardPage {
public:
    static constexpr int kYes = 249;
    static constexpr int kNo = 250;
    HaveArchivePage();

protected:
    bool OnInitDialog() override;
    bool OnSetActive() override;
    int OnWizardNext() override;
};

} // namespace taskowiz
