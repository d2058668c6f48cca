#include "platform/registry/RegStore.h"

#include "platform/file/FileSystem.h"
#include "platform/file/Path.h"
#include "platform/file/TempFile.h"
#include "platform/registry/RegistryTypes.h"

#include <cerrno>
#include <fcntl.h>
#include <string_view>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace plat::detail {

namespace {

long ToRegError(const FileException& e) {
    return e.m_cause == FileException::accessDenied ? ERROR_ACCESS_DENIED : ERROR_WRITE_FAULT;
}

} // namespace

RegStore::Identity RegStore::IdentityOf(const struct stat& s) {
    return Identity{true,
                    static_cast<uint64_t>(s.st_dev),
                    static_cast<uint64_t>(s.st_ino),
                    static_cast<int64_t>(s.st_size),
                    static_cast<int64_t>(s.st_mtim.tv_sec),
                    static_cast<int64_t>(s.st_mtim.tv_nsec),
                    static_cast<int64_t>(s.st_ctim.tv_sec),
                    static_cast<int64_t>(s.st_ctim.tv_nsec)};
}

RegStore::RegStore(std::string filePath, std::string rootName, uint32_t newFileMode)
    : m_path(std::move(filePath)), m_rootName(std::move(rootName)), m_newFileMode(newFileMode),
      m_root(std::make_unique<RegNode>()) {
    std::string folder = FolderOfAnySep(m_path);
    m_folder = folder.empty() ? std::string(1, '.') : std::move(folder);
}

RegStore::~RegStore() {
    if (m_lockFd >= 0 && m_lockPid == ::getpid()) {
        ::close(m_lockFd);
    }
    HoldFile(-1);
}

void RegStore::HoldFile(int fd) {
    if (m_heldFd >= 0) {
        ::close(m_heldFd);
    }
    m_heldFd = fd;
}

RegNode& RegStore::Current() {
    Refresh();
    return *m_root;
}

void RegStore::Refresh() {
    struct stat st {};
    if (::stat(m_path.c_str(), &st) != 0) {
        if (!m_loaded || m_identity.exists) {
            m_root = std::make_unique<RegNode>();
            m_identity = Identity{};
            m_loaded = true;
            HoldFile(-1);
        }
        return;
    }
    if (m_loaded && IdentityOf(st) == m_identity) {
        return;
    }

    auto fresh = std::make_unique<RegNode>();
    Identity identity = IdentityOf(st);
    const int fd = ::open(m_path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd >= 0) {
        // The identity of what was actually read: the file may have been
        // replaced between stat and open.
        if (::fstat(fd, &st) == 0) {
            identity = IdentityOf(st);
        }
    }
    std::string text;
    const bool read = fd >= 0 && ReadAllFromFd(fd, text);
    if (read) {
        ParseRegText(text, m_rootName, *fresh);
    }
    // Holding the file open keeps its inode from being reused by a later
    // version, so an unchanged device and inode really mean the same file.
    HoldFile(fd);
    m_root = std::move(fresh);
    m_identity = identity;
    // A file that could not be read is tried again next time; until then
    // Modify writes nothing, as the empty tree would replace its contents.
    m_loaded = read;
}

bool RegStore::CanWrite() {
    if (!DirectoryExists(m_folder) && !CreateDirectories(m_folder)) {
        return false;
    }
    if (::faccessat(AT_FDCWD, m_folder.c_str(), W_OK | X_OK, AT_EACCESS) != 0) {
        return false;
    }
    // An administrator may also mark the file itself read-only.
    return ::faccessat(AT_FDCWD, m_path.c_str(), F_OK, AT_EACCESS) != 0 ||
           ::faccessat(AT_FDCWD, m_path.c_str(), W_OK, AT_EACCESS) == 0;
}

bool RegStore::LockForWrite() {
    // A forked child shares the parent's lock descriptor, and flock does not
    // exclude holders of one open file description: take our own.
    if (m_lockFd >= 0 && m_lockPid != ::getpid()) {
        ::close(m_lockFd);
        m_lockFd = -1;
    }
    if (m_lockFd < 0) {
        const std::string lockPath = m_path + ".lock";
        m_lockFd = ::open(lockPath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, m_newFileMode);
        if (m_lockFd < 0) {
            m_lockFd = ::open(lockPath.c_str(), O_RDONLY | O_CLOEXEC);
        }
        if (m_lockFd < 0) {
            return false;
        }
        m_lockPid = ::getpid();
    }
    while (::flock(m_lockFd, LOCK_EX) != 0) {
        if (errno != EINTR) {
            return false;
        }
    }
    return true;
}

void RegStore::Unlock() {
    if (m_lockFd >= 0) {
        ::flock(m_lockFd, LOCK_UN);
    }
}

void RegStore::RemoveStaleTemporaries() {
    // Called with the lock file held: every writer keeps its temporary file
    // only while it holds the lock, so any left now belongs to a dead writer.
    const std::string prefix = AtomicWriteTempPrefix(m_path);
    for (const auto& name : ListFiles(m_folder, prefix + "*")) {
        if (name.compare(0, prefix.size(), prefix) == 0) {
            ::unlink(PathJoin(m_folder, name).c_str());
        }
    }
}

long RegStore::Modify(const std::function<long(RegNode& root, bool& changed)>& change) {
    if (!CanWrite()) {
        return ERROR_ACCESS_DENIED;
    }
    if (!LockForWrite()) {
        return ERROR_LOCK_VIOLATION;
    }
    struct Unlocker {
        RegStore* store;
        ~Unlocker() { store->Unlock(); }
    } unlocker{this};

    Refresh();
    if (!m_loaded) {
        return ERROR_ACCESS_DENIED; // the file is there but could not be read
    }
    if (!m_cleaned) {
        RemoveStaleTemporaries();
        m_cleaned = true;
    }

    bool changed = false;
    const long result = change(*m_root, changed);
    if (result != ERROR_SUCCESS || !changed) {
        return result;
    }

    FileException error;
    if (!AtomicWriteFile(m_path, SerializeRegText(*m_root, m_rootName), m_newFileMode, &error)) {
        m_loaded = false; // the tree holds a change the file does not
        return ToRegError(error);
    }
    // Other writers wait for our lock, so what is there now is what we wrote.
    struct stat st {};
    const int fd = ::open(m_path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd >= 0 && ::fstat(fd, &st) == 0) {
        m_identity = IdentityOf(st);
        HoldFile(fd);
    } else {
        if (fd >= 0) {
            ::close(fd);
        }
        m_loaded = false;
    }
    return ERROR_SUCCESS;
}

} // namespace plat::detail
