#include "controls/taskowiz/TaskoWizCtrl.h"

#include "controls/taskowiz/TaskoWizIds.h"

#include "ui/ControlMap.h"

#include <QWidget>

namespace taskowiz {

namespace com = plat::com;
using com::Variant;

TaskoWizCtrl::TaskoWizCtrl()
    : DispatchControl(
          {.dispatch = DIID_DTaskoWiz, .events = DIID_DTaskoWizEvents, .sinks = com::IID_IDispatch}) {
    m_members.hooks.showWizard = [this](int32_t type) { return ShowWizard(type); };
    m_members.hooks.progress = [this](int16_t percent) {
        if (m_sheet && m_sheet->isVisible()) {
            m_sheet->PostProgress(percent);
        }
    };
    m_members.hooks.timeLeft = [this](const std::string& text) {
        if (m_sheet && m_sheet->isVisible()) {
            m_sheet->PostTimeLeft(text);
        }
    };
}

TaskoWizCtrl::~TaskoWizCtrl() {
    delete m_sheet.data();
    delete m_widget.data();
}

HRESULT TaskoWizCtrl::GetIDsOfNames(std::string_view name, com::DISPID* id) {
    return m_members.GetIDsOfNames(name, id);
}

HRESULT TaskoWizCtrl::Invoke(com::DISPID id, uint16_t flags, std::span<const Variant> args, Variant* result) {
    // A host that lets go of the control during a wizard frees it only here,
    // once the call has left every member.
    const com::ComPtr<com::IDispatch> keep(static_cast<com::IDispatch*>(this));
    return m_members.Invoke(id, flags, args, result);
}

QWidget* TaskoWizCtrl::Widget() {
    if (!m_widget) {
        // Invisible at run time: an empty place that takes no clicks.
        auto* widget = new QWidget;
        widget->setObjectName(QStringLiteral("TaskoWiz"));
        widget->setAttribute(Qt::WA_TransparentForMouseEvents);
        m_widget = widget;
    }
    return m_widget.data();
}

void TaskoWizCtrl::SetSite(ui::IControlSite* site) {
    m_site = site;
}

bool TaskoWizCtrl::ShowWizard(int32_t type) {
    if (m_sheet) {
        // One wizard at a time.
        return false;
    }
    m_members.state.BeginWizard(type);
    QWidget* owner = m_site ? m_site->OwnerWindow() : nullptr;
    m_sheet = new TaskoWizard(m_members.state, *this, owner ? owner->window() : nullptr);
    m_sheet->Run();
    // The owner window may have taken the sheet with it.
    delete m_sheet.data();
    return true;
}

void TaskoWizCtrl::FireEvent(int32_t id, std::vector<Variant> args) {
    const com::ComPtr<com::IDispatch> keep(static_cast<com::IDispatch*>(this));
    // Every sink hears the event, whatever the ones before it answered.
    FireToEverySink(id, args);
    if (m_sheet && HostLetGo()) {
        m_sheet->done(ui::kIdCancel);
    }
}

bool TaskoWizCtrl::HostLetGo() {
    // FireEvent's hold and that of the Invoke running ShowWizard are all that is left.
    AddRef();
    return Release() <= 2;
}

} // namespace taskowiz
