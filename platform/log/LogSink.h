#pragma once

#include <string_view>

namespace plat {

// Where a layer below the programs writes a diagnostic: the program hands down
// its own log (KXClient's and KXViewer's exceptions log implements this), so
// nothing below the programs names the program's log file or its globals.
class LogSink {
public:
    // Appends the text as one entry, as it is; safe from any thread.
    virtual void WriteText(std::string_view text) = 0;
    // Appends the message as one entry behind the log's own prefix (the
    // program's date, time and title); safe from any thread.
    virtual void WriteEntry(std::string_view message) = 0;

protected:
    ~LogSink() = default;
};

} // namespace plat
