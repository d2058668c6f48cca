/*
 * Keeps a menu as a tree of plain items and builds a real QMenu from it only when one is needed.
 * The editing methods change the tree, by id or by position in it, and Fill copies the tree into
 * Qt actions, so a later change shows only after another Fill. Track fills a temporary menu and
 * returns the id stored in the chosen action, unless a responder answers instead.
 */
#include "ui/PopupMenu.h"

#include "ui/ControlMap.h"
#include "ui/UiThread.h"

#include <QAction>
#include <QActionGroup>
#include <QMenu>

#include <algorithm>

namespace ui {

namespace {
PopupMenuResponder& Responder()
{
    static PopupMenuResponder responder;
    return responder;
}
} // namespace

void SetPopupMenuResponder(PopupMenuResponder responder)
{
    Responder() = std::move(responder);
}

PopupMenu& PopupMenu::Add(int id, const std::string& text)
{
    Item item;
    item.id = id;
    item.text = text;
    m_items.push_back(std::move(item));
    return *this;
}

PopupMenu& PopupMenu::AddSeparator()
{
    // A default item has id 0 and no sub-menu, which is exactly what IsSeparator tests.
    m_items.push_back(Item{});
    return *this;
}

PopupMenu& PopupMenu::AddSubMenu(const std::string& text)
{
    Item item;
    item.text = text;
    item.subMenu = std::make_shared<PopupMenu>();
    m_items.push_back(std::move(item));
    // The sub-menu lives on the heap, so this reference survives growth of m_items, while pointers
    // to the items themselves do not.
    return *m_items.back().subMenu;
}

PopupMenu::Item* PopupMenu::Find(int id)
{
    // Separators and sub-menu entries share id 0, so it identifies no single item.
    if (id == 0) {
        return nullptr;
    }
    // Goes depth first in menu order, so with duplicate ids the first one met wins.
    for (Item& item : m_items) {
        if (item.id == id) {
            return &item;
        }
        if (item.subMenu) {
            if (Item* inner = item.subMenu->Find(id)) {
                return inner;
            }
        }
    }
    return nullptr;
}

const PopupMenu::Item* PopupMenu::FindItem(int id) const
{
    // The cast only reuses the search, which changes nothing; the result is const again.
    return const_cast<PopupMenu*>(this)->Find(id);
}

PopupMenu* PopupMenu::SubMenu(size_t position) const
{
    return position < m_items.size() ? m_items[position].subMenu.get() : nullptr;
}

bool PopupMenu::Remove(int id)
{
    // This whole level is searched before any sub-menu, and one call removes one item at most.
    const auto it = std::find_if(m_items.begin(), m_items.end(),
                                 [id](const Item& item) { return id != 0 && item.id == id; });
    if (it != m_items.end()) {
        m_items.erase(it);
        return true;
    }
    for (Item& item : m_items) {
        if (item.subMenu && item.subMenu->Remove(id)) {
            return true;
        }
    }
    return false;
}

bool PopupMenu::Check(int id, bool checked)
{
    Item* item = Find(id);
    if (item) {
        item->checked = checked;
    }
    return item != nullptr;
}

bool PopupMenu::CheckRadio(int firstId, int lastId, int id)
{
    bool found = false;
    for (Item& item : m_items) {
        // With CheckRadio(10, 12, 11), items 10, 11 and 12 become radio items and only 11 is
        // checked. If id is not among them, they all end up unchecked and the result is false.
        if (item.id >= firstId && item.id <= lastId && item.id != 0) {
            item.radio = true;
            item.checked = item.id == id;
            found = found || item.id == id;
        }
    }
    return found;
}

bool PopupMenu::Enable(int id, bool enabled)
{
    Item* item = Find(id);
    if (item) {
        item->grayed = !enabled;
    }
    return item != nullptr;
}

bool PopupMenu::SetPicture(int id, const QIcon& picture)
{
    Item* item = Find(id);
    if (item) {
        item->picture = picture;
    }
    return item != nullptr;
}

bool PopupMenu::Has(int id) const
{
    return FindItem(id) != nullptr;
}

void PopupMenu::Fill(QMenu& menu) const
{
    // Neighbouring radio items share one group; a separator, a sub-menu or a plain item ends the
    // run, and the next radio item starts a new group.
    QActionGroup* radios = nullptr;
    for (const Item& item : m_items) {
        if (item.IsSeparator()) {
            menu.addSeparator();
            radios = nullptr;
            continue;
        }
        if (item.subMenu) {
            QMenu* sub = menu.addMenu(item.picture, QString::fromStdString(item.text));
            sub->setEnabled(!item.grayed);
            item.subMenu->Fill(*sub);
            radios = nullptr;
            continue;
        }
        QAction* action = menu.addAction(item.picture, QString::fromStdString(item.text));
        action->setData(item.id);
        SetControlId(action, item.id);
        // Comes before setChecked, because Qt ignores a check on an action that is not checkable.
        action->setCheckable(item.checked || item.radio);
        action->setChecked(item.checked);
        action->setEnabled(!item.grayed);
        if (item.radio) {
            // An exclusive group is what draws the dot.
            if (!radios) {
                radios = new QActionGroup(&menu);
                // The optional form lets a group have no checked item, as CheckRadio can leave it.
                radios->setExclusionPolicy(QActionGroup::ExclusionPolicy::ExclusiveOptional);
            }
            radios->addAction(action);
            action->setProperty("kxRadio", true);
        } else {
            radios = nullptr;
        }
    }
}

int PopupMenu::Track(QWidget* owner, QPoint screenPoint) const
{
    AssertUiThread();
    if (Responder()) {
        return Responder()(*this, screenPoint);
    }
    QMenu menu(owner);
    Fill(menu);
    const QAction* chosen = menu.exec(screenPoint);
    // The action belongs to the local menu, so its id is read out before the menu is destroyed.
    return chosen ? chosen->data().toInt() : 0;
}

} // namespace ui
