/*
 * Turns a property sheet into a plain child widget of a dialog, hides its direct push buttons and
 * forwards accept and reject to the owner.
 */
#include "client/settings/gui/SettingsSheet.h"

#include "ui/Dialog.h"

#include <QPushButton>

CSettingsSheet::CSettingsSheet(ui::Dialog& owner) : ui::PropertySheet({}, &owner), m_owner(owner) {
    setWindowFlags(Qt::Widget);
    for (QPushButton* button : findChildren<QPushButton*>(QString(), Qt::FindDirectChildrenOnly)) {
        button->hide();
    }
}

void CSettingsSheet::accept() {
    m_owner.accept();
}

void CSettingsSheet::reject() {
    m_owner.reject();
}
