/*
 * Maps Windows-style special folders and shell links onto the desktop's own folders and .desktop
 * files. Folder numbers resolve through the XDG environment variables, with defaults below the
 * home folder. Creating and deleting a link share the same folder lookup and name conversion, so a
 * link can be removed under the name it was created with. The state and application data folders
 * are created when asked for.
 */
#include "client/core/SpecialFolders.h"

#include <cstdlib>
#include <fstream>

#include <unistd.h>

#include "platform/file/FileSystem.h"
#include "platform/file/KnownFolders.h"
#include "platform/text/AsciiCase.h"

namespace {

std::string EnvOr(const char* name, const std::string& fallback) {
    const char* value = getenv(name);
    // A variable that is set but empty counts as unset.
    return value != nullptr && *value != '\0' ? std::string(value) : fallback;
}

std::string WithSlash(std::string folder) {
    // An empty folder stays empty; adding a slash would turn it into the root folder.
    if (!folder.empty() && folder.back() != '/') {
        folder += '/';
    }
    return folder;
}

// A shortcut "name.lnk" is the desktop entry "name.desktop".
std::string DesktopEntryName(const std::string& linkFileName) {
    if (plat::EndsWithNoCase(linkFileName, ".lnk")) {
        // The 4 characters cut off are ".lnk" in either case: "Tool.LNK" becomes "Tool.desktop".
        return linkFileName.substr(0, linkFileName.size() - 4) + ".desktop";
    }
    return linkFileName;
}

std::string PathInFolder(const std::string& folder, const std::string& name) {
    return folder.empty() || folder.back() == '/' ? folder + name : folder + "/" + name;
}

// One argument of a desktop entry's Exec key: quoted, with the characters
// that are special inside quotes escaped, then the string-value escaping of
// backslashes, and '%' doubled (field codes).
std::string QuoteExecArgument(const std::string& argument) {
    // The two passes must run in this order, because the second also doubles the backslashes put
    // in by the first. A '$' becomes \$ and then \\$, one backslash becomes two and then four, and
    // "50%" ends up as "50%%".
    std::string quoted = "\"";
    for (char c : argument) {
        if (c == '"' || c == '`' || c == '$' || c == '\\') {
            quoted += '\\';
        }
        quoted += c;
    }
    quoted += '"';
    std::string escaped;
    for (char c : quoted) {
        if (c == '\\') {
            escaped += "\\\\";
        } else if (c == '%') {
            escaped += "%%";
        } else {
            escaped += c;
        }
    }
    return escaped;
}

// A raw line break would end the key's line and start another one in the entry, so it is written
// as \n or \r. Backslashes are doubled to keep them apart from these escapes.
std::string EscapeStringValue(const std::string& text) {
    std::string escaped;
    for (char c : text) {
        if (c == '\\') {
            escaped += "\\\\";
        } else if (c == '\n') {
            escaped += "\\n";
        } else if (c == '\r') {
            escaped += "\\r";
        } else {
            escaped += c;
        }
    }
    return escaped;
}

} // namespace

std::string GetRootDriveFolder() {
    const std::string folder = plat::UserStateFolder();
    if (folder.empty()) {
        return {};
    }
    plat::CreateDirectories(folder);
    return WithSlash(folder);
}

std::string GetAppDataFolder() {
    const std::string system = plat::AppDataFolder();
    if (system.empty()) {
        return {};
    }
    const std::string company = WithSlash(system) + "Quellon LLC";
    const std::string product = company + "/Ambrelis";
    plat::CreateDirectories(product);
    return product + "/";
}

std::string GetPersonalFolder() {
    // The folder comes without a trailing '/' already.
    return plat::DocumentsFolder();
}

std::string GetSpecialFolderPath(int folderId) {
    // Only the path is worked out; the folder may not exist. An unknown number gives the empty
    // text, which the link functions treat as failure.
    const std::string home = plat::HomeFolder();
    // The desktop reads the user's folders and the system's; the program
    // writes into the user's, which it may always change.
    switch (folderId) {
    case CSIDL_PROGRAMS:
    case CSIDL_STARTMENU:
    case CSIDL_COMMON_PROGRAMS:
    case CSIDL_COMMON_STARTMENU:
        return EnvOr("XDG_DATA_HOME", home + "/.local/share") + "/applications";
    case CSIDL_STARTUP:
    case CSIDL_COMMON_STARTUP:
        return EnvOr("XDG_CONFIG_HOME", home + "/.config") + "/autostart";
    case CSIDL_DESKTOPDIRECTORY:
    case CSIDL_COMMON_DESKTOPDIRECTORY:
        return EnvOr("XDG_DESKTOP_DIR", home + "/Desktop");
    default:
        return {};
    }
}

HRESULT CreateShellLink(const std::string& linkFileName, int folderId, const std::string& targetPath) {
    const std::string folder = GetSpecialFolderPath(folderId);
    // A missing folder is not created here, so no link is made on a system without it.
    if (folder.empty() || linkFileName.empty() || !plat::DirectoryExists(folder)) {
        return E_FAIL;
    }
    const std::string entryName = DesktopEntryName(linkFileName);
    std::string title = entryName;
    if (plat::EndsWithNoCase(title, ".desktop")) {
        // Removes the 8 characters of ".desktop", so the link "Tool.lnk" is shown as "Tool".
        title.resize(title.size() - 8);
    }
    // An entry of the same name is replaced.
    std::ofstream out(PathInFolder(folder, entryName), std::ios::binary | std::ios::trunc);
    if (!out) {
        return E_FAIL;
    }
    out << "[Desktop Entry]\n"
        << "Type=Application\n"
        << "Name=" << EscapeStringValue(title) << "\n"
        << "Exec=" << QuoteExecArgument(targetPath) << "\n"
        << "Terminal=false\n";
    // Closing flushes the buffered text, so a write error such as a full disk may show only now;
    // the stream is tested afterwards for that reason.
    out.close();
    return out ? S_OK : E_FAIL;
}

bool DeleteSpecialFolderFile(const std::string& fileName, int folderId) {
    const std::string folder = GetSpecialFolderPath(folderId);
    if (folder.empty() || fileName.empty()) {
        return false;
    }
    // False also when there was no such file.
    return unlink(PathInFolder(folder, DesktopEntryName(fileName)).c_str()) == 0;
}
