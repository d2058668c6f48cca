#pragma once

#include <QListWidget>

#include <cstdint>
#include <string>

namespace ui {

inline constexpr int LB_ERR = -1;

// A list box whose entries carry a number of the owner's (item data), reached
// by index as the product's list boxes are. Icon form shows the entries as
// pictures with their captions under them (the thumbnail lists).
class ListBox : public QListWidget {
public:
    explicit ListBox(QWidget* parent = nullptr);

    int AddString(const std::string& text, uint64_t data = 0);
    int InsertString(int index, const std::string& text, uint64_t data = 0);
    bool DeleteString(int index);
    void ResetContent() { clear(); }
    int GetCount() const { return count(); }
    std::string GetText(int index) const;
    int FindStringExact(const std::string& text) const;

    bool SetItemData(int index, uint64_t data);
    uint64_t GetItemData(int index) const;

    // Single selection: the selected index or LB_ERR.
    int GetCurSel() const;
    bool SetCurSel(int index);

    void SetIconForm(bool icons, QSize iconSize = {96, 72});
    bool SetItemIcon(int index, const QIcon& icon);
};

} // namespace ui
