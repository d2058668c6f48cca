#pragma once

#include "ui/Bitmap.h"
#include "ui/ControlBase.h"

#include <QGroupBox>
#include <QLabel>

#include <string>

namespace ui {

// A label, or a picture. Texts with line ends keep them; SetWordWrap lets a
// long text break at the width the layout gives it.
class Static : public ControlBase<QLabel> {
public:
    explicit Static(const std::string& text, QWidget* parent = nullptr);

    void SetWindowText(const std::string& text);
    std::string GetWindowText() const;
    void SetWordWrap(bool wrap);
    void SetBold(bool bold);
    // Shows a picture instead of the text; an empty bitmap clears it.
    void SetBitmap(const Bitmap& bitmap);
    // Shows one of the system's message icons (32 x 32) instead of the text.
    enum class Icon { Information, Question, Warning, Error };
    void SetIcon(Icon icon);

protected:
    // A wrapping text asks for the height it needs at the width it got, so
    // the layout and the window grow instead of cutting its last lines.
    void resizeEvent(QResizeEvent* event) override;
};

// A frame with a caption round a group of controls; the controls go into
// the layout the group is given.
class GroupBox : public ControlBase<QGroupBox> {
public:
    explicit GroupBox(const std::string& text, QWidget* parent = nullptr);

    void SetWindowText(const std::string& text);
    std::string GetWindowText() const;
};

} // namespace ui
