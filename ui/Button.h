#pragma once

#include "ui/Bitmap.h"
#include "ui/ControlBase.h"

#include <QCheckBox>
#include <QPushButton>
#include <QRadioButton>

#include <string>

namespace ui {

// A push button. Its presses reach the owner's OnCommand(id).
class Button : public ControlBase<QPushButton> {
public:
    explicit Button(const std::string& text, QWidget* parent = nullptr);

    void SetWindowText(const std::string& text);
    std::string GetWindowText() const;
    // The button Enter presses.
    void SetDefault(bool isDefault);
};

// A push button that shows pictures instead of a caption: one for the normal
// state and, optionally, ones for pressed and disabled (the normal picture
// stands in for a missing one). The caption stays as the button's tip and
// accessible name.
class BitmapButton : public Button {
public:
    explicit BitmapButton(QWidget* parent = nullptr);

    bool LoadBitmaps(const Bitmap& normal, const Bitmap& pressed = {}, const Bitmap& disabled = {});
    // The button's size follows the normal picture.
    void SizeToContent();
    bool HasBitmap() const { return m_hasBitmap; }

private:
    bool m_hasBitmap = false;
};

// A check box, two- or three-state (BST_UNCHECKED, BST_CHECKED, BST_INDETERMINATE).
class CheckBox : public ControlBase<QCheckBox> {
public:
    explicit CheckBox(const std::string& text, QWidget* parent = nullptr);

    int GetCheck() const;
    void SetCheck(int state);
    void SetWindowText(const std::string& text);
    std::string GetWindowText() const;
};

// A radio button; its group is kept by the owner's ControlMap.
class RadioButton : public ControlBase<QRadioButton> {
public:
    explicit RadioButton(const std::string& text, QWidget* parent = nullptr);

    int GetCheck() const;
    // Clearing works on an exclusive button too.
    void SetCheck(int state);
    void SetWindowText(const std::string& text);
    std::string GetWindowText() const;
};

} // namespace ui
