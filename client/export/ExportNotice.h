#pragma once

#include "platform/time/SystemTime.h"

#include <string>

// What an export has to tell the user when it ends. The worker only records
// it; the dialog turns it into a message box on the user-interface thread.
struct ExportNotice {
    enum class Kind {
        None,
        NoRecording,    // string 232 with the start time
        CouldNotOpen,   // "Could not open '%s': %s" (every mode)
        HeaderFailed,   // "Error occurred when opening output file: %s" (every mode)
        TooBig,         // string 231 (interactive mode)
        ArchiveError,   // "Error in archiving File.- %s" (interactive mode)
        WriteFailed,    // "Could not write '%s': %s" (interactive mode)
    };
    Kind kind = Kind::None;
    std::string path;   // CouldNotOpen, WriteFailed
    std::string detail; // the cause's text
    plat::SYSTEMTIME start{};

    bool ShownInEveryMode() const { return kind == Kind::CouldNotOpen || kind == Kind::HeaderFailed; }
};

// "%#c" of the start time: the long date and time.
std::string FormatLongDateTime(const plat::SYSTEMTIME& t);
