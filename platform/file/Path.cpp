/*
 * Joins, splits and converts paths purely as text, without asking the file system whether anything
 * exists. The splitting functions and ToNativePath accept both separators, while PathJoin knows
 * only '/'. SetDriveRoot and ToNativePath share one process-wide table of drive roots under a
 * mutex, so a new root affects only later conversions.
 */
#include "platform/file/Path.h"

#include <array>
#include <mutex>

namespace plat {

namespace {

// One slot per letter, A at index 0; an empty string marks an unmapped drive, which stands for
// "/".
struct DriveMap {
    std::mutex mutex;
    std::array<std::string, 26> roots;
};

DriveMap& Drives() {
    // Built on first use, so initializers of other globals can already convert paths.
    static DriveMap map;
    return map;
}

int DriveIndex(char letter) {
    if (letter >= 'a' && letter <= 'z') {
        return letter - 'a';
    }
    if (letter >= 'A' && letter <= 'Z') {
        return letter - 'A';
    }
    return -1;
}

bool IsSep(char c) {
    return c == '/' || c == '\\';
}

size_t LastSep(std::string_view path) {
    return path.find_last_of("/\\");
}

} // namespace

std::string PathJoin(std::string_view a, std::string_view b) {
    if (b.empty()) {
        return std::string(a);
    }
    if (a.empty() || b.front() == '/') {
        return std::string(b);
    }
    std::string joined(a);
    while (joined.size() > 1 && joined.back() == '/') {
        joined.pop_back();
    }
    if (joined.back() != '/') {
        joined += '/';
    }
    joined += b;
    return joined;
}

std::string BaseNameAnySep(std::string_view path) {
    const size_t sep = LastSep(path);
    return std::string(sep == std::string_view::npos ? path : path.substr(sep + 1));
}

std::string FolderOfAnySep(std::string_view path) {
    const size_t sep = LastSep(path);
    // "/a" gives an empty string just as "a" does; a caller that cares must check for the leading
    // slash itself.
    return sep == std::string_view::npos ? std::string() : std::string(path.substr(0, sep));
}

std::string ToNativePath(std::string_view path) {
    std::string result;
    if (path.size() >= 2 && path[1] == ':' && DriveIndex(path[0]) >= 0) {
        std::string root;
        {
            auto& drives = Drives();
            std::lock_guard guard(drives.mutex);
            // Copied under the lock, so the conversion below runs without holding it.
            root = drives.roots[static_cast<size_t>(DriveIndex(path[0]))];
        }
        result = root.empty() ? "/" : root;
        // With this slash in place the loop below drops the separator after the colon: for the
        // root "/mnt/c", "C:\a\b" becomes "/mnt/c/a/b", and so does "C:a\b".
        if (result.back() != '/') {
            result += '/';
        }
        path.remove_prefix(2);
    }
    for (const char c : path) {
        if (IsSep(c)) {
            if (result.empty() || result.back() != '/') {
                result += '/';
            }
        } else {
            result += c;
        }
    }
    while (result.size() > 1 && result.back() == '/') {
        result.pop_back();
    }
    return result;
}

void SetDriveRoot(char driveLetter, std::string_view folder) {
    const int index = DriveIndex(driveLetter);
    if (index < 0) {
        return;
    }
    auto& drives = Drives();
    std::lock_guard guard(drives.mutex);
    drives.roots[static_cast<size_t>(index)] = std::string(folder);
}

} // namespace plat
