#pragma once

#include "nodara/base/Event.h"

#include <atomic>
#include <sstream>
#include <string>

namespace nodaralib {

class NodaraBase;

// The library's log: lines go to log_file when one is set, otherwise to the in-memory stream,
// and every line is raised through onLoggerWrite.
class Logger {
public:
    // Switched by the application while library threads log.
    static std::atomic<bool> _Active;
    static std::string log_file;
    // Read it only while no other thread logs (the library appends to it under its own lock).
    static std::ostringstream log;
    static Event<const char*> _onLoggerWrite;

    static void Activate();
    static void Deactivate();
    static bool IsActive();

    // Clears the line event and the in-memory stream's error state; keeps the stream's text.
    static void Reset();

    static Event<const char*>& onLoggerWrite();

    // Source name is the object's class name, or "@" without an object. Returns 0 when inactive.
    static int WriteLogEntry(const NodaraBase* source, const std::string& text);
    static int WriteLogEntry(const std::string& source, const std::string& text);
};

} // namespace nodaralib
