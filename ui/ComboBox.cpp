/*
 * Gives Qt's combo box an index-based interface with std::string texts, where CB_ERR reports a bad
 * index or a failed search. Each entry carries a 64-bit number in its Qt item data, which lookups
 * compare directly. The Select methods search first and move the selection only on a match.
 */
#include "ui/ComboBox.h"

#include <QLineEdit>
#include <QSignalBlocker>

namespace ui {

namespace {
QVariant DataOf(uint64_t data)
{
    // Stored as qulonglong so that toULongLong reads back all 64 bits.
    return QVariant::fromValue<qulonglong>(data);
}
} // namespace

ComboBox::ComboBox(bool editable, QWidget* parent) : ControlBase<QComboBox>(parent)
{
    setEditable(editable);
    if (editable) {
        // Typed texts are the owner's to keep, not new entries of the list.
        setInsertPolicy(QComboBox::NoInsert);
    }
    setSizeAdjustPolicy(QComboBox::AdjustToContents);
}

int ComboBox::AddString(const std::string& text, uint64_t data)
{
    addItem(QString::fromStdString(text), DataOf(data));
    return count() - 1;
}

int ComboBox::InsertString(int index, const std::string& text, uint64_t data)
{
    // A negative index appends. With three entries, index 3 also appends, while 4 is refused.
    if (index < 0) {
        return AddString(text, data);
    }
    if (index > count()) {
        return CB_ERR;
    }
    insertItem(index, QString::fromStdString(text), DataOf(data));
    return index;
}

int ComboBox::DeleteString(int index)
{
    if (index < 0 || index >= count()) {
        return CB_ERR;
    }
    removeItem(index);
    // Returns how many entries remain, not the index removed.
    return count();
}

void ComboBox::ResetContent()
{
    clear();
}

std::string ComboBox::GetLBText(int index) const
{
    return index >= 0 && index < count() ? itemText(index).toStdString() : std::string();
}

bool ComboBox::SetItemData(int index, uint64_t data)
{
    if (index < 0 || index >= count()) {
        return false;
    }
    setItemData(index, DataOf(data));
    return true;
}

uint64_t ComboBox::GetItemData(int index) const
{
    // A bad index gives 0, the same as an entry whose data is 0.
    return index >= 0 && index < count() ? itemData(index).toULongLong() : 0;
}

int ComboBox::FindItemData(uint64_t data, int start) const
{
    // The search includes start itself and ends at the last entry without wrapping round; a
    // negative start means the first.
    for (int i = std::max(start, 0); i < count(); ++i) {
        if (itemData(i).toULongLong() == data) {
            return i;
        }
    }
    return CB_ERR;
}

int ComboBox::Find(int start, const std::string& text, bool exact) const
{
    const QString wanted = QString::fromStdString(text);
    for (int i = std::max(start, 0); i < count(); ++i) {
        const QString entry = itemText(i);
        // Case is ignored both ways. With "Cam 10" before "Cam 1", looking for "cam 1" gives index
        // 0 by prefix but 1 when exact.
        const bool match = exact ? entry.compare(wanted, Qt::CaseInsensitive) == 0
                                 : entry.startsWith(wanted, Qt::CaseInsensitive);
        if (match) {
            return i;
        }
    }
    return CB_ERR;
}

int ComboBox::FindString(int start, const std::string& text) const
{
    return Find(start, text, false);
}

int ComboBox::FindStringExact(int start, const std::string& text) const
{
    return Find(start, text, true);
}

int ComboBox::GetCurSel() const
{
    return currentIndex() >= 0 ? currentIndex() : CB_ERR;
}

int ComboBox::SetCurSel(int index)
{
    // An index of -1 is let through, and clears the selection.
    if (index >= count() || index < -1) {
        return CB_ERR;
    }
    setCurrentIndex(index);
    return index;
}

int ComboBox::SelectString(int start, const std::string& text)
{
    const int index = FindString(start, text);
    if (index != CB_ERR) {
        setCurrentIndex(index);
    }
    return index;
}

int ComboBox::SelectItemData(uint64_t data)
{
    const int index = FindItemData(data);
    if (index != CB_ERR) {
        setCurrentIndex(index);
    }
    return index;
}

std::string ComboBox::GetWindowText() const
{
    return currentText().toStdString();
}

void ComboBox::SetWindowText(const std::string& text)
{
    if (isEditable()) {
        // An editable box takes any text and leaves its selected entry alone; a fixed list can
        // only select an entry with that whole text.
        setEditText(QString::fromStdString(text));
    } else {
        setCurrentIndex(FindStringExact(0, text));
    }
}

void ComboBox::LimitText(int maxChars)
{
    // A box that is not editable has no line edit, so the limit does nothing there.
    if (QLineEdit* edit = lineEdit()) {
        // Zero or less restores QLineEdit's default limit of 32767.
        edit->setMaxLength(maxChars > 0 ? maxChars : 32767);
    }
}

} // namespace ui
