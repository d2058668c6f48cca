/*
 * Maps a numeric PTZ command code to its text name by using the code as an index into a constant
 * array. An entry's position is its code, and the numbers in the trailing comments are only an aid
 * to the reader, so a line added or removed in the middle renames every code after it. Without the
 * line for code 11, for example, AUTOPAN would answer to 19 instead of 20, and the last slot would
 * be left as a null pointer. The table is fixed at compile time, so lookups need no lock and no
 * set-up.
 */
#include "client/hostcomm/PTZCommandNameTable.h"

#include <array>

namespace {

// One entry per code up to the largest named one; unnamed codes are empty.
constexpr std::array<const char*, CPTZCommandNameTable::kEntries> kNames = {
    "",                         // 0
    "PANLEFT",                  // 1
    "PANRIGHT",                 // 2
    "TILTUP",                   // 3
    "TILTDOWN",                 // 4
    "ZOOMIN",                   // 5
    "ZOOMOUT",                  // 6
    "FOCUSNEAR",                // 7
    "FOCUSFAR",                 // 8
    "IRISOPEN",                 // 9
    "IRISCLOSE",                // 10
    "",                         // 11
    "",                         // 12
    "",                         // 13
    "",                         // 14
    "",                         // 15
    "",                         // 16
    "",                         // 17
    "",                         // 18
    "",                         // 19
    "AUTOPAN",                  // 20
    "FINDPRESET",               // 21
    "SETPRESET",                // 22
    "CANCEL",                   // 23
    "SETLEFTPOINT",             // 24
    "SETRIGHTPOINT",            // 25
    "STOPAUTOPAN",              // 26
    "",                         // 27
    "",                         // 28
    "",                         // 29
    "AUTOFOCUS",                // 30
    "MANUALFOCUS",              // 31
    "AUTOIRIS",                 // 32
    "MANUALIRIS",               // 33
    "SETZOOMSPEED",             // 34
    "SETFOCUSSPEED",            // 35
    "SETBACKLIGHTCOMPENSATION", // 36
    "SETAUTOWHITEBALANCE",      // 37
    "SETAGC",                   // 38
    "",                         // 39
    "",                         // 40
    "",                         // 41
    "",                         // 42
    "",                         // 43
    "",                         // 44
    "",                         // 45
    "",                         // 46
    "",                         // 47
    "",                         // 48
    "",                         // 49
    "MOVEPAN",                  // 50
    "MOVETILT",                 // 51
    "SETSPEED",                 // 52
    "SETMAXSPEED",              // 53
    "MOVEPANDEFAULT",           // 54
    "MOVETILTDEFAULT",          // 55
    "SETSPEEDDEFAULT",          // 56
    "GETSPEED",                 // 57
    "CLEARSCREEN",              // 58
    "",                         // 59
    "GETTOURLIST",              // 60
    "GETPRESETLIST",            // 61
    "GETTOURNAME",              // 62
    "PRESETNAME",               // 63
    "GETPANSPEED",              // 64
    "GETTILTSPEED",             // 65
    "SETPANSPEED",              // 66
    "SETTILTSPEED",             // 67
    "SETTOURNAME",              // 68
    "",                         // 69
    "PANLEFTLAN",               // 70
    "PANRIGHTLAN",              // 71
    "TILTUPLAN",                // 72
    "TILTDOWNLAN",              // 73
    "ZOOMINLAN",                // 74
    "ZOOMOUTLAN",               // 75
    "FOCUSNEARLAN",             // 76
    "FOCUSFARLAN",              // 77
    "IRISOPENLAN",              // 78
    "IRISCLOSELAN",             // 79
    "GETDEVICESTATUS",          // 80
    "SETDEVICESTATUS",          // 81
    "",                         // 82
    "",                         // 83
    "",                         // 84
    "",                         // 85
    "",                         // 86
    "",                         // 87
    "",                         // 88
    "",                         // 89
    "",                         // 90
    "",                         // 91
    "",                         // 92
    "",                         // 93
    "",                         // 94
    "",                         // 95
    "",                         // 96
    "",                         // 97
    "",                         // 98
    "",                         // 99
    "",                         // 100
    "STOPPANLEFT",              // 101
    "STOPPANRIGHT",             // 102
    "STOPTILTUP",               // 103
    "STOPTILTDOWN",             // 104
    "STOPZOOMIN",               // 105
    "STOPZOOMOUT",              // 106
    "STOPFOCUSNEAR",            // 107
    "STOPFOCUSFAR",             // 108
    "STOPIRISOPEN",             // 109
    "STOPIRISCLOSE",            // 110
    "",                         // 111
    "",                         // 112
    "",                         // 113
    "",                         // 114
    "",                         // 115
    "",                         // 116
    "",                         // 117
    "",                         // 118
    "",                         // 119
    "FINDHOME",                 // 120
};

} // namespace

// Gives back a pointer to a string literal, which stays valid for the whole run and must not be
// freed or written to. The result is not null as long as the table has an initialiser for each of
// its kEntries slots. To name a code beyond the last one, raise kEntries and fill the gap as well:
// naming 125 takes 126 entries, with empty ones for 121 to 124.
const char* CPTZCommandNameTable::GetName(uint32_t code) {
    // One comparison is enough because the code is unsigned: a caller's -1 arrives as 4294967295
    // and is caught here too. The last valid index is 120, FINDHOME; 121 is already outside.
    if (code >= kNames.size()) {
        return "";
    }
    // Related commands sit at fixed distances, which helps when checking an edit: PANLEFT is 1,
    // PANLEFTLAN is 70 and STOPPANLEFT is 101, and the same steps of 69 and 100 hold up to
    // IRISCLOSE at 10, 79 and 110.
    return kNames[code];
}
