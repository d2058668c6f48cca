#pragma once

#include <string>
#include <vector>

// The snapshot files of a folder (no windows).
namespace kxsnap {

struct SnapshotFile {
    std::string path; // full path
    std::string title; // the file name without folder and ".kx3"
};

// The ".kx3" files of the folder (extension in any case, regular files only;
// a link is not followed, whatever it points at),
// in name order ignoring case. Empty when the folder cannot be read.
std::vector<SnapshotFile> ListSnapshotFiles(const std::string& folder);

// Creates the folder when it is missing, one level only (its parent must
// exist); failures are ignored. True when the folder exists afterwards.
bool EnsureFolder(const std::string& folder);

// Removes the file; false when it did not go (already gone counts as gone).
bool RemoveFile(const std::string& path);

} // namespace kxsnap
