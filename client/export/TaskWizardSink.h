#pragma once

#include <string>

// Where a task-wizard export reports to: the main view passes the values on
// to the task-wizard control. Called on the user-interface thread only.
class ITaskWizardSink {
public:
    virtual ~ITaskWizardSink() = default;
    virtual void SetTaskWizardValue(int percent) = 0;
    virtual void SetTaskWizardProgress(const std::string& timeLeft) = 0;
};
