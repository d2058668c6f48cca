#pragma once

#include <string>
#include <string_view>

// Helpers for the Windows-style paths that the product builds and stores
// ("C:\Recordings\x.kxr", "folder\idx").
namespace plat {

// a + "/" + b without doubling separators; b when b is absolute.
std::string PathJoin(std::string_view a, std::string_view b);
// The part after the last '\\' or '/' (the whole text when there is none).
std::string BaseNameAnySep(std::string_view path);
// The part before the last '\\' or '/' (empty when there is none).
std::string FolderOfAnySep(std::string_view path);

// Turns a stored Windows path into a native one: every '\\' becomes '/', runs
// of separators collapse, and a drive prefix "X:" is replaced by the folder
// mapped to that drive letter. Every drive maps to "/" until SetDriveRoot maps
// it elsewhere, so "C:\temp.ini" becomes "/temp.ini". Other paths only get
// their separators converted.
std::string ToNativePath(std::string_view path);
// Maps drive letter (either case) to folder; an empty folder restores "/".
void SetDriveRoot(char driveLetter, std::string_view folder);

} // namespace plat
