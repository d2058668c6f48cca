#pragma once

#include "platform/time/SystemTime.h"

#include <string>

// What an export has to tell the user when it ends. The worker only records
// it; the dialog turns it into a message box on the user-interface thread.
struct ExportNotice {
    enum class Kind {
        None,
        NoRecording,    // string 232 with the start time
        CouldNotOpen,   // "Could not open '%s': %s"
        HeaderFailed,   // "Error occurred when opening output file: %s"
        TooBig,         // string 231
        ArchiveError,   // "Error in archiving File.- %s"
        WriteFailed,    // "Could not write '%s': %s"
    };
    Kind kind = Kind::None;
    std::string path;   // CouldNotOpen, WriteFailed
    std::string detail; // the cause's text
    plat::SYSTEMTIME start{};
};

// "%#c" of the start time: the long date and time.
std::string FormatLongDateTime(const plat::SYSTEMTIME& t);
