#pragma once

#include <cstdint>
#include <string>

namespace kxdisc {

// One file of a disc's lists: its path on this machine. Its name is the part
// after the last separator ('/' or '\'), the whole path when there is none.
class FileEntry {
public:
    FileEntry() = default;
    explicit FileEntry(std::string path) : m_path(std::move(path)) {}

    const std::string& Path() const { return m_path; }
    std::string Name() const;
    // Bytes the file takes on a disc: whole 2048-byte sectors plus one, so a
    // file of 4096 bytes counts 6144; 0 when it cannot be read or is empty.
    uint64_t SizeOnDisc() const;
    // The file can be opened for reading now.
    bool CanRead() const;

private:
    std::string m_path;
};

// Disc bytes of a file of this many bytes, as SizeOnDisc counts them.
uint64_t DiscBytesOfFileSize(uint64_t size);

} // namespace kxdisc
