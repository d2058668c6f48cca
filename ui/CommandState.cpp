/*
 * Brings buttons, actions and menu items into line with what a command updater answers, and runs
 * registered handlers when the event loop goes idle. UpdateCommandUI walks a widget tree or a
 * popup menu, asks with a fresh CmdUI for each id and applies just the fields the answer filled
 * in. On the idle side, user input or RequestPass marks a pass as owed, and the dispatcher's
 * aboutToBlock signal starts it through RunNow. The idle functions share one IdleState without a
 * lock, so they must stay on the user-interface thread.
 */
#include "ui/CommandState.h"

#include "ui/ControlMap.h"
#include "ui/PopupMenu.h"
#include "ui/UiThread.h"

#include <QAbstractButton>
#include <QAbstractEventDispatcher>
#include <QAction>
#include <QCoreApplication>
#include <QPointer>
#include <QEvent>
#include <QTimer>
#include <QWidget>

#include <chrono>
#include <map>

namespace ui {

namespace {

template <class Control> void Apply(Control* control, const CmdUI& cmd)
{
    if (cmd.enabled) {
        control->setEnabled(*cmd.enabled);
    }
    if (cmd.check) {
        // Qt ignores setChecked on a control that is not checkable, so this has to come first.
        if (!control->isCheckable()) {
            control->setCheckable(true);
        }
        // Any state but 0 counts as checked, so 2 (indeterminate) shows as a plain check.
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

// An entry that opens a sub-menu is not asked about itself; the walk goes down into its items
// instead.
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
    // A pass is owed: input or a command since the last one.
    bool requested = true;
    // Kept apart from lastPassMs, since a clock set through SetClock may read 0 at the first pass.
    bool ranOnce = false;
    uint64_t lastPassMs = 0;
    uint64_t passes = 0;
    std::function<uint64_t()> clock;
    QTimer* catchUp = nullptr;
};

IdleState& Idle()
{
    static IdleState state;
    return state;
}

uint64_t NowMs()
{
    const IdleState& state = Idle();
    if (state.clock) {
        return state.clock();
    }
    return static_cast<uint64_t>(
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
            .count());
}

bool IsUserInput(QEvent::Type type)
{
    switch (type) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
    case QEvent::Wheel:
    case QEvent::TouchBegin:
    case QEvent::TouchEnd:
    case QEvent::Shortcut:
        return true;
    default:
        return false;
    }
}

// Notes user input anywhere in the program; lets every event through.
class InputWatch : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (IsUserInput(event->type())) {
            Idle().requested = true;
        }
        return false;
    }
};

// The loop is about to wait: a pass when one is owed or due, else a timer
// for when it will be due (so a change with no input still shows).
void OnAboutToBlock()
{
    IdleState& state = Idle();
    if (state.handlers.empty() || state.running) {
        return;
    }
    const uint64_t now = NowMs();
    // A clock that has gone back gives age 0; plain subtraction would wrap to a huge number and
    // force a pass.
    const uint64_t age = now >= state.lastPassMs ? now - state.lastPassMs : 0;
    if (state.requested || !state.ranOnce || age >= IdleHook::kPeriodMs) {
        if (state.catchUp) {
            state.catchUp->stop();
        }
        IdleHook::RunNow();
        return;
    }
    // With the last pass 30 ms old, the timer is set for 70 ms. One already running is left alone:
    // if it fires early, the age is worked out again here.
    if (state.catchUp && !state.catchUp->isActive()) {
        state.catchUp->start(static_cast<int>(IdleHook::kPeriodMs - age));
    }
}

} // namespace

void UpdateCommandUI(QWidget* root, const CommandUpdater& updater, bool disableIfNoHandler)
{
    if (!root) {
        return;
    }
    // The lambda may run after root is gone, hence the guarded pointer; it then calls this same
    // function on the user-interface thread.
    const QPointer<QWidget> guarded(root);
    if (!RunOnUiThread([guarded, updater, disableIfNoHandler] {
            if (guarded) {
                UpdateCommandUI(guarded.data(), updater, disableIfNoHandler);
            }
        })) {
        return;
    }
    QList<QWidget*> widgets = root->findChildren<QWidget*>();
    // findChildren leaves root itself out, yet root may carry an id too.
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
    // Adds actions shown on root but owned elsewhere; one that is also a child of root is asked
    // about twice, with the later answer applied on top.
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
    // Without an application or dispatcher the handler is just stored, and a later Add makes the
    // connection.
    if (!state.connected && QCoreApplication::instance()) {
        if (QAbstractEventDispatcher* dispatcher = QAbstractEventDispatcher::instance()) {
            QObject::connect(dispatcher, &QAbstractEventDispatcher::aboutToBlock, dispatcher, [] { OnAboutToBlock(); });
            // The dispatcher is parent to the filter and the timer and deletes them with itself.
            QCoreApplication::instance()->installEventFilter(new InputWatch(dispatcher));
            // Only wakes the loop; the pass itself runs when it is about to wait.
            state.catchUp = new QTimer(dispatcher);
            state.catchUp->setSingleShot(true);
            state.catchUp->setTimerType(Qt::PreciseTimer);
            QObject::connect(state.catchUp, &QTimer::timeout, dispatcher, [] {});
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
    // Cleared before the handlers run, so a RequestPass made by one of them still brings another
    // pass.
    state.requested = false;
    state.ranOnce = true;
    state.lastPassMs = NowMs();
    ++state.passes;
    // A copy: a handler may add or remove handlers.
    const auto handlers = state.handlers;
    for (const auto& [cookie, handler] : handlers) {
        // Skips a handler that an earlier one removed during this pass; one added now waits for
        // the next pass.
        if (state.handlers.count(cookie)) {
            handler();
        }
    }
    state.running = false;
}

void IdleHook::RequestPass()
{
    Idle().requested = true;
}

uint64_t IdleHook::PassCount()
{
    return Idle().passes;
}

void IdleHook::SetClock(std::function<uint64_t()> clock)
{
    Idle().clock = std::move(clock);
}

} // namespace ui
