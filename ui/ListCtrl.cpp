/*
 * Uses a tree widget as a flat list with columns: each row is a top-level item, and its column 0
 * also carries the icon, the check box and a number of the owner's. Searching and sorting go by
 * that number, not by the texts, so it has to be set before either is used. Column alignment is
 * kept in the header and copied to a cell when its text is set; icons are likewise copied from the
 * picture list at the call, so columns and pictures come before the rows that use them.
 */
#include "ui/ListCtrl.h"

#include <QHeaderView>
#include <QPainter>
#include <QStyledItemDelegate>

#include <algorithm>

namespace ui {

namespace {

constexpr int kDataRole = Qt::UserRole + 1;

// Hands each cell to the owner's drawing function.
class OwnerDrawDelegate : public QStyledItemDelegate {
public:
    OwnerDrawDelegate(ListCtrl::DrawFunc draw, QObject* parent) : QStyledItemDelegate(parent), m_draw(std::move(draw))
    {
    }
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        // Saving and restoring keeps the owner's pen, font or clip changes from leaking into the
        // next cell. The base class does not paint, so the owner's function draws everything in
        // the cell, the selection included.
        painter->save();
        m_draw(*painter, option.rect,
               ListCtrl::DrawCell{index.row(), index.column(), (option.state & QStyle::State_Selected) != 0});
        painter->restore();
    }

private:
    ListCtrl::DrawFunc m_draw;
};

Qt::Alignment AlignmentOf(int format)
{
    // Only the low two bits choose the alignment; other flags in format are ignored, and a value
    // that is neither right nor centre means left.
    switch (format & 3) {
    case LVCFMT_RIGHT:
        return Qt::AlignRight | Qt::AlignVCenter;
    case LVCFMT_CENTER:
        return Qt::AlignCenter;
    default:
        return Qt::AlignLeft | Qt::AlignVCenter;
    }
}

} // namespace

ListCtrl::ListCtrl(QWidget* parent) : QTreeWidget(parent)
{
    setRootIsDecorated(false);
    setItemsExpandable(false);
    setUniformRowHeights(true);
    // A tree widget starts with one column; with none, the first InsertColumn makes column 0.
    setColumnCount(0);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    header()->setSectionsClickable(true);
    header()->setStretchLastSection(false);
    connect(header(), &QHeaderView::sectionClicked, this, [this](int column) {
        // The handler is tested at each click, so it can be set or replaced after construction.
        if (m_onColumnClick) {
            m_onColumnClick(column);
        }
    });
}

int ListCtrl::InsertColumn(int column, const std::string& heading, int format, int widthPx)
{
    const int columns = columnCount();
    // A position out of range moves to the nearest end: 10 in a list with two columns becomes 2,
    // which is also returned.
    column = std::clamp(column, 0, columns);
    QStringList labels;
    QList<Qt::Alignment> alignments;
    // Header labels are set as a whole, by position, so the present ones are read, the new one is
    // slipped in and all are written back: Date at 1 in Name, Size gives Name, Date, Size. The
    // alignments move with them.
    for (int i = 0; i < columns; ++i) {
        labels << headerItem()->text(i);
        alignments << Qt::Alignment(headerItem()->textAlignment(i));
    }
    labels.insert(column, QString::fromStdString(heading));
    alignments.insert(column, AlignmentOf(format));
    setColumnCount(columns + 1);
    setHeaderLabels(labels);
    // The loop includes columns itself, because the header now has one more column than was
    // counted.
    for (int i = 0; i <= columns; ++i) {
        headerItem()->setTextAlignment(i, alignments[i]);
    }
    setColumnWidth(column, widthPx);
    return column;
}

int ListCtrl::InsertItem(int index, const std::string& text, int image)
{
    if (index < 0 || index > topLevelItemCount()) {
        index = topLevelItemCount();
    }
    auto* row = new QTreeWidgetItem();
    row->setText(0, QString::fromStdString(text));
    row->setData(0, kDataRole, QVariant::fromValue<qulonglong>(0));
    // Qt shows a check box only on an item that has a check state, so each new row needs one from
    // the start.
    if (m_checkBoxes) {
        row->setCheckState(0, Qt::Unchecked);
    }
    insertTopLevelItem(index, row);
    // This finds the row by index, so it must follow the insertion.
    SetItemImage(index, image);
    return index;
}

bool ListCtrl::SetItemText(int index, int subItem, const std::string& text)
{
    QTreeWidgetItem* row = Row(index);
    if (!row || subItem < 0 || subItem >= columnCount()) {
        return false;
    }
    row->setText(subItem, QString::fromStdString(text));
    // The alignment is taken from the header at this moment, so a cell gets its column's alignment
    // only once its text is set here.
    row->setTextAlignment(subItem, Qt::Alignment(headerItem()->textAlignment(subItem)));
    return true;
}

