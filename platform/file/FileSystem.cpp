/*
 * Answers questions about files and folders and changes them through POSIX calls, reporting
 * failure as false or as an empty list. ListFiles and ListDirectories share ListEntries, which
 * filters by entry type and then by MatchFileName; that handles the special Windows patterns
 * before Glob does the general matching. DeleteFile consults File's write registration and locks
 * before it unlinks. ReadFileBytes reads through File and turns its exceptions into false.
 */
#include "platform/file/FileSystem.h"

#include "platform/file/File.h"
#include "platform/text/AsciiCase.h"

#include <algorithm>
#include <cerrno>
#include <dirent.h>
#include <fcntl.h>
#include <filesystem>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

namespace plat {

namespace {

// '*' and '?' wildcards, ASCII case folded; greedy with one back-track point,
// which is enough for patterns of this kind and never runs away.
bool Glob(std::string_view pattern, std::string_view name) {
    size_t p = 0;
    size_t n = 0;
    size_t starP = std::string_view::npos;
    size_t starN = 0;
    while (n < name.size()) {
        // The star is tested before the literal comparison, because a name may itself contain '*'
        // and would otherwise use up the wildcard as an ordinary character.
        if (p < pattern.size() && pattern[p] == '*') {
            starP = p++;
            starN = n;
        } else if (p < pattern.size() && (pattern[p] == '?' || FoldAscii(pattern[p]) == FoldAscii(name[n]))) {
            ++p;
            ++n;
        } else if (starP != std::string_view::npos) {
            // On a mismatch the last star swallows one more character and matching resumes just
            // behind it. For "a*bc" against "abbc" the c fails at the second b, starN goes from 1
            // to 2, and the retry matches to the end.
            p = starP + 1;
            n = ++starN;
        } else {
            return false;
        }
    }
    // The name is used up; stars left in the pattern match an empty run, anything else there means
    // no match.
    while (p < pattern.size() && pattern[p] == '*') {
        ++p;
    }
    return p == pattern.size();
}

bool LessNoCase(const std::string& a, const std::string& b) {
    const int order = CompareNoCase(a, b);
    // Names equal but for their case fall back to byte order, so the result does not depend on the
    // order readdir delivers.
    return order != 0 ? order < 0 : a < b;
}

enum class EntryKind { File, Directory };

std::vector<std::string> ListEntries(const std::string& folder, std::string_view pattern, EntryKind kind,
                                     Links links) {
    std::vector<std::string> names;
    DIR* dir = ::opendir(folder.empty() ? "." : folder.c_str());
    if (!dir) {
        return names;
    }
    while (const dirent* entry = ::readdir(dir)) {
        const std::string_view name = entry->d_name;
        if (name == "." || name == "..") {
            continue;
        }
        if (entry->d_type == DT_LNK && links == Links::Skip) {
            continue;
        }
        bool isDir = entry->d_type == DT_DIR;
        bool isFile = entry->d_type == DT_REG;
        // Some file systems report DT_UNKNOWN, and a followed link needs the type of its target;
        // only these entries cost a stat. With Links::Skip the stat does not follow, so a link
        // found this way is neither file nor folder and drops out.
        if (entry->d_type == DT_UNKNOWN || entry->d_type == DT_LNK) {
            struct stat st {};
            const int flags = links == Links::Skip ? AT_SYMLINK_NOFOLLOW : 0;
            // A dangling link or an entry deleted meanwhile is left out; the listing goes on.
            if (::fstatat(dirfd(dir), entry->d_name, &st, flags) != 0) {
                continue;
            }
            isDir = S_ISDIR(st.st_mode);
            isFile = S_ISREG(st.st_mode);
        }
        if ((kind == EntryKind::File ? isFile : isDir) && MatchFileName(pattern, name)) {
            names.emplace_back(name);
        }
    }
    ::closedir(dir);
    std::sort(names.begin(), names.end(), LessNoCase);
    return names;
}

} // namespace

bool CreateDirectories(const std::string& path) {
    if (path.empty()) {
        return false;
    }
    std::error_code ec;
    // The error code is ignored on purpose: the check below decides, so a folder that existed
    // already counts as success.
    std::filesystem::create_directories(path, ec);
    return DirectoryExists(path);
}

bool RemoveDirectoryIfEmpty(const std::string& path) {
    // rmdir itself refuses a folder that has entries, so no separate check is needed.
    return ::rmdir(path.c_str()) == 0;
}

bool DeleteFile(const std::string& path) {
    if (IsOpenForWrite(path) || IsLockedByOther(path)) {
        // Set by hand, since no system call need have failed here; callers can read errno as after
        // a failed unlink.
        errno = EBUSY;
        return false;
    }
    return ::unlink(path.c_str()) == 0;
}

bool MoveFileReplace(const std::string& from, const std::string& to) {
    // rename never copies: between file systems it fails with EXDEV and the source stays where it
    // is.
    return ::rename(from.c_str(), to.c_str()) == 0;
}

bool FileExists(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

bool IsSymlink(const std::string& path) {
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode);
}

bool GetChangeTimes(const std::string& path, int64_t& modifiedNs, int64_t& changedNs) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) {
        return false;
    }
    // The seconds are widened to 64 bits before multiplying; 2 s and 5 ns give 2000000005.
    modifiedNs = int64_t{st.st_mtim.tv_sec} * 1000000000 + st.st_mtim.tv_nsec;
    changedNs = int64_t{st.st_ctim.tv_sec} * 1000000000 + st.st_ctim.tv_nsec;
    return true;
}

