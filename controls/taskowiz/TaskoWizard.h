#pragma once

#include "controls/disc/pages/DiscWizardState.h"
#include "controls/taskowiz/rules/WizardState.h"
#include "platform/com/Variant.h"
#include "ui/PropertySheet.h"

#include <memory>
#include <string>
#include <vector>

namespace kxdisc {
class BurnPage;
class ContentsPage;
class InsertMediaPage;
class WriterPage;
} // namespace kxdisc

namespace taskowiz {

class AnotherArchivePage;
class ArchiveInfoPage;
class ArchiveProgressPage;
class HaveArchivePage;
class PlayRecPage;

// Where the wizard's events go (the control's connection point).
class IWizardEvents {
public:
    virtual void FireEvent(int32_t id, std::vector<plat::com::Variant> args) = 0;

protected:
    ~IWizardEvents() = default;
};

// The task wizard's sheet: ten pages in a fixed order, started on the page of
// the state's wizard type. The control's progress reports arrive as posted
// messages and reach the progress page only while it shows; a report still
// queued when the sheet goes is dropped with it, its text freed. User-interface
// thread only.
//
// Pages 6 to 9 are the disc pages; they share a disc state of their own with
// the sheet: the control's state is copied into it when they are shown and
// their choices are copied back when they lead out (back to the start page or
// at the end of a burn).
class TaskoWizard final : public ui::PropertySheet, public kxdisc::DiscPageHost {
public:
    TaskoWizard(WizardState& state, IWizardEvents& events, QWidget* parent);
    ~TaskoWizard() override;

    WizardState& TaskState() { return m_state; }
    // Shows the writer page with the control's state copied into the disc pages.
    void ShowDiscPages();

    // --- kxdisc::DiscPageHost ---
    kxdisc::DiscWizardState& State() override { return m_disc; }
    void GoToStartPage() override;
    void BurnCompleted() override;
    void Fire(int32_t id, std::vector<plat::com::Variant> args);

    // Shows the start page of the wizard type and runs the sheet modally.
    int Run();
    // The page the wizard type starts on.
    int StartPage() const { return m_startPage; }
    // Posts the percentage (message 0x54D) or a copy of the text (0x54E).
    void PostProgress(int16_t percent);
    void PostTimeLeft(const std::string& text);
    void ShowPageCaption(const std::string& caption);

    PlayRecPage& StartTimePage() { return *m_startTime; }
    PlayRecPage& EndTimePage() { return *m_endTime; }
    ArchiveProgressPage& ProgressPage() { return *m_progress; }

    // Cancel, Escape and closing ask a running burn, then the active page.
    void reject() override;

private:
    // A posted progress report (0x54D) or time-left text (0x54E).
    void OnWizardMessage(uint32_t message, int16_t percent, const std::string& text);
    bool ProgressPageShows() const;
    void CopyStateToDisc();
    void CopyDiscToState();

    WizardState& m_state;
    IWizardEvents& m_events;
    int m_startPage = 0;
    // Declared before the pages: the disc pages use it until they go.
    kxdisc::DiscWizardState m_disc;
    std::unique_ptr<HaveArchivePage> m_haveArchive;
    std::unique_ptr<PlayRecPage> m_startTime;
    std::unique_ptr<PlayRecPage> m_endTime;
    std::unique_ptr<ArchiveInfoPage> m_settings;
    std::unique_ptr<ArchiveProgressPage> m_progress;
    std::unique_ptr<AnotherArchivePage> m_another;
    std::unique_ptr<kxdisc::WriterPage> m_writer;
    std::unique_ptr<kxdisc::ContentsPage> m_discContents;
    std::unique_ptr<kxdisc::InsertMediaPage> m_insertMedia;
    std::unique_ptr<kxdisc::BurnPage> m_burn;
};

} // namespace taskowiz
