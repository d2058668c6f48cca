#pragma once

#include <string>

// The running program's file and folder, and the two halves of any path.
// Paths split at the last '/' or '\' (stored paths may carry either).

// The running program's file name.
std::string GetModuleName();
// The running program's folder, without a trailing separator. Every
// program-relative path is this folder, a separator and a name.
std::string GetModuleFolder();
// The text after the last separator; the whole text when there is none.
std::string GetFileNameFromPath(const std::string& path);
// The text before the last separator; the whole text when there is none.
std::string GetFolderFromPath(const std::string& path);
