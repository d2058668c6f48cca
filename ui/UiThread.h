#pragma once

namespace ui {

// Calls that touch widgets belong to the user-interface thread (the thread
// that made the QApplication). In debug builds this stops the program at a
// call from any other thread; release builds check nothing.
#ifndef NDEBUG
void AssertUiThread(const char* where = __builtin_FUNCTION());
#else
inline void AssertUiThread(const char* = nullptr) {}
#endif

// True on the user-interface thread (or when there is no application yet).
bool IsUiThread();

} // namespace ui
