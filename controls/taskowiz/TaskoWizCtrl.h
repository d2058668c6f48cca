#pragma once

#include "controls/taskowiz/TaskoWizard.h"
#include "controls/taskowiz/rules/ControlMembers.h"
#include "ui/DispatchControl.h"

#include <QPointer>

namespace taskowiz {

// The task wizard control: the host fills it (cameras, recording spans),
// shows a wizard and hears the wizard's events on its connection point. It
// has no picture of its own: its window is an empty place in the host's.
// Threads: user-interface thread only; there is no lock.
//
// Lifetime: ShowWizard keeps the control while its sheet runs; when the host
// lets go of the control during a wizard (from an event), the sheet is ended
// and the control freed once ShowWizard has returned.
class TaskoWizCtrl : public ui::DispatchControl<TaskoWizCtrl>, private IWizardEvents {
public:
    TaskoWizCtrl();
    ~TaskoWizCtrl() override;

    // --- IDispatch, over the wizard's members ---
    HRESULT GetIDsOfNames(std::string_view name, plat::com::DISPID* id) override;
    HRESULT Invoke(plat::com::DISPID id, uint16_t flags, std::span<const plat::com::Variant> args,
                   plat::com::Variant* result) override;
    // --- ui::IHostedControl ---
    QWidget* Widget() override;
    void SetSite(ui::IControlSite* site) override;

private:
    bool ShowWizard(int32_t type);
    void FireEvent(int32_t id, std::vector<plat::com::Variant> args) override;
    // Only ShowWizard's own hold is left.
    bool HostLetGo();

    ControlMembers m_members;
    QPointer<TaskoWizard> m_sheet;
    QPointer<QWidget> m_widget;
    ui::IControlSite* m_site = nullptr;
};

} // namespace taskowiz
