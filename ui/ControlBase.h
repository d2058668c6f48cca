#pragma once

#include "ui/ControlId.h"

#include <QString>
#include <QWidget>

#include <string>

namespace ui {

// What every control of the layer answers besides its own kind: the
// product's window calls on a control (enable, show, focus, tool tip, place),
// so a window fills and steers its controls without reaching into Qt.
template <class QtBase> class ControlBase : public QtBase {
public:
    using QtBase::QtBase;

    int GetDlgCtrlID() const { return ControlIdOf(this); }
    void EnableWindow(bool enable = true) { this->setEnabled(enable); }
    bool IsWindowEnabled() const { return this->isEnabled(); }
    void ShowWindow(bool show) { this->setVisible(show); }
    bool IsWindowVisible() const { return this->isVisible(); }
    void SetFocus() { this->setFocus(Qt::OtherFocusReason); }
    bool HasFocus() const { return this->hasFocus(); }
    // The tip shown while the pointer rests on the control ("" removes it).
    void SetToolTip(const std::string& text) { this->setToolTip(QString::fromStdString(text)); }
    std::string GetToolTip() const { return this->toolTip().toStdString(); }
    // Places the control in its parent's client coordinates (only where a
    // window has given positions; dialogs use layouts).
    void MoveWindow(int x, int y, int width, int height) { this->setGeometry(x, y, width, height); }
    // A size a window gives (a picture's, a film's), kept whatever the layout offers.
    void SetFixedSize(int width, int height) { this->setFixedSize(width, height); }
};

} // namespace ui
