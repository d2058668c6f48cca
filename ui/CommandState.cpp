#include "ui/CommandState.h"

#include "ui/ControlMap.h"
#include "ui/PopupMenu.h"
#include "ui/UiThread.h"

#include <QAbstractButton>
#include <QAbstractEventDispatcher>
#include <QAction>
#include <QCoreApplication>
#include <QWidget>

#include <map>

namespace ui {

namespace {

template <class Control> void Apply(Control* control, const CmdUI& cmd)
{
    if (cmd.enabled) {
        control->setEnabled(*cmd.enabled);
    }
    if (cmd.check) {
        if (!control->isCheckable()) {
            control->setCheckable(true);
        }
        control->setChecked(*cmd.check != 0);
    }
    if (cmd.text) {
        control->setText(QString::fromStdString(*cmd.text));
    }
}

// Asks for one command; false when no handler answered.
bool Ask(const CommandUpdater& updater, int id, CmdUI& cmd)
{
    cmd.id = id;
    return updater && updater(cmd);
}

void UpdateMenuItems(PopupMenu& menu, const CommandUpdater& updater, bool disableIfNoHandler)
{
    for (PopupMenu::Item& item : menu.MutableItems()) {
        if (item.subMenu) {
            UpdateMenuItems(*item.subMenu, updater, disableIfNoHandler);
            continue;
        }
        if (item.IsSeparator()) {
            continue;
        }
        CmdUI cmd;
        if (!Ask(updater, item.id, cmd)) {
            if (disableIfNoHandler) {
                item.grayed = true;
            }
            continue;
        }
        if (cmd.enabled) {
            item.grayed = !*cmd.enabled;
        }
        if (cmd.check) {
            item.checked = *cmd.check != 0;
            item.radio = cmd.radio;
        }
        if (cmd.text) {
            item.text = *cmd.text;
        }
    }
}

struct IdleState {
    std::map<int, std::function<void()>> handlers;
    int nextCookie = 1;
    bool connected = false;
    bool running = false;
};

IdleState& Idle()
{
    static IdleState state;
    return state;
}

} // namespace

void UpdateCommandUI(QWidget* root, const CommandUpdater& updater, bool disableIfNoHandler)
{
    if (!root) {
        return;
    }
    AssertUiThread();
    QList<QWidget*> widgets = root->findChildren<QWidget*>();
    widgets.prepend(root);
    for (QWidget* widget : widgets) {
        const int id = ControlIdOf(widget);
        if (id == 0) {
            continue;
        }
        CmdUI cmd;
        const bool answered = Ask(updater, id, cmd);
        if (auto* button = qobject_cast<QAbstractButton*>(widget)) {
            if (answered) {
                Apply(button, cmd);
            } else if (disableIfNoHandler) {
                button->setEnabled(false);
            }
        } else if (answered && cmd.enabled) {
            widget->setEnabled(*cmd.enabled);
        }
    }
    QList<QAction*> actions = root->findChildren<QAction*>();
    actions += root->actions();
    for (QAction* action : actions) {
        const int id = ControlIdOf(action);
        if (id == 0) {
            continue;
        }
        CmdUI cmd;
        if (Ask(updater, id, cmd)) {
            Apply(action, cmd);
        } else if (disableIfNoHandler) {
            action->setEnabled(false);
        }
    }
}

void UpdateCommandUI(PopupMenu& menu, const CommandUpdater& updater, bool disableIfNoHandler)
{
    UpdateMenuItems(menu, updater, disableIfNoHandler);
}

int IdleHook::Add(std::function<void()> handler)
{
    AssertUiThread();
    IdleState& state = Idle();
    if (!state.connected && QCoreApplication::instance()) {
        if (QAbstractEventDispatcher* dispatcher = QAbstractEventDispatcher::instance()) {
            QObject::connect(dispatcher, &QAbstractEventDispatcher::aboutToBlock, dispatcher, [] { RunNow(); });
            state.connected = true;
        }
    }
    const int cookie = state.nextCookie++;
    state.handlers[cookie] = std::move(handler);
    return cookie;
}

void IdleHook::Remove(int cookie)
{
    Idle().handlers.erase(cookie);
}

void IdleHook::RunNow()
{
    IdleState& state = Idle();
    if (state.running) {
        return; // a handler that pumps events must not start another pass
    }
    state.running = true;
    // A copy: a handler may add or remove handlers.
    const auto handlers = state.handlers;
    for (const auto& [cookie, handler] : handlers) {
        if (state.handlers.count(cookie)) {
            handler();
        }
    }
    state.running = false;
}

} // namespace ui
