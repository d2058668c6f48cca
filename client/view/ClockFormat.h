#pragma once

#include <string_view>

// True when a time format asks for a twelve-hour clock: the "tt" designator
// of the program's own formats, or an AM/PM marker ("a", "A", "ap", "AP") of
// a locale's format outside quoted text.
bool IsTwelveHourFormat(std::string_view timeFormat);
