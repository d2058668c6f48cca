/*
 * Gives pages their default answers to the sheet's hooks and passes changes, Enter and Escape on
 * to the sheet. PropertySheet::AddPage sets m_sheet and the sheet's destructor clears it, so a
 * page without a sheet only records its own state.
 */
#include "ui/PropertyPage.h"

#include "ui/PropertySheet.h"

namespace ui {

PropertyPage::PropertyPage(uint32_t templateId, const std::string& caption)
    : Dialog(templateId, nullptr), m_caption(caption)
{
    // A page is a part of its sheet, never a window of its own.
    setWindowFlags(Qt::Widget);
}

void PropertyPage::SetHeader(const std::string& title, const std::string& subtitle)
{
    m_headerTitle = title;
    m_headerSubtitle = subtitle;
}

void PropertyPage::SetModified(bool changed)
{
    // Set before the call, because PageModified reads the pages' flags to decide on Apply.
    m_modified = changed;
    if (m_sheet) {
        m_sheet->PageModified();
    }
}

void PropertyPage::accept()
{
    if (m_sheet) {
        m_sheet->PressButton(m_sheet->IsWizard() ? PSBTN_NEXT : PSBTN_OK);
    }
}

void PropertyPage::reject()
{
    if (m_sheet) {
        m_sheet->PressButton(PSBTN_CANCEL);
    }
}

bool PropertyPage::OnSetActive()
{
    return true;
}

bool PropertyPage::OnKillActive()
{
    return UpdateData(true);
}

bool PropertyPage::OnApply()
{
    // An override that neither calls this nor clears the flag itself leaves Apply enabled after
    // applying.
    SetModified(false);
    return true;
}

void PropertyPage::OnReset() {}

int PropertyPage::OnWizardBack()
{
    return 0;
}

int PropertyPage::OnWizardNext()
{
    return 0;
}

bool PropertyPage::OnWizardFinish()
{
    return true;
}

} // namespace ui
