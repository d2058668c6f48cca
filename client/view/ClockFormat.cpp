/*
 * Looks for "tt" anywhere, then for an unquoted a: "h:mm ap" is twelve-hour, "HH 'am' mm" is not.
 */
#include "client/view/ClockFormat.h"

bool IsTwelveHourFormat(std::string_view timeFormat) {
    if (timeFormat.find("tt") != std::string_view::npos) {
        return true;
    }
    bool quoted = false;
    for (const char c : timeFormat) {
        if (c == '\'') {
            quoted = !quoted;
        } else if (!quoted && (c == 'a' || c == 'A')) {
            return true;
        }
    }
    return false;
}
