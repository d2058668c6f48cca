/*
 * Turns a list file into the full paths of the regular files it names, and builds the names of
 * split archive parts. ReadListFiles gets the list's place and root from LocateList, loads the
 * text, cuts it with SplitListLines and walks each line down from the root in ResolveLine. A line
 * that fails to resolve is dropped silently, so the result can be shorter than the list. Folder
 * names read on the way are shared between the lines of one call, then forgotten.
 */
#include "client/playback/PlaybackList.h"

#include "platform/file/Path.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace playlist {

namespace {

// Lists are short; a bigger file is not a list we made.
constexpr off_t kMaxListBytes = 16 * 1024 * 1024;

bool HasDrive(std::string_view path) {
    return path.size() >= 2 && std::isalpha(static_cast<unsigned char>(path[0])) && path[1] == ':';
}

// The sizes are compared first because the three-iterator std::equal would otherwise read past the
// end of b.
bool EqualNoCase(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
           });
}

// The match has to end at a folder boundary: "/mnt/e" holds "/mnt/e/a.kxl" but not
// "/mnt/e2/a.kxl". The folder must not be empty, since back() is called on it.
bool IsPrefixFolder(const std::string& folder, const std::string& path) {
    return path.size() > folder.size() && path.compare(0, folder.size(), folder) == 0 &&
           (folder.back() == '/' || path[folder.size()] == '/');
}

// The topmost folder above path on the same file system.
std::string MountPointOf(const std::string& path) {
    std::error_code ec;
    fs::path at = fs::weakly_canonical(fs::path(path), ec).parent_path();
    struct stat st {};
    if (ec || ::stat(at.c_str(), &st) != 0) {
        return at.string();
    }
    const dev_t device = st.st_dev;
    // Climbs until the parent is on another device; "/" is its own parent and ends the climb too.
    // With a disc mounted at /media/disc, /media/disc/lists/a.kxl gives /media/disc.
    while (at.has_parent_path() && at.parent_path() != at) {
        struct stat up {};
        if (::stat(at.parent_path().c_str(), &up) != 0 || up.st_dev != device) {
            break;
        }
        at = at.parent_path();
    }
    return at.string();
}

// The folder a drive letter maps to that holds path (the longest one).
std::string DriveFolderHolding(const std::string& path) {
    std::string best;
    for (char letter = 'A'; letter <= 'Z'; ++letter) {
        const std::string folder = plat::ToNativePath(std::string(1, letter) + ":");
        // A letter mapped to "/" would hold every absolute path and make the whole file system the
        // root.
        if (folder.empty() || folder == "/") {
            continue;
        }
        if (IsPrefixFolder(folder, path) && folder.size() > best.size()) {
            best = folder;
        }
    }
    return best;
}

} // namespace

bool IsListFile(std::string_view path) {
    return path.size() >= 4 && EqualNoCase(path.substr(path.size() - 4), ".kxl");
}

ListLocation LocateList(const std::string& path, const std::string& programFolder) {
    ListLocation where;
    if (HasDrive(path)) {
        where.listPath = plat::ToNativePath(path);
        where.root = plat::ToNativePath(path.substr(0, 2));
        return where;
    }
    std::string native = plat::ToNativePath(path);
    if (native.empty() || native[0] != '/') {
        native = plat::PathJoin(programFolder, native);
    }
    where.listPath = native;
    where.root = DriveFolderHolding(native);
    if (where.root.empty()) {
        where.root = MountPointOf(native);
    }
    return where;
}

namespace {

// The names of the folders a list's lines have searched, so that a long list
// of names in another case reads each folder once.
using FolderNames = std::map<std::string, std::vector<std::string>>;

// try_emplace adds an empty vector and reports whether the folder is new, so a folder that cannot
// be read is remembered as empty and not tried again. The returned reference stays valid because
// std::map does not move its elements on later inserts.
const std::vector<std::string>& NamesIn(const fs::path& folder, FolderNames& cache) {
    auto [at, added] = cache.try_emplace(folder.string());
    if (added) {
        std::error_code ec;
        for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
            at->second.push_back(it->path().filename().string());
        }
        // Directory order is unspecified; sorting makes the choice among several matches
        // repeatable.
        std::sort(at->second.begin(), at->second.end());
    }
    return at->second;
}

