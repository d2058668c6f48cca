/*
 * Keeps each item's own values in the item itself, under private data roles: the owner's number
 * and two picture indexes. The icon on screen is derived from these by ShowImage, which runs when
 * the indexes are set and when the current item changes. It copies the icon out of the picture
 * list at that moment, so the list should be set before items are inserted.
 */
#include "ui/TreeCtrl.h"

#include <QTreeWidgetItemIterator>

namespace ui {

namespace {
constexpr int kDataRole = Qt::UserRole + 1;
constexpr int kImageRole = Qt::UserRole + 2;
constexpr int kSelectedImageRole = Qt::UserRole + 3;
} // namespace

TreeCtrl::TreeCtrl(QWidget* parent) : QTreeWidget(parent)
{
    setHeaderHidden(true);
    setColumnCount(1);
    // By the time of this signal currentItem() is already the new item, so the old one gets its
    // normal picture back and the new one its selected picture.
    connect(this, &QTreeWidget::currentItemChanged, this, [this](QTreeWidgetItem* now, QTreeWidgetItem* before) {
        if (before) {
            ShowImage(before);
        }
        if (now) {
            ShowImage(now);
        }
    });
}

void TreeCtrl::SetImageList(std::vector<QIcon> images)
{
    m_images = std::move(images);
}

HTREEITEM TreeCtrl::InsertItem(const std::string& text, int image, int selectedImage, HTREEITEM parent)
{
    auto* item = new QTreeWidgetItem();
    item->setText(0, QString::fromStdString(text));
    item->setData(0, kDataRole, QVariant::fromValue<qulonglong>(0));
    // Qt draws a check box only for an item that has a check state, so the setting counts for
    // items inserted after it.
    if (m_checkBoxes) {
        item->setCheckState(0, Qt::Unchecked);
    }
    if (parent) {
        parent->addChild(item);
    } else {
        addTopLevelItem(item);
    }
    // A negative selected index falls back to the normal one: (3, -1) stores 3 and 3, (3, 5)
    // stores 3 and 5.
    SetItemImage(item, image, selectedImage < 0 ? image : selectedImage);
    return item;
}

bool TreeCtrl::DeleteItem(HTREEITEM item)
{
    if (!item) {
        return false;
    }
    // Qt's item destructor takes the item out of the tree and deletes its children, so handles to
    // the whole branch become invalid.
    delete item;
    return true;
}

std::string TreeCtrl::GetItemText(HTREEITEM item) const
{
    return item ? item->text(0).toStdString() : std::string{};
}

bool TreeCtrl::SetItemText(HTREEITEM item, const std::string& text)
{
    if (!item) {
        return false;
    }
    item->setText(0, QString::fromStdString(text));
    return true;
}

bool TreeCtrl::SetItemData(HTREEITEM item, uint64_t data)
{
    if (!item) {
        return false;
    }
    item->setData(0, kDataRole, QVariant::fromValue<qulonglong>(data));
    return true;
}

uint64_t TreeCtrl::GetItemData(HTREEITEM item) const
{
    return item ? item->data(0, kDataRole).toULongLong() : 0;
}

bool TreeCtrl::SetItemImage(HTREEITEM item, int image, int selectedImage)
{
    if (!item) {
        return false;
    }
    item->setData(0, kImageRole, image);
    item->setData(0, kSelectedImageRole, selectedImage);
    ShowImage(item);
    return true;
}

void TreeCtrl::ShowImage(HTREEITEM item)
{
    const int index = item->data(0, item == currentItem() ? kSelectedImageRole : kImageRole).toInt();
    // With four pictures, indexes 0 to 3 are known; -1 or 4 gives an empty icon.
    const bool known = index >= 0 && index < static_cast<int>(m_images.size());
    item->setIcon(0, known ? m_images[static_cast<size_t>(index)] : QIcon());
}

bool TreeCtrl::SetCheck(HTREEITEM item, bool checked)
{
    if (!item) {
        return false;
    }
    item->setCheckState(0, checked ? Qt::Checked : Qt::Unchecked);
    return true;
}

bool TreeCtrl::GetCheck(HTREEITEM item) const
{
    return item && item->checkState(0) == Qt::Checked;
}

HTREEITEM TreeCtrl::GetChildItem(HTREEITEM item) const
{
    if (!item) {
        return GetRootItem();
    }
    return item->childCount() > 0 ? item->child(0) : nullptr;
}

HTREEITEM TreeCtrl::GetNextSiblingItem(HTREEITEM item) const
{
    if (!item) {
        return nullptr;
    }
    // A top-level item has no parent item, so its position has to come from the tree. For the last
    // of three, next is 3, which is not below the count, and the result is null.
    QTreeWidgetItem* parent = item->parent();
    if (parent) {
        const int next = parent->indexOfChild(item) + 1;
        return next < parent->childCount() ? parent->child(next) : nullptr;
    }
    const int next = indexOfTopLevelItem(item) + 1;
    return next < topLevelItemCount() ? topLevelItem(next) : nullptr;
}

bool TreeCtrl::SelectItem(HTREEITEM item)
{
    // A null item is passed on too: it leaves the tree without a current item, and the result is
    // false.
    setCurrentItem(item);
    return item != nullptr;
}

bool TreeCtrl::Expand(HTREEITEM item, bool expand)
{
    if (!item) {
        return false;
    }
    item->setExpanded(expand);
    return true;
}

HTREEITEM TreeCtrl::FindItemByData(uint64_t data) const
{
    // The cast is there because the iterator takes a non-const tree; the search changes nothing.
    // Looking for 0 also matches items whose number was not set.
    for (QTreeWidgetItemIterator it(const_cast<TreeCtrl*>(this)); *it; ++it) {
        if ((*it)->data(0, kDataRole).toULongLong() == data) {
            return *it;
        }
    }
    return nullptr;
}

} // namespace ui
