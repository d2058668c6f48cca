#pragma once

#include <string>

#include "platform/messages/Message.h"

// Where engines, transports and clients post their window messages: the main
// window's message target. The application sets it once its main window exists
// and clears it (kNoTarget) when the window goes.
namespace hostcomm {

void SetMainWndTarget(plat::TargetId target);
plat::TargetId GetMainWndTarget();

// Posts to the main window; does nothing when there is none or it is gone.
// Callable from any thread; never blocks.
void PostToMainWnd(plat::UINT message, plat::WPARAM wParam, plat::LPARAM lParam);
// Posts the message with a copy of the text as wParam (new char[], the
// receiver frees it); the copy is freed here when it is never delivered.
void PostTextToMainWnd(plat::UINT message, const std::string& text);

} // namespace hostcomm
