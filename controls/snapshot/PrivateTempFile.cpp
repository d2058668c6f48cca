/*
 * Creates the folder and the file with mkdtemp and mkstemps, which pick unused names, and leaves
 * both members empty on failure, so that they tell the destructor what to remove.
 */
#include "controls/snapshot/PrivateTempFile.h"

#include <QDir>

#include <cstdlib>
#include <unistd.h>
#include <vector>

namespace kxsnap {

PrivateTempFile::PrivateTempFile(const std::string& suffix) {
    std::string folderTemplate = QDir::tempPath().toStdString() + "/kxsnapshot-XXXXXX";
    std::vector<char> folder(folderTemplate.begin(), folderTemplate.end());
    folder.push_back('\0');
    // mkdtemp makes the folder 0700.
    if (!mkdtemp(folder.data())) {
        return;
    }
    folder_ = folder.data();
    const std::string fileTemplate = folder_ + "/edit-XXXXXX" + suffix;
    std::vector<char> file(fileTemplate.begin(), fileTemplate.end());
    file.push_back('\0');
    // mkstemps makes the file 0600.
    const int fd = mkstemps(file.data(), static_cast<int>(suffix.size()));
    if (fd < 0) {
        // Without a file the folder is of no use; clearing the name keeps the destructor from
        // removing it again.
        rmdir(folder_.c_str());
        folder_.clear();
        return;
    }
    close(fd);
    path_ = file.data();
}

PrivateTempFile::~PrivateTempFile() {
    if (!path_.empty()) {
        unlink(path_.c_str());
    }
    if (!folder_.empty()) {
        // Comes after the unlink because rmdir removes only an empty folder.
        rmdir(folder_.c_str());
    }
}

} // namespace kxsnap
