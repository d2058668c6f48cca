#pragma once

#include "platform/file/File.h"

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace plat {

// A private temporary file (mkstemp, mode 0600) in a given folder. It is
// removed when the object goes away unless it was committed over its target
// or kept. Use File() for reading and writing.
class TempFile {
public:
    TempFile() = default;
    // Creates "<folder>/<prefix>XXXXXX"; throws FileException on failure.
    TempFile(const std::string& folder, std::string_view prefix);
    ~TempFile();

    TempFile(TempFile&& other) noexcept;
    TempFile& operator=(TempFile&& other) noexcept;
    TempFile(const TempFile&) = delete;
    TempFile& operator=(const TempFile&) = delete;

    // Non-throwing form of the constructor.
    bool Create(const std::string& folder, std::string_view prefix, FileException* error = nullptr) noexcept;

    File& GetFile() { return m_file; }
    const std::string& GetPath() const { return m_path; }
    bool IsActive() const { return !m_path.empty(); }

    // Gives the file the permission bits mode (e.g. those of the file it replaces).
    void SetMode(uint32_t mode);
    // fsync, close, rename over targetPath, fsync the folder. Throws FileException;
    // on failure the temporary file is removed.
    void CommitTo(const std::string& targetPath);
    // Closes the file and leaves it in place under its temporary name.
    void Keep();
    // Closes and removes the file now (also done by the destructor).
    void Discard() noexcept;

private:
    File m_file;
    std::string m_path;
};

// Replaces path with bytes so that a crash at any moment leaves either the old
// or the new content: a temporary file in the same folder, fsync, rename, fsync
// of the folder. An existing file keeps its permission bits; a new one gets
// newFileMode. False on failure (cause in *error when given).
bool AtomicWriteFile(const std::string& path, std::span<const uint8_t> bytes, uint32_t newFileMode = 0600,
                     FileException* error = nullptr);
bool AtomicWriteFile(const std::string& path, std::string_view bytes, uint32_t newFileMode = 0600,
                     FileException* error = nullptr);

// The name prefix (".<name>.tmp") of the temporary files AtomicWriteFile makes
// for path, so that ones a killed writer left behind can be found again.
std::string AtomicWriteTempPrefix(std::string_view path);

// fsync of a folder, so a rename in it is durable. False on failure.
bool SyncDirectory(const std::string& folder);

} // namespace plat
