/*
 * Looks for list files in the data folder and the program folder, and tells shipped files from the
 * program's own by comparing folder names as plain strings.
 */
#include "client/directory/ListFolders.h"

#include "client/core/ModulePath.h"
#include "client/core/SpecialFolders.h"
#include "platform/file/FileSystem.h"
#include "platform/file/Path.h"

namespace {

std::string WithoutSlash(std::string folder) {
    // Stops at one character, so "/" stays whole while "/a/b//" becomes "/a/b".
    while (folder.size() > 1 && folder.back() == '/') {
        folder.pop_back();
    }
    return folder;
}

} // namespace

std::string ListDataFolder() {
    const std::string folder = GetAppDataFolder();
    return folder.empty() ? std::string() : WithoutSlash(folder);
}

std::vector<std::string> FindListFiles(std::string_view pattern) {
    std::vector<std::string> folders = {ListDataFolder()};
    // When both folders are the same it is searched once, so no file is listed twice.
    if (const std::string program = GetModuleFolder(); program != folders.front()) {
        folders.push_back(program);
    }
    std::vector<std::string> paths;
    for (const std::string& folder : folders) {
        if (folder.empty()) {
            continue;
        }
        for (const std::string& name : plat::ListFiles(folder, pattern)) {
            paths.push_back(plat::PathJoin(folder, name));
        }
    }
    return paths;
}

bool IsShippedListFile(const std::string& path) {
    const std::string program = GetModuleFolder();
    // With one folder serving as both, no file counts as shipped.
    return plat::FolderOfAnySep(path) == program && program != ListDataFolder();
}
