#pragma once

#include <string>
#include <string_view>
#include <vector>

// Where connection lists and configuration files live. The program folder is
// read-only once the program is installed, so the program writes them into its
// data folder and only reads shipped ones from the program folder, after the
// data folder's own.

// The program's data folder, without a trailing '/'; empty when there is none.
std::string ListDataFolder();
// Full paths of the files matching pattern: the data folder's first, then the
// program folder's.
std::vector<std::string> FindListFiles(std::string_view pattern);
// True when path lies in the program folder (a shipped file).
bool IsShippedListFile(const std::string& path);
