#pragma once

#include <cstdint>
#include <string>

#include "client/core/HResult.h"

// Folders of the machine and the user that the programs keep files in. Paths
// end with '/' where the description says so.

// The folder that stands for the system drive's root of the Windows layout:
// the diagnostic log and the update client's files. The user's state folder,
// created when missing; ends with '/'.
std::string GetRootDriveFolder();

// The machine data folder, then "Quellon LLC/" and "Ambrelis/", each level
// created when absent; ends with '/'. Empty when there is no data folder.
std::string GetAppDataFolder();

// The user's documents folder, without a trailing '/'; empty when unknown.
std::string GetPersonalFolder();

// Special-folder ids the settings pages pass (the shell's numbering).
inline constexpr int CSIDL_DESKTOPDIRECTORY = 0x0010;
inline constexpr int CSIDL_PROGRAMS = 0x0002;
inline constexpr int CSIDL_STARTMENU = 0x000B;
inline constexpr int CSIDL_STARTUP = 0x0007;
inline constexpr int CSIDL_COMMON_STARTMENU = 0x0016;
inline constexpr int CSIDL_COMMON_PROGRAMS = 0x0017;
inline constexpr int CSIDL_COMMON_STARTUP = 0x0018;
inline constexpr int CSIDL_COMMON_DESKTOPDIRECTORY = 0x0019;

// The folder of a special-folder id, without a trailing '/'; empty for ids
// that have no folder here. Menu folders are the desktop's applications
// folder, start-up is the autostart folder, the desktop is the user's
// desktop folder.
std::string GetSpecialFolderPath(int folderId);

// Writes a desktop entry named after the link (".lnk" becomes ".desktop")
// into the special folder, starting the target program. No folder is
// created. S_OK or E_FAIL.
HRESULT CreateShellLink(const std::string& linkFileName, int folderId, const std::string& targetPath);

// Deletes the named file of a special folder (the shortcut's desktop entry
// when the name ends with ".lnk"); true when it was deleted.
bool DeleteSpecialFolderFile(const std::string& fileName, int folderId);
