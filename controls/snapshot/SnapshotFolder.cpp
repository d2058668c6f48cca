/*
 * Lists, creates and removes snapshot files on disk. The file-system calls take a std::error_code,
 * so a disk error shows as an empty or shorter list, or as false, not as an exception. Nothing is
 * kept between calls; ListSnapshotFiles reads the folder afresh each time.
 */
#include "controls/snapshot/SnapshotFolder.h"

#include "controls/snapshot/SnapshotNames.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <system_error>

namespace kxsnap {

namespace fs = std::filesystem;

namespace {

std::string Lower(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

} // namespace

std::vector<SnapshotFile> ListSnapshotFiles(const std::string& folder) {
    std::vector<SnapshotFile> files;
    std::error_code ec;
    fs::directory_iterator it(folder, ec);
    if (ec) {
        return files;
    }
    const std::string extension(kSnapshotExtension);
    for (; it != fs::directory_iterator(); it.increment(ec)) {
        if (ec) {
            break;
        }
        // The entry itself, not what a link in the folder points at.
        std::error_code typeError;
        if (it->symlink_status(typeError).type() != fs::file_type::regular) {
            continue;
        }
        const std::string name = it->path().filename().string();
        // A bare ".kx3" is skipped too, as its title would be empty; "Gate.KX3" passes and gets
        // the title "Gate".
        if (name.size() <= extension.size() ||
            Lower(name.substr(name.size() - extension.size())) != extension) {
            continue;
        }
        files.push_back({it->path().string(), name.substr(0, name.size() - extension.size())});
    }
    std::sort(files.begin(), files.end(), [](const SnapshotFile& a, const SnapshotFile& b) {
        const std::string la = Lower(a.title);
        const std::string lb = Lower(b.title);
        // Titles that differ only in case fall back to byte order, so "Gate" comes before "gate"
        // on every run.
        return la != lb ? la < lb : a.title < b.title;
    });
    return files;
}

bool EnsureFolder(const std::string& folder) {
    std::error_code ec;
    fs::create_directory(folder, ec);
    return fs::is_directory(folder, ec);
}

bool RemoveFile(const std::string& path) {
    std::error_code ec;
    fs::remove(path, ec);
    // fs::remove sets no error for a missing file, so one already gone yields true.
    return !ec && !fs::exists(path, ec);
}

} // namespace kxsnap