std::optional<std::string> ResolveLine(const std::string& root, std::string_view line, FolderNames& cache) {
    // An embedded NUL would end the C string given to lstat early, so the name checked would not
    // be the name returned.
    if (line.size() > kMaxLineBytes || line.find('\0') != std::string_view::npos) {
        return std::nullopt;
    }
    // Each name below the root is checked with lstat as the walk goes, so
    // no link below it is followed; the root itself is taken as given.
    std::error_code ec;
    const fs::path base(root);
    if (root.empty() || !fs::is_directory(base, ec)) {
        return std::nullopt;
    }
    if (HasDrive(line)) {
        line.remove_prefix(2);
    }
    std::vector<std::string> names;
    std::string name;
    // Runs one step past the end with a pretended '/', which flushes the last name. Empty names
    // are skipped, so "E:\rec\\a.kxa" gives "rec" and "a.kxa", and a leading slash still starts at
    // the root.
    for (size_t i = 0; i <= line.size(); ++i) {
        const char c = i < line.size() ? line[i] : '/';
        if (c == '/' || c == '\\') {
            // Refused wherever it stands, even in "a/../b", which would end up inside the root.
            if (name == "..") {
                return std::nullopt;
            }
            if (!name.empty() && name != ".") {
                names.push_back(name);
            }
            name.clear();
        } else {
            name += c;
        }
    }
    if (names.empty()) {
        return std::nullopt;
    }
    fs::path at = base;
    for (size_t i = 0; i < names.size(); ++i) {
        const bool last = i + 1 == names.size();
        fs::path next = at / names[i];
        struct stat st {};
        if (::lstat(next.c_str(), &st) != 0) {
            // Discs burned elsewhere may differ in case: take the one name that
            // matches ignoring it (the first in name order when several do).
            const std::vector<std::string>& present = NamesIn(at, cache);
            const auto match = std::find_if(present.begin(), present.end(),
                                            [&](const std::string& candidate) { return EqualNoCase(candidate, names[i]); });
            if (match == present.end()) {
                return std::nullopt;
            }
            next = at / *match;
            if (::lstat(next.c_str(), &st) != 0) {
                return std::nullopt;
            }
        }
        if (S_ISLNK(st.st_mode)) {
            return std::nullopt;
        }
        // In "sub/a.kxa", "sub" must be a folder and "a.kxa" a regular file; devices, sockets and
        // FIFOs fail here.
        if (last ? !S_ISREG(st.st_mode) : !S_ISDIR(st.st_mode)) {
            return std::nullopt;
        }
        at = std::move(next);
    }
    return at.string();
}

} // namespace

std::optional<std::string> ResolveListLine(const std::string& root, std::string_view line) {
    FolderNames cache;
    return ResolveLine(root, line, cache);
}

std::vector<std::string> SplitListLines(std::string_view text) {
    std::vector<std::string> lines;
    size_t from = 0;
    while (from < text.size()) {
        size_t to = text.find('\n', from);
        if (to == std::string_view::npos) {
            to = text.size();
        }
        std::string_view line = text.substr(from, to - from);
        // With "a\r\nb" the cut at '\n' leaves "a\r", so the '\r' comes off here. Spaces stay part
        // of the name.
        while (!line.empty() && (line.back() == '\r' || line.back() == '\n')) {
            line.remove_suffix(1);
        }
        while (!line.empty() && (line.front() == '\r' || line.front() == '\n')) {
            line.remove_prefix(1);
        }
        if (!line.empty() && line.size() <= kMaxLineBytes) {
            lines.emplace_back(line);
        }
        from = to + 1;
    }
    return lines;
}

ListFiles ReadListFiles(const std::string& path, const std::string& programFolder) {
    const ListLocation where = LocateList(path, programFolder);
    ListFiles result;
    // Non-blocking, so that a FIFO in the list's place cannot hold the open;
    // anything but a regular file is no list.
    const int fd = ::open(where.listPath.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        return result;
    }
    struct stat st {};
    // Asked of the open descriptor, so the answer is about the very file that is read below.
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return result;
    }
    // Sized from the file but capped at kMaxListBytes; what lies beyond is not read, so a line may
    // be cut there.
    std::string text(static_cast<size_t>(std::min<off_t>(std::max<off_t>(st.st_size, 0), kMaxListBytes)), '\0');
    size_t got = 0;
    while (got < text.size()) {
        const ssize_t n = ::read(fd, text.data() + got, text.size() - got);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            break;
        }
        got += static_cast<size_t>(n);
    }
    ::close(fd);
    // A file that shrank after fstat leaves unread zero bytes at the end, which must not become
    // part of a line.
    text.resize(got);
    const std::vector<std::string> lines = SplitListLines(text);
    // Counted after empty and over-long lines are gone and before any line is looked up, so a
    // refused list costs no folder reads.
    if (lines.size() > kMaxListEntries) {
        result.tooLong = true;
        return result;
    }
    FolderNames cache;
    for (const std::string& line : lines) {
        if (auto file = ResolveLine(where.root, line, cache)) {
            result.files.push_back(std::move(*file));
        }
    }
    return result;
}

// The tooLong flag is lost here: a refused list looks the same as an empty one.
std::vector<std::string> ReadList(const std::string& path, const std::string& programFolder) {
    return ReadListFiles(path, programFolder).files;
}

bool IsRegularFile(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// The number goes before the extension, padded to two digits. A dot left of the last slash belongs
// to a folder: part 2 of "/rec.old/arc" becomes "/rec.old/arc_part02".
std::string SplitPartPath(const std::string& path, int part) {
    const size_t dot = path.rfind('.');
    const size_t slash = path.find_last_of("/\\");
    char number[8];
    std::snprintf(number, sizeof number, "%.2d", part);
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) {
        return path + "_part" + number;
    }
    return path.substr(0, dot) + "_part" + number + "." + path.substr(dot + 1);
}

} // namespace playlist