bool TouchFile(const std::string& path) {
    // A null time argument means now for both access and modification time; the kernel updates the
    // change time itself.
    return ::utimensat(AT_FDCWD, path.c_str(), nullptr, AT_SYMLINK_NOFOLLOW) == 0;
}

bool DirectoryExists(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool MatchFileName(std::string_view pattern, std::string_view name) {
    if (pattern.empty()) {
        return false;
    }
    // Glob would insist on a real dot here and refuse a name such as "README".
    if (pattern == "*.*") {
        return true;
    }
    if (pattern.back() == '.' && pattern != "." && pattern != "..") {
        // "*." and "name." select names without an extension.
        while (!pattern.empty() && pattern.back() == '.') {
            pattern.remove_suffix(1);
        }
        // With its final dots removed the pattern no longer excludes extensions, so this test
        // does: "*." has become "*" and takes "Makefile" but not "a.txt".
        if (name.find('.') != std::string_view::npos) {
            return false;
        }
    }
    return Glob(pattern, name);
}

std::vector<std::string> ListFiles(const std::string& folder, std::string_view pattern, Links links) {
    return ListEntries(folder, pattern, EntryKind::File, links);
}

std::vector<std::string> ListDirectories(const std::string& folder, std::string_view pattern, Links links) {
    return ListEntries(folder, pattern, EntryKind::Directory, links);
}

bool GetDiskSpace(const std::string& path, DiskSpace& space) {
    struct statvfs vfs {};
    if (::statvfs(path.c_str(), &vfs) != 0) {
        return false;
    }
    // f_bavail leaves out the blocks reserved for root. Both counts are in units of f_frsize: 1000
    // blocks of 4096 give 4096000 bytes.
    space.freeBytes = static_cast<uint64_t>(vfs.f_bavail) * vfs.f_frsize;
    space.totalBytes = static_cast<uint64_t>(vfs.f_blocks) * vfs.f_frsize;
    return true;
}

bool ReadAllFromFd(int fd, std::string& text) {
    text.clear();
    char buffer[65536];
    while (true) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            // Bytes read before the error stay in text; only the result tells that they are
            // incomplete.
            return false;
        }
        if (n == 0) {
            return true;
        }
        text.append(buffer, static_cast<size_t>(n));
    }
}

bool ReadFileBytes(const std::string& path, uint32_t openFlags, uint64_t maxBytes,
                   std::vector<uint8_t>& bytes) {
    bytes.clear();
    try {
        File file;
        if (!file.Open(path, openFlags)) {
            return false;
        }
        const uint64_t length = file.GetLength();
        // Checked before the buffer is sized, so an oversized file claims no memory.
        if (length > maxBytes) {
            return false;
        }
        bytes.resize(static_cast<size_t>(length));
        // A file that shrank after GetLength gives a short read and thus false; bytes appended
        // since then are not read.
        return file.Read(bytes.data(), bytes.size()) == bytes.size();
    } catch (const FileException&) {
        return false;
    }
}

} // namespace plat
