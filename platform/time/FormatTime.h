#pragma once

#include <ctime>
#include <string>

namespace plat {

// strftime into a std::string, in the current C locale (set with setlocale).
// An empty or null format gives an empty text.
std::string FormatTime(const char* fmt, const struct tm& tm);

} // namespace plat
