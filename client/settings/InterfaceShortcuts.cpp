/*
 * Builds shortcut names from an OEM name and recreates the shortcuts for a chosen target.
 * SetDefaultInterface passes the name through SafeOemName first, because LinkName and
 * ProgramsLinkName put it into a path unchecked.
 */
#include "client/settings/InterfaceShortcuts.h"

#include "client/core/SpecialFolders.h"
#include "platform/file/FileSystem.h"

namespace interface_shortcuts {

std::string SafeOemName(const std::string& stored) {
    if (stored.empty() || stored == "." || stored == ".." || stored.find('/') != std::string::npos ||
        stored.find('\0') != std::string::npos) {
        return kDefaultOemName;
    }
    return stored;
}

std::string LinkName(const std::string& oemName) {
    return oemName + " Remote.lnk";
}

// "Demo" gives "Demo/Demo Remote.lnk".
std::string ProgramsLinkName(const std::string& oemName) {
    return oemName + "/" + LinkName(oemName);
}

std::string InterfaceProgram(const std::string& programFolder, const char* program) {
    const std::string path = programFolder + "/" + program;
    return plat::FileExists(path) ? path : std::string();
}

Result SetDefaultInterface(const std::string& target, const std::string& oemName) {
    const std::string oem = SafeOemName(oemName);
    const std::string link = LinkName(oem);
    const std::string programsLink = ProgramsLinkName(oem);
    DeleteSpecialFolderFile(link, CSIDL_COMMON_STARTMENU);
    DeleteSpecialFolderFile(link, CSIDL_COMMON_DESKTOPDIRECTORY);
    // The one deletion whose result is kept: once the file is gone, nothing else tells that a
    // start-up shortcut existed.
    const bool hadStartup = DeleteSpecialFolderFile(link, CSIDL_COMMON_STARTUP);
    DeleteSpecialFolderFile(programsLink, CSIDL_COMMON_PROGRAMS);

    Result result;
    // Counts a shortcut only on S_OK. A failure does not stop the later ones, so created ends
    // between 0 and 4.
    auto create = [&](const std::string& name, int folder) {
        if (CreateShellLink(name, folder, target) == S_OK) {
            ++result.created;
            return true;
        }
        return false;
    };
    create(link, CSIDL_COMMON_STARTMENU);
    create(link, CSIDL_COMMON_DESKTOPDIRECTORY);
    if (hadStartup) {
        result.startupKept = create(link, CSIDL_COMMON_STARTUP);
    }
    // CreateShellLink makes no folder: without the sub-folder this one is skipped.
    create(programsLink, CSIDL_COMMON_PROGRAMS);
    return result;
}

} // namespace interface_shortcuts
