#pragma once

#include "ui/ControlBase.h"

#include <QLineEdit>

#include <string>

namespace ui {

// A one-line edit. Typing reaches the owner's OnNotify as EN_CHANGE, leaving
// it as EN_KILLFOCUS.
class Edit : public ControlBase<QLineEdit> {
public:
    explicit Edit(QWidget* parent = nullptr);

    void SetWindowText(const std::string& text);
    std::string GetWindowText() const;
    // The most characters the user can type (0: no limit of the control's own).
    void SetLimitText(int maxChars);
    int GetLimitText() const;
    // Shows bullets instead of the characters typed.
    void SetPasswordMode(bool password);
    bool IsPasswordMode() const;
    void SetReadOnly(bool readOnly);
    // Selects [start, end) in characters; end -1 selects to the end.
    void SetSel(int start, int end);
    // The selection as [start, end); equal when nothing is selected.
    void GetSel(int& start, int& end) const;
};

} // namespace ui
