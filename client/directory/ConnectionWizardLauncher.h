#pragma once

#include <string>

// How the connection list opens the connection wizard: the wizard's windows
// implement it, tests script it. Called on the user-interface thread.
class IConnectionWizardLauncher {
public:
    virtual ~IConnectionWizardLauncher() = default;

    // Runs the wizard modally from startPage (0 a new entry, 1 edit a host,
    // 3 edit a group) for entryName (empty for a new entry). True when Finish
    // stored the entries.
    virtual bool RunWizard(int startPage, const std::string& entryName) = 0;
    // A host answered (or not) while the wizard may be checking hosts; a
    // wizard that is not open ignores it.
    virtual void OnHostAnswer(const std::string& hostName, bool answered) = 0;
};
