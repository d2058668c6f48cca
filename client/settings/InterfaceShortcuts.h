#pragma once

#include <string>

// The shortcuts that start the operator program: "<OEM> Remote" on the
// start menu, the desktop, in the start-up folder (only where one was) and in
// the programs menu's "<OEM>" sub-folder. Choosing an interface rewrites them
// to start its program.
namespace interface_shortcuts {

inline constexpr const char* kDefaultOemName = "Ambrelis";
inline constexpr const char* kQ5Program = "AmbrelVantage";
inline constexpr const char* kQ6Program = "KXClient";

// The "OEM Name" setting as a file name: the default when it is empty or
// could leave its folder ('/', NUL, "." or "..").
std::string SafeOemName(const std::string& stored);
// L: "<OEM> Remote.lnk"; P: "<OEM>/<L>".
std::string LinkName(const std::string& oemName);
std::string ProgramsLinkName(const std::string& oemName);
// The program's path in the program folder; empty when it is not there.
std::string InterfaceProgram(const std::string& programFolder, const char* program);

struct Result {
    bool startupKept = false; // a start-up shortcut was there and was made again
    int created = 0;
};
// Removes the four shortcuts, then makes them again for target: the
// start-up one only when one was removed, the programs-menu one only when
// its sub-folder exists (no folder is made).
Result SetDefaultInterface(const std::string& target, const std::string& oemName);

} // namespace interface_shortcuts
