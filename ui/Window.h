#pragma once

#include "platform/messages/MessageTarget.h"

#include <cstdint>

namespace ui {

using plat::LPARAM;
using plat::LRESULT;
using plat::UINT;
using plat::WPARAM;

// What every window of the suite is besides its Qt class: a plat message target.
// Worker threads post (message, wParam, lParam) to GetTargetId(); the handler
// runs on the user-interface thread. Once the window is destroyed, posts to it
// fail and nothing queued for it is delivered.
//
// Derive a window from its Qt base and from this, e.g.
//   class CMainFrame : public QMainWindow, public ui::Window { ... };
// and handle messages in one WindowProc with a switch.
class Window : public plat::MessageTarget {
public:
    Window() = default;

    // Timers by id; each tick calls OnTimer(id) on the user-interface thread.
    bool SetTimer(UINT timerId, uint32_t periodMs);
    bool SetOneShotTimer(UINT timerId, uint32_t delayMs);
    bool KillTimer(UINT timerId);

    bool PostMessage(UINT message, WPARAM wParam = 0, LPARAM lParam = 0);
    LRESULT SendMessage(UINT message, WPARAM wParam = 0, LPARAM lParam = 0);

    LRESULT OnMessage(UINT message, WPARAM wParam, LPARAM lParam) final;

protected:
    // The window's message map.
    virtual LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam);
    virtual void OnTimer(UINT timerId);
};

} // namespace ui
