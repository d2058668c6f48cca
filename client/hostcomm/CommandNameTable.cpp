/*
 * Turns a numeric command code into a readable name by using the code directly as the index into a
 * constant array. The position of an entry is therefore its meaning: a gap in the numbering has to
 * be filled with an empty string, because leaving it out would shift every later name by one. The
 * numbers in the trailing comments are only an aid for the reader and the compiler does not check
 * them. The table is built at compile time and is not written afterwards, so threads can look
 * names up without a lock.
 */
#include "client/hostcomm/CommandNameTable.h"

#include <array>

namespace {

// One entry per code up to the largest named one; unnamed codes are empty.
constexpr std::array<const char*, CCommandNameTable::kEntries> kNames = {
    "",                                // 0
    "CMD_LOGIN",                       // 1
    "CMD_CAMERASPROPERTIES",           // 2
    "CMD_CAMERA_SETTINGS",             // 3
    "CMD_RECEIVED_FRAME",              // 4
    "CMD_LOGINACCEPTED",               // 5
    "CMD_LOGINREJECTED",               // 6
    "CMD_CAMERAFEATURES",              // 7
    "CMD_ALARM_DETECTED",              // 8
    "CMD_ALARM_ACCEPT",                // 9
    "CMD_BOOST",                       // 10
    "CMD_PICTURESETTINGS",             // 11
    "CMD_REMOTEPLAYBACK",              // 12
    "CMD_OLDPTZCONTROL",               // 13
    "CMD_GETFILE",                     // 14
    "CMD_GETREADME",                   // 15
    "CMD_BLOCKNUMBER",                 // 16
    "CMD_ERROR",                       // 17
    "CMD_ENABLESCHEDULER",             // 18
    "CMD_ENABLEALARM",                 // 19
    "CMD_ENABLELOCK",                  // 20
    "CMD_SWITCHACCELERATED",           // 21
    "CMD_CORRECTIONPROTOCOL",          // 22
    "CMD_HOSTVERSION",                 // 23
    "CMD_ZOOM",                        // 24
    "CMD_PTZCONTROL",                  // 25
    "CMD_USERLOGIN",                   // 26
    "CMD_GETSYSINFO",                  // 27
    "CMD_SYSTEMINFO",                  // 28
    "CMD_GETCAMERAINFO",               // 29
    "CMD_CAMERAINFO",                  // 30
    "CMD_STARTSENDINGFRAMES",          // 31
    "CMD_FRAMESTYPES",                 // 32
    "CMD_ADMINCAMERAON",               // 33
    "CMD_ADMINCAMERACOLOR",            // 34
    "",                                // 35
    "CMD_START_RPLAYBACK",             // 36
    "CMD_STOP_RPLAYBACK",              // 37
    "CMD_TESTCONNECTION",              // 38
    "CMD_PLAYBACKFRAME",               // 39
    "CMD_RPLAYCAMERA",                 // 40
    "CMD_RPLAYCAMTITLES",              // 41
    "CMD_RPLAYMODE",                   // 42
    "CMD_RPLAYGOTIME",                 // 43
    "CMD_RPLAYBADTIME",                // 44
    "CMD_GENERATEARCHIVE",             // 45
    "CMD_UPDATEARCPROG",               // 46
    "CMD_UPDATEARCTIMELEFT",           // 47
    "CMD_PAUSELIVEVIDEO",              // 48
    "CMD_ARCFINISHED",                 // 49
    "CMD_TESTSPEED",                   // 50
    "CMD_REPLYTESTSPEED",              // 51
    "CMD_GETARCBLOCK",                 // 52
    "CMD_ARCBLOCK",                    // 53
    "CMD_FINISHARC",                   // 54
    "CMD_DISCONNECTBYTIME",            // 55
    "CMD_FRAMEDATETIME",               // 56
    "CMD_ENABLERECORD",                // 57
    "CMD_REMOTEOPTIONS",               // 58
    "CMD_ENABLEAUDIO",                 // 59
    "CMD_CAMERASETTINGS",              // 60
    "CMD_ACCESSSETTINGS",              // 61
    "CMD_HOSTSETTINGS",                // 62
    "CMD_FEATUREDCAMERA",              // 63
    "CMD_DIGOUTSETTINGS",              // 64
    "CMD_DIGOUTSETTINGSEXBOARD",       // 65
    "CMD_VOICEDIALER",                 // 66
    "CMD_VIRTUALPOSITION",             // 67
    "",                                // 68
    "",                                // 69
    "CMD_UPDATEIPADR",                 // 70
    "CMD_VIDEOFRAME",                  // 71
    "CMD_REQUESTFRAME",                // 72
    "CMD_MPEG4VIDEOFRAME",             // 73
    "CMD_MPEG4HEADER",                 // 74
    "",                                // 75
    "",                                // 76
    "",                                // 77
    "",                                // 78
    "",                                // 79
    "CMD_MONITORINGLOGIN",             // 80
    "CMD_MONITORINGSTATUS",            // 81
    "CMD_HDDSETTINGS",                 // 82
    "CMD_RECORDINGINFO",               // 83
    "CMD_TERMINATE",                   // 84
    "CMD_GENERALINFO",                 // 85
    "CMD_REMOTEVIEWCAMERAS",           // 86
    "CMD_AUDIOBLOCK",                  // 87
    "",                                // 88
    "",                                // 89
    "CMD_CONNECTED",                   // 90
    "CMD_REMOTELOGIN",                 // 91
    "CMD_HOSTSTARTALARM",              // 92
    "CMD_HOSTSTOPALARM",               // 93
    "CMD_HOSTALARMCAMERA",             // 94
    "CMD_CONFIRMHOSTALARM",            // 95
    "CMD_CONFIRMREMOTEALARM",          // 96
    "CMD_REMOTESTARTALARM",            // 97
    "CMD_REMOTESTOPALARM",             // 98
    "CMD_SERVERALARM",                 // 99
    "CMD_VIDEOPATROL",                 // 100
    "CMD_FINISHVIDEOPATROL",           // 101
    "CMD_VIDEOALARM",                  // 102
    "CMD_REARMHOST",                   // 103
    "CMD_CONFIRMALARM",                // 104
    "CMD_TESTPANICBUTTON",             // 105
    "CMD_VOICEDOWNPLAYFILE",           // 106
    "CMD_SOUNDBLOCK",                  // 107
    "CMD_TESTCONNECTIONEX",            // 108
    "CMD_SPEAKERSWITCHER",             // 109
    "CMD_PANICBUTTON",                 // 110
    "CMD_MONITORINGCAMERAPERMISSIONS", // 111
    "CMD_REMOTELOGINUPDATE",           // 112
    "CMD_LOGINUPDATEREJECTED",         // 113
    "CMD_LOGINUPDATEACCEPTED",         // 114
    "CMD_STOPVOICEDOWNPLAYFILE",       // 115
    "CMD_FRAMEFORIPHONE",              // 116
    "CMD_REQUESTCAMERASFORIPHONE",     // 117
    "",                                // 118
    "",                                // 119
    "CMD_RECEIVED_PLAYED_FRAME",       // 120
    "CMD_RESOLVEIPADR",                // 121
};

} // namespace

// Works in constant time, with one range check and one array read. Code 38 gives
// "CMD_TESTCONNECTION", code 35 lies in a gap and gives an empty string, and code 500 is past the
// end and gives an empty string too. The result points to a string literal, so it stays valid for
// the whole run of the program and the caller must not free or change it. A new code above 121
// needs a larger kEntries as well as its entry, with every gap before it filled.
const char* CCommandNameTable::GetName(uint32_t code) {
    // Indexing a std::array with [] does no range check, so this test is what keeps an arbitrary
    // code, such as one read from a packet, inside the table. With 122 entries, 121 is the last
    // code that passes and 122 is the first that is turned away. The code is unsigned, so no test
    // for negative values is needed.
    if (code >= kNames.size()) {
        // An empty string instead of a null pointer lets callers pass the result straight to
        // printf-style formatting or build a std::string from it. It also means that a caller
        // cannot tell a code beyond the table from a gap inside it.
        return "";
    }
    // The entry can be returned as it is because all 122 positions have an initializer. If
    // kEntries grew without new entries, the added positions would hold null pointers, and this
    // line would return them.
    return kNames[code];
}
