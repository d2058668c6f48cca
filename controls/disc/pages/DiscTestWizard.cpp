/*
 * Sets the four pages in wizard order, passes a burn's end to onCompleted, and lets a running burn
 * keep the sheet open.
 */
#include "controls/disc/pages/DiscTestWizard.h"

namespace kxdisc {

DiscTestWizard::DiscTestWizard(DiscWizardState state, QWidget* parent)
    : ui::PropertySheet("Create Media Wizard", parent), m_state(std::move(state)), m_writer(*this),
      m_contents(*this), m_insert(*this), m_burn(*this)
{
    AddPage(&m_writer);
    AddPage(&m_contents);
    AddPage(&m_insert);
    AddPage(&m_burn);
    SetWizardMode();
}

void DiscTestWizard::BurnCompleted()
{
    if (onCompleted)
        onCompleted(2);
}

void DiscTestWizard::reject()
{
    // QueryCancel has already asked the user by the time it returns false.
    if (!m_burn.QueryCancel())
        return;
    ui::PropertySheet::reject();
}

} // namespace kxdisc
