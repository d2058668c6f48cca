#pragma once

#include "controls/disc/pages/DiscPages.h"
#include "controls/disc/pages/DiscWizardState.h"
#include "ui/PropertySheet.h"

#include <functional>

namespace kxdisc {

// The four disc pages in a wizard of their own, with the shared state the
// task wizard's control would hold: used to try the pages and in tests.
class DiscTestWizard : public ui::PropertySheet, public DiscPageHost {
public:
    explicit DiscTestWizard(DiscWizardState state, QWidget* parent = nullptr);

    DiscWizardState& State() override { return m_state; }
    void GoToStartPage() override {}
    void BurnCompleted() override;

    // Called with the wizard type when a burn ended (the Completed event).
    std::function<void(int)> onCompleted;

    WriterPage& Writer() { return m_writer; }
    ContentsPage& Contents() { return m_contents; }
    InsertMediaPage& InsertMedia() { return m_insert; }
    BurnPage& Burn() { return m_burn; }

    void reject() override;

private:
    DiscWizardState m_state;
    WriterPage m_writer;
    ContentsPage m_contents;
    InsertMediaPage m_insert;
    BurnPage m_burn;
};

} // namespace kxdisc
