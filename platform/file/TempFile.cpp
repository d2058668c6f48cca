/*
 * Replaces files by writing a temporary one and renaming it over the target, so that the target
 * name shows either the old contents or the complete new ones. AtomicWriteFile runs the steps in
 * order: Create, SetMode, Write, CommitTo. A TempFile owns the open file and its name; a non-empty
 * m_path means the name is still to be deleted. CommitTo and Keep clear it, otherwise the
 * destructor removes the file.
 */
#include "platform/file/TempFile.h"

#include "platform/file/Path.h"

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>
#include <vector>

namespace plat {

namespace {

// The folder that holds path: "/" for a file in the root, "." for a bare name.
std::string ContainingFolder(const std::string& path) {
    std::string folder = FolderOfAnySep(path);
    if (folder.empty()) {
        folder = path.rfind('/', 0) == 0 ? "/" : ".";
    }
    return folder;
}

} // namespace

TempFile::TempFile(const std::string& folder, std::string_view prefix) {
    FileException error;
    if (!Create(folder, prefix, &error)) {
        throw error;
    }
}

TempFile::~TempFile() {
    Discard();
}

TempFile::TempFile(TempFile&& other) noexcept
    : m_file(std::move(other.m_file)), m_path(std::move(other.m_path)) {
    // A moved-from string may keep its text; left in place, the other object's destructor would
    // delete the file that now belongs here.
    other.m_path.clear();
}

TempFile& TempFile::operator=(TempFile&& other) noexcept {
    if (this != &other) {
        Discard();
        m_file = std::move(other.m_file);
        m_path = std::move(other.m_path);
        other.m_path.clear();
    }
    return *this;
}

bool TempFile::Create(const std::string& folder, std::string_view prefix, FileException* error) noexcept {
    Discard();
    try {
        std::string pattern = PathJoin(folder.empty() ? "." : folder, prefix);
        pattern += "XXXXXX";
        // mkostemp overwrites the six X in place with the name it chose, hence a writable copy
        // with its own terminator.
        std::vector<char> name(pattern.begin(), pattern.end());
        name.push_back('\0');
        const int fd = ::mkostemp(name.data(), O_CLOEXEC);
        if (fd < 0) {
            if (error) {
                *error = FileException::FromOsError(errno, pattern);
            }
            return false;
        }
        m_path = name.data();
        m_file.AdoptDescriptor(fd, m_path);
        return true;
    } catch (...) {
        if (error) {
            // Only the numbers are set: storing a file name could allocate and throw again.
            error->m_cause = FileException::genericException;
            error->m_lOsError = ENOMEM;
        }
        return false;
    }
}

void TempFile::SetMode(uint32_t mode) {
    // fchmod ignores the umask. The mask cuts off the file type bits, so an st_mode of 0100644 is
    // applied as 0644.
    if (::fchmod(m_file.Handle(), static_cast<mode_t>(mode & 07777)) != 0) {
        FileException::ThrowOsError(errno, m_path);
    }
}

void TempFile::CommitTo(const std::string& targetPath) {
    try {
        // The data must reach the disk before the rename, or a power failure could leave the
        // target name on an incomplete file. Closing comes first too, so that an error it reports
        // still leaves the target untouched.
        m_file.Flush(true);
        m_file.Close();
        if (::rename(m_path.c_str(), targetPath.c_str()) != 0) {
            FileException::ThrowOsError(errno, targetPath);
        }
    } catch (...) {
        Discard();
        throw;
    }
    // The temporary name is gone; clearing it keeps Discard from deleting a later file of that
    // name.
    m_path.clear();
    // The rename is only durable once the folder itself is on disk.
    SyncDirectory(ContainingFolder(targetPath));
}

void TempFile::Keep() {
    // When Close throws, m_path is still set and the destructor removes the file.
    m_file.Close();
    m_path.clear();
}

void TempFile::Discard() noexcept {
    m_file.Abort();
    // An empty path leaves nothing to delete, so repeated calls do no harm.
    if (!m_path.empty()) {
        ::unlink(m_path.c_str());
        m_path.clear();
    }
}

std::string AtomicWriteTempPrefix(std::string_view path) {
    // Hidden, and named after the file it replaces.
    std::string prefix = ".";
    prefix += BaseNameAnySep(path);
    prefix += ".tmp";
    return prefix;
}

bool SyncDirectory(const std::string& folder) {
    // fsync needs a descriptor, and a folder can only be opened for reading.
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) {
        return false;
    }
    const bool ok = ::fsync(fd) == 0;
    ::close(fd);
    return ok;
}

bool AtomicWriteFile(const std::string& path, std::span<const uint8_t> bytes, uint32_t newFileMode,
                     FileException* error) {
    return AtomicWriteFile(path, std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()),
                           newFileMode, error);
}

bool AtomicWriteFile(const std::string& path, std::string_view bytes, uint32_t newFileMode,
                     FileException* error) {
    try {
        TempFile temp;
        // The target's own folder keeps both names on one file system, as rename requires.
        if (!temp.Create(ContainingFolder(path), AtomicWriteTempPrefix(path), error)) {
            return false;
        }
        struct stat st {};
        // The rename puts a new inode in place of the old one, so an existing target's permission
        // bits are carried over by hand; newFileMode counts only when stat fails.
        temp.SetMode(::stat(path.c_str(), &st) == 0 ? st.st_mode : newFileMode);
        temp.GetFile().Write(bytes.data(), bytes.size());
        temp.CommitTo(path);
        return true;
    } catch (const FileException& e) {
        // Create fills error itself; failures of the later steps arrive here as exceptions.
        if (error) {
            *error = e;
        }
        return false;
    }
}

} // namespace plat
