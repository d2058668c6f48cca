/*
 * Maps window-style edit calls onto QLineEdit, converting text between UTF-8 std::string and
 * QString. Lengths and selection positions count QString's UTF-16 units, not bytes of the
 * std::string.
 */
#include "ui/Edit.h"

namespace ui {

namespace {
// QLineEdit's own ceiling, which it uses for "no limit".
constexpr int kNoLimit = 32767;
} // namespace

Edit::Edit(QWidget* parent) : ControlBase<QLineEdit>(parent) {}

void Edit::SetWindowText(const std::string& text)
{
    setText(QString::fromStdString(text));
}

std::string Edit::GetWindowText() const
{
    return text().toStdString();
}

void Edit::SetLimitText(int maxChars)
{
    // Zero and negative limits both mean no limit, and GetLimitText then answers 32767.
    setMaxLength(maxChars > 0 ? maxChars : kNoLimit);
}

int Edit::GetLimitText() const
{
    return maxLength();
}

void Edit::SetPasswordMode(bool password)
{
    setEchoMode(password ? QLineEdit::Password : QLineEdit::Normal);
}

bool Edit::IsPasswordMode() const
{
    return echoMode() == QLineEdit::Password;
}

void Edit::SetReadOnly(bool readOnly)
{
    setReadOnly(readOnly);
}

void Edit::SetSel(int start, int end)
{
    const int length = static_cast<int>(text().size());
    if (start < 0) {
        deselect();
        return;
    }
    // Start is limited first because std::clamp needs its lower bound not above its upper. In
    // "hello", (2, -1) selects the three characters from 2, and (4, 2) raises end to 4, an empty
    // selection.
    start = std::min(start, length);
    end = end < 0 ? length : std::clamp(end, start, length);
    setSelection(start, end - start);
}

void Edit::GetSel(int& start, int& end) const
{
    if (hasSelectedText()) {
        start = selectionStart();
        end = selectionEnd();
    } else {
        // With no selection, both ends report the cursor position.
        start = end = cursorPosition();
    }
}

} // namespace ui
