#pragma once

#include <QTreeWidget>

#include <cstdint>
#include <string>
#include <vector>

namespace ui {

// Handle of a tree item; valid until the item is deleted (user-interface
// thread only, as the tree itself).
using HTREEITEM = QTreeWidgetItem*;
inline HTREEITEM const TVI_ROOT = nullptr;

// A tree with pictures from the control's picture list (one for the item,
// one when it is selected), a number of the owner's per item and, when asked
// for, check boxes.
class TreeCtrl : public QTreeWidget {
public:
    explicit TreeCtrl(QWidget* parent = nullptr);

    void SetImageList(std::vector<QIcon> images);
    void SetCheckBoxes(bool on) { m_checkBoxes = on; }

    HTREEITEM InsertItem(const std::string& text, int image = -1, int selectedImage = -1,
                         HTREEITEM parent = TVI_ROOT);
    bool DeleteItem(HTREEITEM item);
    void DeleteAllItems() { clear(); }

    std::string GetItemText(HTREEITEM item) const;
    bool SetItemText(HTREEITEM item, const std::string& text);
    bool SetItemData(HTREEITEM item, uint64_t data);
    uint64_t GetItemData(HTREEITEM item) const;
    bool SetItemImage(HTREEITEM item, int image, int selectedImage);

    bool SetCheck(HTREEITEM item, bool checked);
    bool GetCheck(HTREEITEM item) const;

    HTREEITEM GetRootItem() const { return topLevelItem(0); }
    HTREEITEM GetChildItem(HTREEITEM item) const;
    HTREEITEM GetNextSiblingItem(HTREEITEM item) const;
    HTREEITEM GetParentItem(HTREEITEM item) const { return item ? item->parent() : nullptr; }
    HTREEITEM GetSelectedItem() const { return currentItem(); }
    bool SelectItem(HTREEITEM item);
    bool Expand(HTREEITEM item, bool expand);
    // The first item, depth first, whose data is data; null when none.
    HTREEITEM FindItemByData(uint64_t data) const;

private:
    void ShowImage(HTREEITEM item);

    std::vector<QIcon> m_images;
    bool m_checkBoxes = false;
};

} // namespace ui
