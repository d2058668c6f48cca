#pragma once

#include "platform/messages/Message.h"

#include <memory>
#include <string>

// The text of a status-text notice (0x518) travels in wParam as a
// NUL-terminated copy made with new char[]; whoever receives the message owns it.
plat::WPARAM MakeStatusText(const std::string& text);
std::string TakeStatusText(plat::WPARAM wParam);
