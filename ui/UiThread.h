#pragma once

#include <functional>
#include <string>

namespace ui {

// Calls that touch widgets belong to the user-interface thread (the thread
// that made the QApplication). A call from any other thread is a fault of its
// caller: debug builds stop the program there; release builds write it to
// the program's diagnostic log (its exceptions log) once per place, with the calling thread's stack, and go
// on (AssertUiThread) or hand the call to the user-interface thread
// (RunOnUiThread) where the caller needs nothing back.
#ifndef NDEBUG
inline constexpr bool kStopOffUiThread = true;
#else
inline constexpr bool kStopOffUiThread = false;
#endif

void AssertUiThread(const char* where = __builtin_FUNCTION());

// On the user-interface thread: true, the caller goes on. Elsewhere: the
// fault is reported as above and `call` is posted to the user-interface
// thread (it must own what it uses); false, the caller returns at once.
bool RunOnUiThread(const std::function<void()>& call, const char* where = __builtin_FUNCTION());

// True on the user-interface thread (or when there is no application yet).
bool IsUiThread();

// Where the report goes; none: the program's diagnostic log. Tests keep their own.
void SetOffThreadReporter(std::function<void(const std::string& report)> reporter);

} // namespace ui
