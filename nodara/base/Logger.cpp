#include "nodara/base/Logger.h"

#include "nodara/base/NodaraBase.h"

#include <ctime>
#include <fstream>
#include <mutex>

namespace nodaralib {

std::atomic<bool> Logger::_Active{false};
Logger::GuardedPath Logger::log_file;
std::ostringstream Logger::log;
Event<const char*> Logger::_onLoggerWrite;

namespace {

// Library threads log at the same time; the stream and the file are written one line at a time.
std::mutex& LogMutex() {
    static std::mutex mutex;
    return mutex;
}

// asctime form of the local time: 24 characters and a line feed.
std::string AscTimeNow() {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    char buffer[64] = {};
    if (asctime_r(&local, buffer) == nullptr) {
        return "??? ??? ?? ??:??:?? ????\n";
    }
    return buffer;
}

} // namespace

void Logger::Activate() {
    _Active = true;
}

void Logger::Deactivate() {
    _Active = false;
}

bool Logger::IsActive() {
    return _Active;
}

void Logger::Reset() {
    _onLoggerWrite.Clear();
    std::lock_guard<std::mutex> lock(LogMutex());
    log.clear();
}

Event<const char*>& Logger::onLoggerWrite() {
    return _onLoggerWrite;
}

int Logger::WriteLogEntry(const NodaraBase* source, const std::string& text) {
    if (!_Active) {
        return 0;
    }
    return WriteLogEntry(source != nullptr ? source->ObjectClassName() : std::string("@"), text);
}

int Logger::WriteLogEntry(const std::string& source, const std::string& text) {
    if (!_Active) {
        return 0;
    }
    const std::string line = AscTimeNow() + " " + source + ":" + text;
    const std::string path = log_file.get();
    {
        std::lock_guard<std::mutex> lock(LogMutex());
        if (!path.empty()) {
            // Opened and closed per line so that the file can be read, moved or removed meanwhile.
            std::ofstream file(path, std::ios::binary | std::ios::app);
            if (file) {
                file << line << "\r\n";
            }
        } else {
            log << line << "\r\n";
        }
    }
    _onLoggerWrite.Raise(line.c_str());
    return 1;
}

} // namespace nodaralib
