#pragma once

#include <QIcon>
#include <QPoint>

#include <functional>
#include <memory>
#include <string>
#include <vector>

class QMenu;
class QWidget;

namespace ui {

// A popup menu built in code and opened at a screen point. Items carry the
// product's command ids; checked, radio-marked and greyed states and a
// picture are per item; an item may open a sub-menu. Track returns the
// chosen command id, 0 when the menu was dismissed.
class PopupMenu {
public:
    struct Item {
        int id = 0; // 0 for a separator or a sub-menu
        std::string text;
        bool checked = false;
        bool radio = false; // a checked item shows a dot, not a tick
        bool grayed = false;
        QIcon picture;
        std::shared_ptr<PopupMenu> subMenu;
        bool IsSeparator() const { return id == 0 && !subMenu; }
    };

    PopupMenu& Add(int id, const std::string& text);
    PopupMenu& AddSeparator();
    // Adds a sub-menu under text and returns it to be filled.
    PopupMenu& AddSubMenu(const std::string& text);
    // False when no item has this id (sub-menus are searched too).
    bool Remove(int id);
    bool Check(int id, bool checked);
    // Marks id with a dot and clears every other item of [firstId, lastId]
    // in the same menu.
    bool CheckRadio(int firstId, int lastId, int id);
    bool Enable(int id, bool enabled);
    bool SetPicture(int id, const QIcon& picture);
    bool Has(int id) const;
    const std::vector<Item>& Items() const { return m_items; }
    std::vector<Item>& MutableItems() { return m_items; }
    const Item* FindItem(int id) const;
    // The sub-menu at this position, or null.
    PopupMenu* SubMenu(size_t position) const;

    int Track(QWidget* owner, QPoint screenPoint) const;
    // Fills a Qt menu with the items (the frame's menus use it too); actions
    // carry their command ids.
    void Fill(QMenu& menu) const;

private:
    Item* Find(int id);
    std::vector<Item> m_items;
};

// Tests see menus without opening them: while a responder is set, Track hands
// it the menu and returns its answer.
using PopupMenuResponder = std::function<int(const PopupMenu& menu, QPoint screenPoint)>;
void SetPopupMenuResponder(PopupMenuResponder responder);

} // namespace ui
