#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace plat {

// Creates the folder and any missing parents (mode 0755 less the umask).
// True when the folder exists afterwards.
bool CreateDirectories(const std::string& path);
// Removes the folder when it is empty; false otherwise.
bool RemoveDirectoryIfEmpty(const std::string& path);
// Deletes a file. Like Windows, a file that is open for writing (in this
// process, or locked by another one) is not deleted. False on any failure.
bool DeleteFile(const std::string& path);
// Renames within a file system, replacing the target. False on failure.
bool MoveFileReplace(const std::string& from, const std::string& to);

// Reads an open descriptor from its position to the end (retrying on EINTR);
// false on a read error.
bool ReadAllFromFd(int fd, std::string& text);

// Reads a whole file opened with File::Open's flags (modeRead and a share
// mode, say). False when it cannot be opened, is longer than maxBytes, or
// cannot be read to its end; bytes then holds nothing useful.
bool ReadFileBytes(const std::string& path, uint32_t openFlags, uint64_t maxBytes,
                   std::vector<uint8_t>& bytes);

bool FileExists(const std::string& path);      // a regular file (symlinks followed)
bool DirectoryExists(const std::string& path); // a folder (symlinks followed)
bool IsSymlink(const std::string& path);       // the name itself is a symbolic link
// Last change of the contents (for a folder: of its list of names) and of the
// inode (also set by a rename), in nanoseconds; false when it cannot be asked.
bool GetChangeTimes(const std::string& path, int64_t& modifiedNs, int64_t& changedNs);
// Sets the name's modification and change times to now (a link itself, never
// its target); false when it cannot.
bool TouchFile(const std::string& path);

// Windows file-name wildcards: '*' any run, '?' one character, ASCII letters
// compared without case; "*.*" matches every name (also names without a dot)
// and a pattern ending in "." matches names without an extension.
bool MatchFileName(std::string_view pattern, std::string_view name);

// Whether a listing names symbolic links by what they point at, or leaves
// them out (a store that must never be led outside itself).
enum class Links { Follow, Skip };

// Names (not paths) of the regular files in folder whose name matches the
// pattern, ordered without regard to case. Empty when the folder is missing.
std::vector<std::string> ListFiles(const std::string& folder, std::string_view pattern = "*",
                                   Links links = Links::Follow);
// Names of the sub-folders (without "." and ".."), same order and matching.
std::vector<std::string> ListDirectories(const std::string& folder, std::string_view pattern = "*",
                                         Links links = Links::Follow);

struct DiskSpace {
    uint64_t freeBytes = 0;  // available to this user (Windows' "free to caller")
    uint64_t totalBytes = 0; // size of the file system
};
// Space of the file system that holds path; false when it cannot be asked.
bool GetDiskSpace(const std::string& path, DiskSpace& space);

} // namespace plat
