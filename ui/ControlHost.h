#pragma once

#include "platform/com/Unknown.h"

#include <QPointer>
#include <QRect>
#include <QString>
#include <QWidget>

// Hosting of the suite's controls inside our windows: a control offers its
// widget through IHostedControl and talks to its container through the site
// the container hands it. User-interface thread only.
//
// Lifetimes: the container holds a counted reference to the control while it
// hosts it and clears the control's site before the site goes, so the control
// never calls a freed site. The control owns its widget and keeps it by
// QPointer: when the owner window goes first, Qt deletes the widget with the
// owner's children. When the container goes first it takes the widget out of
// the owner window again and leaves it to the control.
namespace ui {

inline constexpr plat::com::IID IID_IHostedControl{0x6b1c0e2a9f3d4c11, 0x8a0e000000000101};

// What a hosted control may ask of its container.
class IControlSite {
public:
    // The window that hosts the control, or null once it is gone.
    virtual QWidget* OwnerWindow() const = 0;
    // The control asks to be moved or resized to rect, in the owner's
    // coordinates; the container places it.
    virtual void OnPosRectChange(const QRect& rect) = 0;
    // The control gained (true) or lost (false) the keyboard focus.
    virtual void OnFocus(bool gotFocus) = 0;

protected:
    ~IControlSite() = default;
};

// What a control offers to a container.
class IHostedControl : public plat::com::IUnknown {
public:
    static constexpr plat::com::IID kIID = IID_IHostedControl;
    // The control's widget, or null when it has none (it then cannot be hosted).
    virtual QWidget* Widget() = 0;
    // The container's site; null when the container lets the control go.
    virtual void SetSite(IControlSite* site) = 0;
};

// A container's place for one control in an owner window.
class ControlHost final : private IControlSite {
public:
    explicit ControlHost(QWidget& owner);
    ~ControlHost();
    ControlHost(const ControlHost&) = delete;
    ControlHost& operator=(const ControlHost&) = delete;

    // Puts the control's widget into the owner window at rect, shown, named
    // and with the control id; false, and nothing hosted, when the control has
    // no widget or the owner window is gone. A control hosted before is let go.
    bool Attach(IHostedControl& control, int controlId, const QString& name, const QRect& rect);
    // Clears the control's site, takes its widget out of the owner window and
    // drops the reference.
    void Detach();

    bool IsHosting() const { return static_cast<bool>(m_control); }
    // The hosted widget, or null when none is hosted or it was deleted.
    QWidget* HostedWidget() const { return m_widget.data(); }
    bool ControlHasFocus() const { return m_controlHasFocus; }

private:
    // --- IControlSite ---
    QWidget* OwnerWindow() const override { return m_owner.data(); }
    void OnPosRectChange(const QRect& rect) override;
    void OnFocus(bool gotFocus) override { m_controlHasFocus = gotFocus; }

    QPointer<QWidget> m_owner;
    QPointer<QWidget> m_widget;
    plat::com::ComPtr<IHostedControl> m_control;
    bool m_controlHasFocus = false;
};

} // namespace ui
