#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

// Archive lists (".kxl", written to discs) and split archives. The lines of
// a list come from a disc, so they are outside input: each one resolves only
// to a regular file under the root that holds the list (the folder a drive
// letter maps to, or the mount point of the list's file system), never
// through "..", a symbolic link or an absolute escape.
namespace playlist {

// Lines longer than this are skipped whole.
inline constexpr size_t kMaxLineBytes = 4096;

// A list naming more files than this is refused whole: each one costs a
// header read on the user-interface thread, and no disc we write holds more
// (a 50 GB disc of the smallest recording files names about 3,200).
inline constexpr size_t kMaxListEntries = 4096;

// True for a path whose extension is ".kxl" in any case.
bool IsListFile(std::string_view path);

// The native path of a list and the root its lines resolve under. A path
// with a drive ("E:\index.kxl") uses the drive's folder as root; a path
// without one is taken from programFolder when relative, and its root is the
// mount point of the file system holding it.
struct ListLocation {
    std::string listPath;
    std::string root;
};
ListLocation LocateList(const std::string& path, const std::string& programFolder);

// One line of a list resolved under root: '\' as '/', a drive prefix
// dropped, each name taken as written or, when that is missing, the one name
// of the folder that matches it ignoring case. None when the line leads
// outside root, through a symbolic link, or to anything but a regular file.
std::optional<std::string> ResolveListLine(const std::string& root, std::string_view line);

// The lines of a list's text, "\r" and "\n" stripped, over-long and empty
// lines skipped.
std::vector<std::string> SplitListLines(std::string_view text);

// Every file the list names that resolves (in list order); an unreadable
// list, or one that is not a regular file (a FIFO would block the open),
// gives none.
std::vector<std::string> ReadList(const std::string& path, const std::string& programFolder);

// As ReadList; tooLong when the list has more than kMaxListEntries lines,
// and then no files.
struct ListFiles {
    std::vector<std::string> files;
    bool tooLong = false;
};
ListFiles ReadListFiles(const std::string& path, const std::string& programFolder);

// True for a path that names a regular file (following links). Checked
// before a file is opened for reading, as the open of a FIFO waits for a writer.
bool IsRegularFile(const std::string& path);

// Part n (2..98) of a split archive: "dir/arc.kxa" -> "dir/arc_part02.kxa".
std::string SplitPartPath(const std::string& path, int part);
inline constexpr int kLastSplitPart = 98;

} // namespace playlist
