/*
 * Wraps a Qt label and group box, with texts going in and out as UTF-8 std::string. The label
 * shows either a text or a picture, because setting one in Qt replaces the other. Its resize
 * handling applies to wrapped text alone and feeds the needed height back to the layout.
 */
#include "ui/Static.h"

#include "ui/BitmapImage.h"

#include <QResizeEvent>
#include <QStyle>

namespace ui {

Static::Static(const std::string& text, QWidget* parent) : ControlBase<QLabel>(QString::fromStdString(text), parent)
{
    // Texts are the product's, never markup.
    setTextFormat(Qt::PlainText);
}

void Static::SetWindowText(const std::string& text)
{
    setText(QString::fromStdString(text));
}

std::string Static::GetWindowText() const
{
    return text().toStdString();
}

void Static::SetWordWrap(bool wrap)
{
    setWordWrap(wrap);
}

void Static::SetBold(bool bold)
{
    QFont font = this->font();
    font.setBold(bold);
    setFont(font);
}

void Static::SetBitmap(const Bitmap& bitmap)
{
    const QPixmap pixmap = ToPixmap(bitmap);
    // A bitmap that yields no pixmap empties the label, including any text it had.
    if (pixmap.isNull()) {
        clear();
    } else {
        setPixmap(pixmap);
    }
}

void Static::SetIcon(Icon icon)
{
    QStyle::StandardPixmap standard = QStyle::SP_MessageBoxInformation;
    switch (icon) {
    case Icon::Information:
        break;
    case Icon::Question:
        standard = QStyle::SP_MessageBoxQuestion;
        break;
    case Icon::Warning:
        standard = QStyle::SP_MessageBoxWarning;
        break;
    case Icon::Error:
        standard = QStyle::SP_MessageBoxCritical;
        break;
    }
    constexpr int kIconPx = 32;
    setPixmap(style()->standardIcon(standard, nullptr, this).pixmap(kIconPx, kIconPx));
}

void Static::resizeEvent(QResizeEvent* event)
{
    QLabel::resizeEvent(event);
    if (wordWrap() && pixmap().isNull()) {
        const int needed = heightForWidth(width());
        // The test is != rather than >, so the minimum also shrinks again: if a narrow label
        // needed 60 pixels and a wider one needs 20, it becomes 20.
        if (needed > 0 && needed != minimumHeight()) {
            setMinimumHeight(needed);
        }
    }
}

GroupBox::GroupBox(const std::string& text, QWidget* parent)
    : ControlBase<QGroupBox>(QString::fromStdString(text), parent)
{
}

void GroupBox::SetWindowText(const std::string& text)
{
    setTitle(QString::fromStdString(text));
}

std::string GroupBox::GetWindowText() const
{
    return title().toStdString();
}

} // namespace ui
