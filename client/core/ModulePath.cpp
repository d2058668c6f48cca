/*
 * Finds the running program's name through the /proc/self/exe link and its folder through the
 * platform layer, and splits paths at either kind of slash.
 */
#include "client/core/ModulePath.h"

#include <climits>

#include <unistd.h>

#include "platform/file/KnownFolders.h"
#include "platform/file/Path.h"

namespace {

std::string ExecutablePath() {
    char path[PATH_MAX];
    // readlink adds no terminating NUL, so the text is built from the returned length.
    const ssize_t length = readlink("/proc/self/exe", path, sizeof(path) - 1);
    if (length <= 0) {
        return {};
    }
    return std::string(path, static_cast<size_t>(length));
}

} // namespace

std::string GetModuleName() {
    return GetFileNameFromPath(ExecutablePath());
}

std::string GetModuleFolder() {
    std::string folder = plat::ProgramFolder();
    // A lone "/" stays, so the root folder does not become empty.
    while (folder.size() > 1 && (folder.back() == '/' || folder.back() == '\\')) {
        folder.pop_back();
    }
    return folder;
}

std::string GetFileNameFromPath(const std::string& path) {
    return plat::BaseNameAnySep(path);
}

std::string GetFolderFromPath(const std::string& path) {
    const size_t separator = path.find_last_of("/\\");
    return separator == std::string::npos ? path : path.substr(0, separator);
}
