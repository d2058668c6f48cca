#pragma once

#include <string>

struct Iso_Image;

namespace plat::disc {

// A file-system image being put together: ISO 9660 level 3 (files above
// 4 GiB in several extents) with Joliet and Rock Ridge names, volume id =
// the disc's label. Files are read from their source paths while the image
// is written. Image paths are absolute ("/a/b"); an empty, "." or ".."
// component is refused, so nothing lands outside the root. One thread at a
// time.
class DiscImage {
public:
    explicit DiscImage(const std::string& volumeId);
    ~DiscImage();

    DiscImage(const DiscImage&) = delete;
    DiscImage& operator=(const DiscImage&) = delete;

    bool IsValid() const { return m_image != nullptr; }

    // Creates the folder and its parents; a folder that exists already is fine.
    bool AddFolder(const std::string& imagePath);
    // Adds the file at imagePath (its folder must exist). False when the path
    // is refused, the name is taken or the source cannot be read.
    bool AddFile(const std::string& imagePath, const std::string& sourcePath);

    Iso_Image* Handle() const { return m_image; }

private:
    Iso_Image* m_image = nullptr;
};

// True when every component of an absolute image path is a usable name.
bool IsSafeImagePath(const std::string& imagePath);

} // namespace plat::disc
