#pragma once

#include "nodara/base/Event.h"

#include <atomic>
#include <mutex>
#include <sstream>
#include <string>

namespace nodaralib {

class NodaraBase;

// The library's log: lines go to log_file when one is set, otherwise to the in-memory stream,
// and every line is raised through onLoggerWrite.
class Logger {
public:
    // A text that library threads read for every line while the application may set it.
    class GuardedPath {
    public:
        GuardedPath& operator=(std::string path) {
            std::lock_guard<std::mutex> lock(mutex_);
            path_ = std::move(path);
            return *this;
        }
        std::string get() const {
            std::lock_guard<std::mutex> lock(mutex_);
            return path_;
        }
        bool empty() const { return get().empty(); }
        void clear() { *this = std::string(); }

    private:
        mutable std::mutex mutex_;
        std::string path_;
    };

    // Switched by the application while library threads log.
    static std::atomic<bool> _Active;
    static GuardedPath log_file;
    // Read it only while no other thread logs (the library appends to it under its own lock).
    static std::ostringstream log;
    // Raised from library threads; the event guards its own list.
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
