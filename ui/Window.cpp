/*
 * Sends timer and message calls to the platform layer under this window's own target id, and
 * splits what arrives between OnTimer and WindowProc.
 */
#include "ui/Window.h"

#include "platform/messages/Timers.h"

namespace ui {

bool Window::SetTimer(UINT timerId, uint32_t periodMs)
{
    return plat::SetTimer(GetTargetId(), timerId, periodMs);
}

bool Window::SetOneShotTimer(UINT timerId, uint32_t delayMs)
{
    return plat::SetOneShotTimer(GetTargetId(), timerId, delayMs);
}

bool Window::KillTimer(UINT timerId)
{
    return plat::KillTimer(GetTargetId(), timerId);
}

bool Window::PostMessage(UINT message, WPARAM wParam, LPARAM lParam)
{
    return plat::PostMessage(GetTargetId(), message, wParam, lParam);
}

LRESULT Window::SendMessage(UINT message, WPARAM wParam, LPARAM lParam)
{
    return plat::SendMessage(GetTargetId(), message, wParam, lParam);
}

LRESULT Window::OnMessage(UINT message, WPARAM wParam, LPARAM lParam)
{
    // Timer ticks arrive as messages with the timer id in wParam. They are taken out here, so a
    // WindowProc override does not see WM_TIMER.
    if (message == plat::WM_TIMER) {
        OnTimer(static_cast<UINT>(wParam));
        return 0;
    }
    return WindowProc(message, wParam, lParam);
}

LRESULT Window::WindowProc(UINT, WPARAM, LPARAM)
{
    return 0;
}

void Window::OnTimer(UINT) {}

} // namespace ui
