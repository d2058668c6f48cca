#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

class QWidget;

namespace ui {

class PopupMenu;

// What a command's update handler says about the command now: enabled or
// greyed, checked (0, 1, 2 for indeterminate), shown as a radio mark, and its
// text. Fields left alone keep the control as it is.
struct CmdUI {
    int id = 0;
    std::optional<bool> enabled;
    std::optional<int> check;
    bool radio = false;
    std::optional<std::string> text;

    void Enable(bool on = true) { enabled = on; }
    void SetCheck(int state = 1) { check = state; }
    void SetRadio(bool on = true)
    {
        radio = true;
        check = on ? 1 : 0;
    }
    void SetText(std::string value) { text = std::move(value); }
};

// A window's command-state handlers: fills in the state of cmd.id and
// returns true, or returns false when it has no handler for that id.
using CommandUpdater = std::function<bool(CmdUI& cmd)>;

// Asks updater about every command user below root (tool bar buttons, menu
// actions, dialog-bar and dialog buttons, anything registered with a control
// id) and applies the answers. With disableIfNoHandler, buttons and menu
// items whose command has no handler are greyed (the product's rule for the
// frame's bars); other controls are only touched when a handler answers.
void UpdateCommandUI(QWidget* root, const CommandUpdater& updater, bool disableIfNoHandler);
// The same for a popup menu before it opens, sub-menus included.
void UpdateCommandUI(PopupMenu& menu, const CommandUpdater& updater, bool disableIfNoHandler);

// Idle processing: when the user-interface thread's loop is about to wait,
// every registered handler runs once, but only after user input or a
// command, or when the last pass is kPeriodMs old; otherwise a timer brings
// the next pass when that time has come. So a stream of repaints (live video)
// costs one pass per period, not one per batch of events.
class IdleHook {
public:
    static constexpr uint64_t kPeriodMs = 100;

    // Returns a cookie for Remove. User-interface thread only.
    static int Add(std::function<void()> handler);
    static void Remove(int cookie);
    // Runs the handlers now (tests, and code that wants states refreshed at once).
    static void RunNow();
    // A command ran: the next idle moment runs a pass, however recent the last.
    // User-interface thread, as are the others.
    static void RequestPass();
    // Passes run so far (figures and tests).
    static uint64_t PassCount();
    // Milliseconds of a monotonic clock; none: the steady clock. Tests move their own.
    static void SetClock(std::function<uint64_t()> clock);
};

} // namespace ui
