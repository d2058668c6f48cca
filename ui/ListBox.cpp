/*
 * Offers a list widget by index, with a 64-bit number of the owner's kept on each entry under a
 * private data role. AddString goes through InsertString, so both store entries alike. A bad index
 * changes no entry and gives false, an empty text or 0, except in InsertString, which appends
 * instead.
 */
#include "ui/ListBox.h"

namespace ui {

namespace {
constexpr int kDataRole = Qt::UserRole + 1;
}

ListBox::ListBox(QWidget* parent) : QListWidget(parent) {}

int ListBox::AddString(const std::string& text, uint64_t data)
{
    return InsertString(count(), text, data);
}

int ListBox::InsertString(int index, const std::string& text, uint64_t data)
{
    // An index equal to the count is valid and means the end. The corrected index is returned:
    // inserting at 9 in a list of 3 gives 3.
    if (index < 0 || index > count()) {
        index = count();
    }
    auto* item = new QListWidgetItem(QString::fromStdString(text));
    item->setData(kDataRole, QVariant::fromValue<qulonglong>(data));
    insertItem(index, item);
    return index;
}

bool ListBox::DeleteString(int index)
{
    if (index < 0 || index >= count()) {
        return false;
    }
    // takeItem passes ownership to the caller, so the entry must be deleted here.
    delete takeItem(index);
    return true;
}

std::string ListBox::GetText(int index) const
{
    const QListWidgetItem* entry = item(index);
    return entry ? entry->text().toStdString() : std::string{};
}

// The whole text must match but case does not count; among duplicates the first is found.
int ListBox::FindStringExact(const std::string& text) const
{
    const QString wanted = QString::fromStdString(text);
    for (int i = 0; i < count(); ++i) {
        if (item(i)->text().compare(wanted, Qt::CaseInsensitive) == 0) {
            return i;
        }
    }
    return LB_ERR;
}

bool ListBox::SetItemData(int index, uint64_t data)
{
    QListWidgetItem* entry = item(index);
    if (!entry) {
        return false;
    }
    entry->setData(kDataRole, QVariant::fromValue<qulonglong>(data));
    return true;
}

uint64_t ListBox::GetItemData(int index) const
{
    const QListWidgetItem* entry = item(index);
    // 0 can also be a stored number, so it does not prove that the index is bad.
    return entry ? entry->data(kDataRole).toULongLong() : 0;
}

int ListBox::GetCurSel() const
{
    const QListWidgetItem* current = currentItem();
    // Qt can have a current entry, the one with the keyboard focus, that is not selected; this
    // counts as no selection.
    return current && current->isSelected() ? row(current) : LB_ERR;
}

bool ListBox::SetCurSel(int index)
{
    if (index < 0 || index >= count()) {
        setCurrentRow(-1);
        clearSelection();
        // Both -1 and a bad index clear the selection, but only -1, the request to clear it,
        // counts as success.
        return index == -1;
    }
    setCurrentRow(index);
    return true;
}

void ListBox::SetIconForm(bool icons, QSize iconSize)
{
    setViewMode(icons ? QListView::IconMode : QListView::ListMode);
    if (icons) {
        setIconSize(iconSize);
        setResizeMode(QListView::Adjust);
        // Icon mode lets the user drag entries about by default; Static pins them, and Adjust lays
        // them out again when the box is resized.
        setMovement(QListView::Static);
    }
}

bool ListBox::SetItemIcon(int index, const QIcon& icon)
{
    QListWidgetItem* entry = item(index);
    if (!entry) {
        return false;
    }
    entry->setIcon(icon);
    return true;
}

} // namespace ui
