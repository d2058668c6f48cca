#pragma once

#include <cstddef>
#include <cstdint>

// Names of the command codes by code, for logs and diagnostics.
class CCommandNameTable {
public:
    static constexpr size_t kEntries = 122;

    // The code's name ("CMD_LOGIN"), or "" for an unnamed or unknown code.
    static const char* GetName(uint32_t code);
};
