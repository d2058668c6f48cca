/*
 * Moves a control's widget into an owner window, with the site handed over last, and undoes this
 * in reverse order in Detach, which also runs before each new Attach and on destruction.
 */
#include "ui/ControlHost.h"

#include "ui/ControlId.h"

namespace ui {

ControlHost::ControlHost(QWidget& owner) : m_owner(&owner) {}

ControlHost::~ControlHost() {
    Detach();
}

bool ControlHost::Attach(IHostedControl& control, int controlId, const QString& name, const QRect& rect) {
    Detach();
    QWidget* widget = control.Widget();
    if (widget == nullptr || !m_owner) {
        return false;
    }
    m_control = plat::com::ComPtr<IHostedControl>(&control);
    m_widget = widget;
    widget->setParent(m_owner.data());
    widget->setObjectName(name);
    SetControlId(widget, controlId);
    widget->setGeometry(rect.normalized());
    widget->show();
    // Last, so a call the control makes from SetSite finds its widget already placed.
    m_control->SetSite(this);
    return true;
}

void ControlHost::Detach() {
    if (!m_control) {
        return;
    }
    // The site goes first: nothing the control does from here reaches us.
    m_control->SetSite(nullptr);
    // A widget that has meanwhile been given another parent is left where it is.
    if (m_widget && m_widget->parentWidget() == m_owner.data()) {
        m_widget->hide();
        m_widget->setParent(nullptr);
    }
    m_widget.clear();
    m_controlHasFocus = false;
    m_control.Reset();
}

void ControlHost::OnPosRectChange(const QRect& rect) {
    if (m_widget) {
        m_widget->setGeometry(rect.normalized());
    }
}

} // namespace ui
