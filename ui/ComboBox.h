#pragma once

#include "ui/ControlBase.h"

#include <QComboBox>

#include <cstdint>
#include <string>

namespace ui {

inline constexpr int CB_ERR = -1;

// A drop-down list, or a drop-down with an edit field (editable). Entries are
// reached by index and carry a number of the owner's (item data). A choice
// by the user reaches the owner's OnNotify as CBN_SELCHANGE; typing in the
// edit field as CBN_EDITCHANGE. Calls from code raise no notice.
class ComboBox : public ControlBase<QComboBox> {
public:
    explicit ComboBox(bool editable = false, QWidget* parent = nullptr);

    // The new entry's index.
    int AddString(const std::string& text, uint64_t data = 0);
    // index -1 appends; CB_ERR when index is past the end.
    int InsertString(int index, const std::string& text, uint64_t data = 0);
    // The count left, or CB_ERR for no such entry.
    int DeleteString(int index);
    void ResetContent();
    int GetCount() const { return count(); }
    // "" for no such entry.
    std::string GetLBText(int index) const;

    bool SetItemData(int index, uint64_t data);
    // 0 for no such entry.
    uint64_t GetItemData(int index) const;
    // The first entry at or after start whose item data is data, or CB_ERR.
    int FindItemData(uint64_t data, int start = 0) const;
    // The first entry at or after start whose text begins with (FindString)
    // or is (FindStringExact) text, case ignored, or CB_ERR.
    int FindString(int start, const std::string& text) const;
    int FindStringExact(int start, const std::string& text) const;

    // The selected index or CB_ERR.
    int GetCurSel() const;
    // index -1 clears the selection; returns CB_ERR for no such entry.
    int SetCurSel(int index);
    // Selects the first entry starting with text; its index or CB_ERR.
    int SelectString(int start, const std::string& text);
    // Selects the entry carrying data; its index or CB_ERR.
    int SelectItemData(uint64_t data);

    // The text shown: the edit field's, or the selected entry's.
    std::string GetWindowText() const;
    // Editable: sets the edit field; a list: selects the entry with this text.
    void SetWindowText(const std::string& text);
    void LimitText(int maxChars);

private:
    int Find(int start, const std::string& text, bool exact) const;
};

} // namespace ui
