#include "ui/PopupMenu.h"

#include <QAction>
#include <QMenu>

#include <algorithm>

namespace ui {

namespace {
PopupMenuResponder& Responder() {
    static PopupMenuResponder responder;
    return responder;
}
} // namespace

void SetPopupMenuResponder(PopupMenuResponder responder) {
    Responder() = std::move(responder);
}

PopupMenu& PopupMenu::Add(int id, const std::string& text) {
    m_items.push_back(Item{id, text});
    return *this;
}

PopupMenu& PopupMenu::AddSeparator() {
    m_items.push_back(Item{});
    return *this;
}

PopupMenu::Item* PopupMenu::Find(int id) {
    const auto it =
        std::find_if(m_items.begin(), m_items.end(), [id](const Item& item) { return item.id == id; });
    return it == m_items.end() || id == 0 ? nullptr : &*it;
}

bool PopupMenu::Remove(int id) {
    Item* item = Find(id);
    if (!item) {
        return false;
    }
    m_items.erase(m_items.begin() + (item - m_items.data()));
    return true;
}

bool PopupMenu::Check(int id, bool checked) {
    Item* item = Find(id);
    if (item) {
        item->checked = checked;
    }
    return item != nullptr;
}

bool PopupMenu::Enable(int id, bool enabled) {
    Item* item = Find(id);
    if (item) {
        item->grayed = !enabled;
    }
    return item != nullptr;
}

bool PopupMenu::Has(int id) const {
    return id != 0 &&
           std::any_of(m_items.begin(), m_items.end(), [id](const Item& item) { return item.id == id; });
}

int PopupMenu::Track(QWidget* owner, QPoint screenPoint) const {
    if (Responder()) {
        return Responder()(*this, screenPoint);
    }
    QMenu menu(owner);
    for (const Item& item : m_items) {
        if (item.IsSeparator()) {
            menu.addSeparator();
            continue;
        }
        QAction* action = menu.addAction(QString::fromStdString(item.text));
        action->setData(item.id);
        action->setCheckable(item.checked);
        action->setChecked(item.checked);
        action->setEnabled(!item.grayed);
    }
    const QAction* chosen = menu.exec(screenPoint);
    return chosen ? chosen->data().toInt() : 0;
}

} // namespace ui
