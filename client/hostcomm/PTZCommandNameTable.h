#pragma once

#include <cstddef>
#include <cstdint>

// Names of the PTZ command codes by code ("PANLEFT"), as the PTZ keypad and the
// joystick steering show and send them.
class CPTZCommandNameTable {
public:
    static constexpr size_t kEntries = 121;

    // The code's name, or "" for an unnamed or unknown code.
    static const char* GetName(uint32_t code);
};
