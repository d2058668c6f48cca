/*
 * Works out the product's folders from environment variables, with fallbacks below the home
 * folder. EnvFolder is the common gate: a variable that is unset, empty or relative counts as
 * missing, and the next source is tried. XdgHome adds the fallback below HomeFolder, and
 * DocumentsFolder looks into user-dirs.dirs in between. Nothing is cached, so each call reads the
 * environment afresh.
 */
#include "platform/file/KnownFolders.h"

#include "platform/file/Path.h"

#include <climits>
#include <cstdlib>
#include <fstream>
#include <pwd.h>
#include <string_view>
#include <unistd.h>
#include <vector>

namespace plat {

namespace {

// An environment folder counts only when absolute (the XDG rule: relative
// values are invalid and ignored).
std::string EnvFolder(const char* name) {
    const char* value = std::getenv(name);
    if (!value || value[0] != '/') {
        return {};
    }
    std::string folder = value;
    // "/data//" becomes "/data"; the size test keeps the root "/" from becoming empty.
    while (folder.size() > 1 && folder.back() == '/') {
        folder.pop_back();
    }
    return folder;
}

std::string XdgHome(const char* variable, std::string_view fallbackBelowHome) {
    std::string folder = EnvFolder(variable);
    if (folder.empty()) {
        folder = PathJoin(HomeFolder(), fallbackBelowHome);
    }
    return folder;
}

// XDG_DOCUMENTS_DIR="$HOME/Documents" from user-dirs.dirs.
std::string DocumentsFromUserDirs() {
    std::ifstream in(PathJoin(XdgHome("XDG_CONFIG_HOME", ".config"), "user-dirs.dirs"));
    std::string line;
    while (std::getline(in, line)) {
        constexpr std::string_view key = "XDG_DOCUMENTS_DIR=";
        const size_t start = line.find_first_not_of(" \t");
        // Comment lines begin with '#' and so fail the key comparison too.
        if (start == std::string::npos || line.compare(start, key.size(), key) != 0) {
            continue;
        }
        std::string value = line.substr(start + key.size());
        while (!value.empty() && (value.back() == '\r' || value.back() == ' ' || value.back() == '\t')) {
            value.pop_back();
        }
        if (value.size() >= 2 && value.front() == '"' && value.back() == '"') {
            value = value.substr(1, value.size() - 2);
        }
        // Only a leading $HOME is expanded, no other shell syntax. With the home folder "/home/u",
        // "$HOME/Docs" keeps "/Docs" from position 5 and gives "/home/u/Docs".
        if (value.rfind("$HOME", 0) == 0) {
            value = HomeFolder() + value.substr(5);
        }
        // A value that is still relative or empty is passed over and the search goes on; the first
        // absolute one wins.
        if (!value.empty() && value[0] == '/') {
            while (value.size() > 1 && value.back() == '/') {
                value.pop_back();
            }
            return value;
        }
    }
    return {};
}

} // namespace

std::string HomeFolder() {
    std::string home = EnvFolder("HOME");
    if (!home.empty()) {
        return home;
    }
    std::vector<char> buffer(16384);
    struct passwd entry {};
    struct passwd* result = nullptr;
    // A user without an entry yields 0 with a null result, hence the second test. The strings of
    // entry lie in buffer, so pw_dir is copied into the return value before buffer goes away.
    if (getpwuid_r(getuid(), &entry, buffer.data(), buffer.size(), &result) == 0 && result &&
        result->pw_dir) {
        return result->pw_dir;
    }
    return "/";
}

std::string ProgramFolder() {
    std::string folder = EnvFolder("KX_PROGRAM_DIR");
#ifdef KX_TEST_BUILD
    // The build's test programs run from their own folder and find the
    // build's libraries through this; a product build never reads it.
    if (folder.empty()) {
        folder = EnvFolder("KX_TEST_PROGRAM_DIR");
    }
#endif
    if (!folder.empty()) {
        return folder;
    }
    std::vector<char> buffer(PATH_MAX + 1);
    // readlink adds no terminator; the returned length alone bounds the text.
    const ssize_t n = ::readlink("/proc/self/exe", buffer.data(), buffer.size() - 1);
    if (n <= 0) {
        return ".";
    }
    folder = FolderOfAnySep(std::string_view(buffer.data(), static_cast<size_t>(n)));
    // For a program directly in the root, such as "/app", the part before the last separator is
    // empty.
    return folder.empty() ? "/" : folder;
}

std::string AppDataFolder() {
    std::string folder = EnvFolder("KX_DATA_DIR");
    if (!folder.empty()) {
        return folder;
    }
    return PathJoin(XdgHome("XDG_DATA_HOME", ".local/share"), "kx");
}

std::string UserStateFolder() {
    return PathJoin(XdgHome("XDG_STATE_HOME", ".local/state"), "kx");
}

std::string UserConfigFolder() {
    return PathJoin(XdgHome("XDG_CONFIG_HOME", ".config"), "kx");
}

std::string DocumentsFolder() {
    std::string folder = EnvFolder("XDG_DOCUMENTS_DIR");
    if (folder.empty()) {
        folder = DocumentsFromUserDirs();
    }
    if (folder.empty()) {
        folder = PathJoin(HomeFolder(), "Documents");
    }
    return folder;
}

} // namespace plat
