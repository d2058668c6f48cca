#pragma once

#include "ui/Bitmap.h"

#include <QWidget>

#include <functional>
#include <map>
#include <string>

class QToolButton;

namespace ui {

// A tool bar whose buttons are reached by the product's command ids. Captions
// sit under 32 x 32 pictures; a button may carry a drop-down arrow, which
// reports the button's bottom-left corner in screen coordinates so the owner
// can open a popup menu there. Buttons that do not fit the width wrap onto a
// further row (the bar's height follows its width), so none is ever hidden.
class ToolBar : public QWidget {
public:
    using CommandHandler = std::function<void(int commandId)>;
    using DropDownHandler = std::function<void(int commandId, QPoint screenBottomLeft)>;

    explicit ToolBar(QWidget* parent = nullptr);

    QToolButton* AddButton(int commandId, const QIcon& icon, const std::string& caption);
    QToolButton* AddButton(int commandId, const Bitmap& picture, const std::string& caption);
    // Sets the caption; the tip stays unless it was the caption too.
    void SetButtonText(int commandId, const std::string& caption);
    // The tip shown while the pointer rests on the button ("" removes it).
    bool SetButtonTip(int commandId, const std::string& tip);
    std::string GetButtonTip(int commandId) const;
    // Each button's tip becomes the tip half of its command's "prompt\ntip"
    // text in the string table, where the table has one.
    void SetTipsFromStrings();
    // Gives the button a drop-down arrow (or takes it away).
    void SetDropDown(int commandId, bool dropDown);
    bool HasDropDown(int commandId) const;
    // Removes the button of this command; false when there is none.
    bool RemoveButton(int commandId);
    // Position of the command's button from the left, or -1.
    int CommandToIndex(int commandId) const;
    int ButtonCount() const { return static_cast<int>(m_order.size()); }
    QToolButton* Button(int commandId) const;
    // Sets every button's height (the width follows the caption).
    void SetButtonHeight(int heightPx);
    QSize iconSize() const { return m_iconSize; }

    void OnCommand(CommandHandler handler) { m_onCommand = std::move(handler); }
    void OnDropDown(DropDownHandler handler) { m_onDropDown = std::move(handler); }
    // Raises the drop-down notification as a click on the arrow would.
    void ClickDropDown(int commandId);

private:
    struct Entry {
        QWidget* holder = nullptr;
        QToolButton* button = nullptr;
        QToolButton* arrow = nullptr;
    };
    const Entry* Find(int commandId) const;

    std::map<int, Entry> m_buttons;
    std::vector<int> m_order;
    int m_buttonHeightPx = 0;
    QSize m_iconSize{32, 32};
    CommandHandler m_onCommand;
    DropDownHandler m_onDropDown;
};

} // namespace ui
