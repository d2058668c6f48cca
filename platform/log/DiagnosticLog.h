#pragma once

#include "platform/log/LogSink.h"

#include <string_view>

namespace plat {

// The program's diagnostic log, for the layers below the program and for the
// libraries it loads by name: the program sets it while it runs (KXClient and
// KXViewer their exceptions log), and a report written while none is set goes
// to standard error. It lives in a shared library so that the slot is one in
// the process, whatever copies of the layers a loaded library carries.
//
// Lock order: the slot's lock, then the log's own (a leaf). A write holds the
// slot's lock while the log writes, so once SetDiagnosticLog returns no write
// reaches the log set before.
void SetDiagnosticLog(LogSink* log);
// The log's WriteText and WriteEntry.
void WriteDiagnostic(std::string_view text);
void WriteDiagnosticEntry(std::string_view message);

// Sets the log for the scope of the object (main's), and clears it again
// before the log goes.
class DiagnosticLogScope {
public:
    explicit DiagnosticLogScope(LogSink& log) { SetDiagnosticLog(&log); }
    ~DiagnosticLogScope() { SetDiagnosticLog(nullptr); }
    DiagnosticLogScope(const DiagnosticLogScope&) = delete;
    DiagnosticLogScope& operator=(const DiagnosticLogScope&) = delete;
};

} // namespace plat
