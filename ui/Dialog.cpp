/*
 * Runs a dialog from set-up to result: Initialise fires OnInitDialog, DoModal or Create shows the
 * window, and EndDialog closes it with a code. Qt's accept and reject and the two standard command
 * ids all lead to OnOK and OnCancel, so a derived dialog overrides one hook for each outcome.
 */
#include "ui/Dialog.h"

#include "ui/Accelerators.h"
#include "ui/DataExchange.h"
#include "ui/Layout.h"
#include "ui/UiThread.h"

namespace ui {

Dialog::Dialog(uint32_t templateId, QWidget* parent) : QDialog(parent), ControlMap(this), m_templateId(templateId)
{
    setObjectName(QStringLiteral("dialog%1").arg(templateId));
}

int Dialog::DoModal()
{
    AssertUiThread();
    m_endRequested = false;
    Initialise();
    // Entering exec now would show the dialog again and block, although done has already run.
    if (m_endRequested) {
        return result();
    }
    return exec();
}

bool Dialog::Create()
{
    AssertUiThread();
    Initialise();
    show();
    return true;
}

void Dialog::Initialise()
{
    if (!m_initialised) {
        // Set before the hook, so a nested Initialise from inside OnInitDialog does not run it
        // twice.
        m_initialised = true;
        OnInitDialog();
    }
}

void Dialog::EndDialog(int result)
{
    m_endRequested = true;
    done(result);
}

bool Dialog::UpdateData(bool save)
{
    DataExchange dx(*this, save, this);
    DoDataExchange(dx);
    return !dx.Failed();
}

// QDialog's own accept would close at once; going through OnOK lets a failed check keep the dialog
// open.
void Dialog::accept()
{
    OnOK();
}

void Dialog::reject()
{
    OnCancel();
}

bool Dialog::OnInitDialog()
{
    UpdateData(false);
    return true;
}

void Dialog::OnOK()
{
    if (UpdateData(true)) {
        EndDialog(kIdOk);
    }
}

void Dialog::OnCancel()
{
    // This code is 2, not QDialog::Rejected (0), so compare DoModal's result with the ids.
    EndDialog(kIdCancel);
}

bool Dialog::OnCommand(int id)
{
    if (id == kIdOk) {
        OnOK();
        return true;
    }
    if (id == kIdCancel) {
        OnCancel();
        return true;
    }
    return false;
}

void Dialog::DoDataExchange(DataExchange&) {}

} // namespace ui

namespace ui {

void Dialog::SetWindowText(const std::string& text)
{
    setWindowTitle(QString::fromStdString(text));
}

void Dialog::SetAccelerators(AcceleratorTable table)
{
    InstallAccelerators(*this, std::move(table), [this](int commandId) {
        OnCommand(commandId);
        return true;
    });
}

void Dialog::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    FitHeightToWidth(*this);
}

void Dialog::StayHidden()
{
    setAttribute(Qt::WA_DontShowOnScreen);
}

std::string Dialog::GetWindowText() const
{
    return windowTitle().toStdString();
}

} // namespace ui
