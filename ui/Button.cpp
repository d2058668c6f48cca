/*
 * Wraps Qt's push, check and radio buttons in an interface of std::string captions and BST_ check
 * states. Captions are converted on each call, and state is read from the Qt widget, so neither is
 * stored a second time. The picture button builds its face from bitmaps and should be sized after
 * they are loaded.
 */
#include "ui/Button.h"

#include "ui/BitmapImage.h"
#include "ui/ControlNotify.h"

#include <QIcon>

namespace ui {

Button::Button(const std::string& text, QWidget* parent)
    : ControlBase<QPushButton>(QString::fromStdString(text), parent)
{
}

void Button::SetWindowText(const std::string& text)
{
    setText(QString::fromStdString(text));
}

std::string Button::GetWindowText() const
{
    return text().toStdString();
}

void Button::SetDefault(bool isDefault)
{
    setDefault(isDefault);
}

BitmapButton::BitmapButton(QWidget* parent) : Button({}, parent) {}

bool BitmapButton::LoadBitmaps(const Bitmap& normal, const Bitmap& pressed, const Bitmap& disabled)
{
    const QPixmap up = ToPixmap(normal);
    // Only the normal picture is required; failing here leaves the earlier face and caption as
    // they were.
    if (up.isNull()) {
        return false;
    }
    QIcon icon(up);
    if (const QPixmap down = ToPixmap(pressed); !down.isNull()) {
        icon.addPixmap(down, QIcon::Active, QIcon::On);
        icon.addPixmap(down, QIcon::Selected);
    }
    if (const QPixmap off = ToPixmap(disabled); !off.isNull()) {
        icon.addPixmap(off, QIcon::Disabled);
    }
    // The caption, if any, moves to the tip: the picture is the face.
    if (!text().isEmpty()) {
        setToolTip(text());
        setAccessibleName(text());
        // GetWindowText returns an empty string from here on, and a second load finds no caption
        // and so keeps the tip.
        setText({});
    }
    setIcon(icon);
    // Without this the icon would be drawn at the style's own icon size, shrinking a larger
    // picture.
    setIconSize(up.size() / up.devicePixelRatio());
    m_hasBitmap = true;
    return true;
}

void BitmapButton::SizeToContent()
{
    // The size is fixed at this moment, so loading a picture of another size needs another call.
    setFixedSize(sizeHint());
}

CheckBox::CheckBox(const std::string& text, QWidget* parent)
    : ControlBase<QCheckBox>(QString::fromStdString(text), parent)
{
}

int CheckBox::GetCheck() const
{
    switch (checkState()) {
    case Qt::Checked:
        return BST_CHECKED;
    case Qt::PartiallyChecked:
        return BST_INDETERMINATE;
    default:
        return BST_UNCHECKED;
    }
}

void CheckBox::SetCheck(int state)
{
    // A state other than the two named clears the box.
    setCheckState(state == BST_CHECKED         ? Qt::Checked
                  : state == BST_INDETERMINATE ? Qt::PartiallyChecked
                                               : Qt::Unchecked);
}

void CheckBox::SetWindowText(const std::string& text)
{
    setText(QString::fromStdString(text));
}

std::string CheckBox::GetWindowText() const
{
    return text().toStdString();
}

RadioButton::RadioButton(const std::string& text, QWidget* parent)
    : ControlBase<QRadioButton>(QString::fromStdString(text), parent)
{
}

int RadioButton::GetCheck() const
{
    return isChecked() ? BST_CHECKED : BST_UNCHECKED;
}

void RadioButton::SetCheck(int state)
{
    if (state == BST_CHECKED) {
        setChecked(true);
        return;
    }
    // An auto-exclusive radio button will not uncheck itself.
    const bool exclusive = autoExclusive();
    // Exclusivity is lifted just for the change, then put back to what it was.
    setAutoExclusive(false);
    setChecked(false);
    setAutoExclusive(exclusive);
}

void RadioButton::SetWindowText(const std::string& text)
{
    setText(QString::fromStdString(text));
}

std::string RadioButton::GetWindowText() const
{
    return text().toStdString();
}

} // namespace ui
