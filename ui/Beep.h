#pragma once

#include <functional>

namespace ui {

// The system's default beep, once.
void Beep();
// Tests hear the beeps through a hook instead (none: the real beep again).
void SetBeepHook(std::function<void()> hook);

} // namespace ui
