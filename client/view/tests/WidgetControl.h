#pragma once

#include "client/view/tests/RecordingControl.h"
#include "ui/ControlHost.h"

#include <QPointer>
#include <QWidget>

namespace testctl {

// A recording control that also has a widget to host, as a control with a
// window of its own. It owns the widget and keeps the site it was given.
class WidgetControl : public RecordingControl, public ui::IHostedControl {
public:
    // One counting for both interfaces (the object's class supplies it).
    HRESULT QueryInterface(const plat::com::IID& iid, void** ppv) override = 0;
    uint32_t AddRef() override = 0;
    uint32_t Release() override = 0;

    void* FindInterface(const plat::com::IID& iid) {
        if (iid == ui::IID_IHostedControl) {
            return static_cast<ui::IHostedControl*>(this);
        }
        return RecordingControl::FindInterface(iid);
    }
    ~WidgetControl() override { delete widget.data(); }

    QWidget* Widget() override {
        if (!widget) {
            widget = new QWidget;
        }
        return widget.data();
    }
    void SetSite(ui::IControlSite* s) override { site = s; }

    QPointer<QWidget> widget;
    ui::IControlSite* site = nullptr;
};

} // namespace testctl
