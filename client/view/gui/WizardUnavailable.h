#pragma once

#include "client/directory/ConnectionWizardLauncher.h"

// The connection wizard's stand-in while the program has none: it tells the
// operator so on screen and stores nothing.
class CWizardUnavailableLauncher : public IConnectionWizardLauncher {
public:
    static constexpr const char* kText = "The connection wizard is not available in this version of the program.";

    bool RunWizard(int startPage, const std::string& entryName) override;
    void OnHostAnswer(const std::string&, bool) override {}
};
