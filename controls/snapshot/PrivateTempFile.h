#pragma once

#include <string>

namespace kxsnap {

// A file of our own for the editor's copy of a snapshot: made in a new
// folder that only we may enter (0700), the file itself 0600; both go when
// the object does.
class PrivateTempFile {
public:
    // suffix: the file's extension with its dot (".bmp").
    explicit PrivateTempFile(const std::string& suffix);
    ~PrivateTempFile();
    PrivateTempFile(const PrivateTempFile&) = delete;
    PrivateTempFile& operator=(const PrivateTempFile&) = delete;

    bool IsOpen() const { return !path_.empty(); }
    const std::string& Path() const { return path_; }
    const std::string& Folder() const { return folder_; }

private:
    std::string folder_;
    std::string path_;
};

} // namespace kxsnap
