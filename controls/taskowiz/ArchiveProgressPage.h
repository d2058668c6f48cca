#pragma once

#include "controls/taskowiz/WizardPage.h"
#include "controls/taskowiz/rules/ArchiveRules.h"

#include <memory>
#include <string>

class QBuffer;
class QLabel;
class QMovie;

namespace taskowiz {

// The archive's progress as the host reports it: the bar, the time left and
// an animation until 100 %, which allows Next and puts the archive into the
// media list once. Leaving before that asks, and Yes stops the host's work.
class ArchiveProgressPage final : public WizardPage {
public:
    static constexpr int kProgress = 259;
    static constexpr int kAnimation = 267;
    static constexpr int kDetails = 268;
    ArchiveProgressPage();
    ~ArchiveProgressPage() override;

    void OnPercent(int percent);
    void OnTimeLeft(const std::string& text);
    bool IsCompleted() const { return m_progress.completed; }
    bool OnQueryCancel() override;

protected:
    bool OnInitDialog() override;
    bool OnSetActive() override;
    int OnWizardBack() override;
    int OnWizardNext() override;

private:
    // Asks before the archive is left unfinished; Yes stops it.
    bool AllowLeave();

    ArchiveProgress m_progress;
    std::unique_ptr<QBuffer> m_gif;
    std::unique_ptr<QMovie> m_movie;
    QLabel* m_animation = nullptr;
};

} // namespace taskowiz
