#pragma once

#include <QPoint>

#include <functional>
#include <string>
#include <vector>

class QWidget;

namespace ui {

// A popup menu built in code and opened at a screen point. Items carry the
// product's command ids; checked and greyed states are per item. Track returns
// the chosen command id, 0 when the menu was dismissed.
class PopupMenu {
public:
    struct Item {
        int id = 0; // 0 for a separator
        std::string text;
        bool checked = false;
        bool grayed = false;
        bool IsSeparator() const { return id == 0; }
    };

    PopupMenu& Add(int id, const std::string& text);
    PopupMenu& AddSeparator();
    // False when no item has this id.
    bool Remove(int id);
    bool Check(int id, bool checked);
    bool Enable(int id, bool enabled);
    bool Has(int id) const;
    const std::vector<Item>& Items() const { return m_items; }

    int Track(QWidget* owner, QPoint screenPoint) const;

private:
    Item* Find(int id);
    std::vector<Item> m_items;
};

// Tests see menus without opening them: while a responder is set, Track hands
// it the menu and returns its answer.
using PopupMenuResponder = std::function<int(const PopupMenu& menu, QPoint screenPoint)>;
void SetPopupMenuResponder(PopupMenuResponder responder);

} // namespace ui