std::string ListCtrl::GetItemText(int index, int subItem) const
{
    const QTreeWidgetItem* row = Row(index);
    return row ? row->text(subItem).toStdString() : std::string{};
}

bool ListCtrl::DeleteItem(int index)
{
    // Taking the row out ends the tree's ownership, so it is deleted here. A bad index gives null,
    // which delete ignores and the result reports as false.
    QTreeWidgetItem* row = takeTopLevelItem(index);
    delete row;
    return row != nullptr;
}

bool ListCtrl::SetItemData(int index, uint64_t data)
{
    QTreeWidgetItem* row = Row(index);
    if (!row) {
        return false;
    }
    row->setData(0, kDataRole, QVariant::fromValue<qulonglong>(data));
    return true;
}

uint64_t ListCtrl::GetItemData(int index) const
{
    const QTreeWidgetItem* row = Row(index);
    return row ? row->data(0, kDataRole).toULongLong() : 0;
}

int ListCtrl::FindItemByData(uint64_t data) const
{
    // The search is linear and the first match wins. New rows hold 0, so looking for 0 also finds
    // rows whose number was never set.
    for (int i = 0; i < topLevelItemCount(); ++i) {
        if (GetItemData(i) == data) {
            return i;
        }
    }
    return -1;
}

void ListCtrl::SetImageList(std::vector<QIcon> images)
{
    m_images = std::move(images);
}

bool ListCtrl::SetItemImage(int index, int image)
{
    QTreeWidgetItem* row = Row(index);
    if (!row) {
        return false;
    }
    const bool known = image >= 0 && image < static_cast<int>(m_images.size());
    // An index outside the picture list, such as -1, clears the icon and still counts as success.
    row->setIcon(0, known ? m_images[static_cast<size_t>(image)] : QIcon());
    return true;
}

bool ListCtrl::SetCheck(int index, bool checked)
{
    QTreeWidgetItem* row = Row(index);
    if (!row) {
        return false;
    }
    // This also gives a check box to a row that had none.
    row->setCheckState(0, checked ? Qt::Checked : Qt::Unchecked);
    return true;
}

bool ListCtrl::GetCheck(int index) const
{
    const QTreeWidgetItem* row = Row(index);
    return row && row->checkState(0) == Qt::Checked;
}

int ListCtrl::GetSelectedItem() const
{
    const auto rows = GetSelectedItems();
    // With several rows selected this is the topmost, not the one selected last.
    return rows.empty() ? -1 : rows.front();
}

bool ListCtrl::SetItemSelected(int index, bool selected)
{
    QTreeWidgetItem* row = Row(index);
    if (!row) {
        return false;
    }
    row->setSelected(selected);
    if (selected) {
        // Making the row current as well lets keyboard movement start from it; deselecting leaves
        // the current row as it is.
        setCurrentItem(row);
    }
    return true;
}

std::vector<int> ListCtrl::GetSelectedItems() const
{
    std::vector<int> rows;
    for (int i = 0; i < topLevelItemCount(); ++i) {
        if (Row(i)->isSelected()) {
            rows.push_back(i);
        }
    }
    return rows;
}

void ListCtrl::SortItems(const CompareFunc& compare)
{
    std::vector<QTreeWidgetItem*> rows;
    // The rows are moved out and sorted as pointers, so texts, icons and numbers travel with them.
    // The list is empty while compare runs, so compare must work from the two numbers alone and
    // cannot look rows up by index.
    while (topLevelItemCount() > 0) {
        rows.push_back(takeTopLevelItem(0));
    }
    // Negative means that the first number goes before the second: numbers 3, 1, 2 compared by
    // difference end as 1, 2, 3. Rows that compare equal keep their order, so sorting by a second
    // key and then by the main one gives a combined order.
    std::stable_sort(rows.begin(), rows.end(), [&compare](QTreeWidgetItem* a, QTreeWidgetItem* b) {
        return compare(a->data(0, kDataRole).toULongLong(), b->data(0, kDataRole).toULongLong()) < 0;
    });
    for (QTreeWidgetItem* row : rows) {
        addTopLevelItem(row);
    }
}

void ListCtrl::SetOwnerDraw(DrawFunc draw)
{
    m_draw = std::move(draw);
    if (m_draw) {
        // A view does not own its delegate, so the list is made its parent and deletes it. The
        // delegate keeps its own copy of the function.
        setItemDelegate(new OwnerDrawDelegate(m_draw, this));
    }
}

} // namespace ui
