#pragma once

#include <QTreeWidget>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace ui {

// Column alignments as the product gives them.
inline constexpr int LVCFMT_LEFT = 0;
inline constexpr int LVCFMT_RIGHT = 1;
inline constexpr int LVCFMT_CENTER = 2;

// A list view in report form: rows by index, each with texts per column, a
// picture from the control's picture list, a number of the owner's (item
// data) and, when asked for, a check box. Rows sort by the owner's compare
// function; a click on a column header is reported to the owner, who sorts.
// An owner-draw list hands every cell to the owner's drawing function.
class ListCtrl : public QTreeWidget {
public:
    using CompareFunc = std::function<int(uint64_t data1, uint64_t data2)>;
    struct DrawCell {
        int item;
        int subItem;
        bool selected;
    };
    using DrawFunc = std::function<void(QPainter&, const QRect&, const DrawCell&)>;

    explicit ListCtrl(QWidget* parent = nullptr);

    int InsertColumn(int column, const std::string& heading, int format = LVCFMT_LEFT, int widthPx = 80);
    int GetColumnCount() const { return columnCount(); }

    int InsertItem(int index, const std::string& text, int image = -1);
    bool SetItemText(int index, int subItem, const std::string& text);
    std::string GetItemText(int index, int subItem) const;
    bool DeleteItem(int index);
    void DeleteAllItems() { clear(); }
    int GetItemCount() const { return topLevelItemCount(); }

    bool SetItemData(int index, uint64_t data);
    uint64_t GetItemData(int index) const;
    // The row whose item data is data, or -1.
    int FindItemByData(uint64_t data) const;

    void SetImageList(std::vector<QIcon> images);
    bool SetItemImage(int index, int image);

    // Check boxes in the first column.
    void SetCheckBoxes(bool on) { m_checkBoxes = on; }
    bool SetCheck(int index, bool checked);
    bool GetCheck(int index) const;

    int GetSelectedItem() const; // the first selected row, or -1
    bool SetItemSelected(int index, bool selected);
    std::vector<int> GetSelectedItems() const;

    // Sorts rows by their item data with compare (<0, 0, >0 as strcmp).
    void SortItems(const CompareFunc& compare);
    // Called with the column whose header was clicked.
    void OnColumnClick(std::function<void(int column)> handler) { m_onColumnClick = std::move(handler); }

    void SetOwnerDraw(DrawFunc draw);
    bool IsOwnerDraw() const { return static_cast<bool>(m_draw); }

private:
    QTreeWidgetItem* Row(int index) const { return topLevelItem(index); }

    std::vector<QIcon> m_images;
    bool m_checkBoxes = false;
    std::function<void(int)> m_onColumnClick;
    DrawFunc m_draw;
};

} // namespace ui
