#pragma once

class QObject;
class QWidget;

namespace ui {

// Finds a control registered under this id anywhere below root.
QWidget* FindControl(QWidget* root, int id);
// The control id of a widget or action, or 0.
int ControlIdOf(const QObject* object);
// Gives a widget or action its control id (what FindControl and the command
// state pass look for).
void SetControlId(QObject* object, int id);

} // namespace ui
