#pragma once

#include "platform/messages/Message.h"

#include <memory>
#include <string>

// The text of a status-text notice (0x518) travels in wParam as a
// NUL-terminated copy made with new char[]; whoever receives the message owns it.
plat::WPARAM MakeStatusText(const std::string& text);
std::string TakeStatusText(plat::WPARAM wParam);

// Posts a status-text notice whose copy is freed here when it never reaches
// a live window (posting failed, the loop ended, or the window went first);
// a plain post of MakeStatusText's copy would leak then.
bool PostStatusText(plat::TargetId target, plat::UINT message, const std::string& text);
