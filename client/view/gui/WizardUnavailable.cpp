/*
 * Answers each request for the wizard with an information box and returns false, whatever start
 * page or entry name was passed.
 */
#include "client/view/gui/WizardUnavailable.h"

#include "ui/MessageBox.h"
#include "ui/StringTable.h"

#include <QApplication>

namespace {
constexpr uint32_t kWizardCaption = 104;
}

bool CWizardUnavailableLauncher::RunWizard(int /*startPage*/, const std::string& /*entryName*/) {
    ui::MessageBox(QApplication::activeWindow(), kText, ui::LoadString(kWizardCaption),
                   ui::MB_OK | ui::MB_ICONINFORMATION);
    return false;
}
