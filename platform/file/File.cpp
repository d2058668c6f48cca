/*
 * Implements a file handle on a POSIX descriptor, with Windows-like sharing rules for writers.
 * Open checks the file, then registers a writer by device and inode and takes a lock on the whole
 * file, and truncates only after that. Close and Abort both go through Release, which takes the
 * entry out of the registry again; closing the descriptor drops the lock. The registry is shared
 * by all threads under its mutex, while a File object has no lock of its own.
 */
#include "platform/file/File.h"

#include <cerrno>
#include <fcntl.h>
#include <map>
#include <mutex>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace plat {

namespace {

// Files this process holds open for writing, by device and inode, so that
// "is it live?" does not depend on how the path was spelled.
struct WriteRegistry {
    // Guards files; Open holds it from the lookup to the insertion, so two threads cannot both
    // register one file.
    std::mutex mutex;
    std::map<std::pair<uint64_t, uint64_t>, std::string> files;
};

WriteRegistry& Writers() {
    // Never destroyed: File objects with static storage may close after exit
    // handlers have run.
    static WriteRegistry* registry = new WriteRegistry;
    return *registry;
}

// Tries for a write lock without waiting; a conflict comes back in err. The lock belongs to the
// open file description, so closing another descriptor of the same file does not drop it, as it
// would with classic POSIX locks.
bool LockWholeFile(int fd, int& err) {
    struct flock lock {};
    lock.l_type = F_WRLCK;
    lock.l_whence = SEEK_SET;
    lock.l_start = 0;
    // Length 0 reaches to the end of the file, however far it grows.
    lock.l_len = 0;
    while (fcntl(fd, F_OFD_SETLK, &lock) != 0) {
        if (errno == EINTR) {
            continue;
        }
        err = errno;
        return false;
    }
    return true;
}

// Tells a missing folder from a missing file after ENOENT. "a.txt" has no slash and counts as
// being in the current folder; "/a.txt" gives "/", and "/x/a.txt" gives "/x".
bool ParentFolderExists(const std::string& path) {
    const size_t sep = path.find_last_of('/');
    if (sep == std::string::npos) {
        return true;
    }
    const std::string folder = sep == 0 ? std::string(1, '/') : path.substr(0, sep);
    struct stat st {};
    return ::stat(folder.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

} // namespace

File::File(const std::string& path, uint32_t openFlags) {
    FileException error;
    // The destructor does not run when a constructor throws, so this relies on Open leaving
    // nothing open or registered on failure.
    if (!Open(path, openFlags, &error)) {
        throw error;
    }
}

File::~File() {
    // Abort rather than Close, because Close may throw.
    Abort();
}

// The registry is keyed by device and inode, not by object, so a move only hands over the flag
// that says who must erase the entry.
File::File(File&& other) noexcept
    : m_fd(std::exchange(other.m_fd, -1)), m_path(std::move(other.m_path)),
      m_writeRegistered(std::exchange(other.m_writeRegistered, false)), m_device(other.m_device),
      m_inode(other.m_inode) {}

File& File::operator=(File&& other) noexcept {
    if (this != &other) {
        Abort();
        m_fd = std::exchange(other.m_fd, -1);
        m_path = std::move(other.m_path);
        m_writeRegistered = std::exchange(other.m_writeRegistered, false);
        m_device = other.m_device;
        m_inode = other.m_inode;
    }
    return *this;
}

// Closes whatever was open first, even if the new open then fails. Failures are returned as false,
// with details in error when it is given; nothing is thrown.
bool File::Open(const std::string& path, uint32_t openFlags, FileException* error, Status* status) noexcept {
    Abort();
    auto fail = [&](int cause, int err) {
        if (error) {
            try {
                *error = FileException(cause, err, path);
            } catch (...) {
                // Copying the path may run out of memory; the cause and the system error are then
                // still reported without it.
                error->m_cause = cause;
                error->m_lOsError = err;
            }
        }
        return false;
    };

    const uint32_t access = openFlags & 0x3;
    const bool writing = access == modeWrite || access == modeReadWrite;
    int flags = O_CLOEXEC; // children never inherit a handle (nor its lock)
    flags |= access == modeWrite ? O_WRONLY : access == modeReadWrite ? O_RDWR : O_RDONLY;
    if (openFlags & modeCreate) {
        flags |= O_CREAT;
    }
    if (openFlags & modeAppend) {
        flags |= O_APPEND;
    }
    const bool regularOnly = (openFlags & modeRegularOnly) != 0;
    if (regularOnly) {
        // Refuses a symbolic link as the last path component, does not wait for the other end of a
        // FIFO, and does not let a terminal become the controlling one.
        flags |= O_NOFOLLOW | O_NONBLOCK | O_NOCTTY;
    }
    if ((openFlags & modeCreateNew) && (openFlags & modeCreate)) {
        // O_EXCL makes the open fail if the name already exists; it is set only along with
        // O_CREAT.
        flags |= O_EXCL;
    }
    // Truncation waits until the write lock is held: truncating a file that
    // another writer owns would destroy it.
    const bool truncate = (openFlags & modeCreate) && !(openFlags & modeNoTruncate) && writing;

    int fd = -1;
    do {
        fd = ::open(path.c_str(), flags, 0666);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) {
        // Saved at once, because the stat in ParentFolderExists can overwrite errno.
        const int err = errno;
        if (err == ENOENT && !ParentFolderExists(path)) {
            return fail(FileException::badPath, err); // Windows tells a missing folder apart
        }
        return fail(FileException::OsErrorToCause(err), err);
    }

    struct stat st {};
    if (fstat(fd, &st) != 0) {
        const int err = errno;
        ::close(fd);
        return fail(FileException::OsErrorToCause(err), err);
    }
    if (S_ISDIR(st.st_mode)) {
        ::close(fd);
        return fail(FileException::accessDenied, EISDIR);
    }
    // Opened without waiting; O_NONBLOCK changes nothing for a regular file,
    // so the handle stays as it is.
    if (regularOnly && !S_ISREG(st.st_mode)) {
        ::close(fd);
        return fail(FileException::accessDenied, EACCES);
    }
    // Taken before any truncation, so length is the size the file had when it was opened. Times
    // are in nanoseconds since the epoch: 2 s and 5 ns give 2000000005.
    if (status) {
        status->length = static_cast<uint64_t>(st.st_size);
        status->modifiedNs = int64_t{st.st_mtim.tv_sec} * 1000000000 + st.st_mtim.tv_nsec;
        status->changedNs = int64_t{st.st_ctim.tv_sec} * 1000000000 + st.st_ctim.tv_nsec;
    }

    bool registered = false;
    // Readers and writers that open with shareDenyNone neither register nor lock, so they are not
    // refused here.
    if (writing && (openFlags & 0x70) != shareDenyNone) {
        auto& writers = Writers();
        std::lock_guard guard(writers.mutex);
        const auto id = std::make_pair(static_cast<uint64_t>(st.st_dev), static_cast<uint64_t>(st.st_ino));
        if (writers.files.count(id) != 0) {
            ::close(fd);
            return fail(FileException::sharingViolation, EWOULDBLOCK);
        }
        int err = 0;
        if (!LockWholeFile(fd, err)) {
            if (err == EAGAIN || err == EACCES) {
                ::close(fd);
                return fail(FileException::sharingViolation, EWOULDBLOCK);
            }
            // File systems without lock support: the in-process registry still holds.
        }
        try {
            writers.files.emplace(id, path);
        } catch (...) {
            ::close(fd);
            return fail(FileException::genericException, ENOMEM);
        }
        registered = true;
        m_device = id.first;
        m_inode = id.second;
    }

    // Set before the path is copied, so that Abort in the handler below closes the descriptor and
    // removes the registry entry.
    m_fd = fd;
    m_writeRegistered = registered;
    try {
        m_path = path;
    } catch (...) {
        Abort();
        return fail(FileException::genericException, ENOMEM);
    }

    // An empty file is left as it is: cutting it to nothing changes nothing,
    // and on ext4 it would mark the file to be flushed whole when it closes,
    // which for a large file written afterwards costs its writer that long.
    if (truncate && st.st_size > 0 && ::ftruncate(fd, 0) != 0) {
        // Kept before Abort, whose close can change errno.
        const int err = errno;
        Abort();
        return fail(FileException::OsErrorToCause(err), err);
    }
    return true;
}

// Repeats short reads, so fewer than count bytes means the end of the file: with 30 bytes left, a
// request for 100 returns 30.
size_t File::Read(void* buffer, size_t count) {
    if (m_fd < 0) {
        ThrowErrno(EBADF);
    }
    auto* out = static_cast<uint8_t*>(buffer);
    size_t done = 0;
    while (done < count) {
        const ssize_t n = ::read(m_fd, out + done, count - done);
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            ThrowErrno(errno);
        }
        if (n == 0) {
            break;
        }
        done += static_cast<size_t>(n);
    }
    return done;
}

// Returns only when all bytes are written. If it throws, the first part may already be in the
// file.
void File::Write(const void* buffer, size_t count) {
    if (m_fd < 0) {
        ThrowErrno(EBADF);
    }
    const auto* in = static_cast<const uint8_t*>(buffer);
    size_t done = 0;
    while (done < count) {
        const ssize_t n = ::write(m_fd, in + done, count - done);
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            ThrowErrno(errno);
        }
        if (n == 0) {
            // A write that takes nothing would repeat forever, so it is treated as a full disk.
            ThrowErrno(ENOSPC);
        }
        done += static_cast<size_t>(n);
    }
}

uint64_t File::Seek(int64_t offset, SeekPosition from) {
    if (m_fd < 0) {
        ThrowErrno(EBADF);
    }
    const int whence = from == begin ? SEEK_SET : from == current ? SEEK_CUR : SEEK_END;
    const off_t pos = ::lseek(m_fd, static_cast<off_t>(offset), whence);
    if (pos < 0) {
        throw FileException(FileException::badSeek, errno, m_path);
    }
    return static_cast<uint64_t>(pos);
}

uint64_t File::GetPosition() const {
    if (m_fd < 0) {
        ThrowErrno(EBADF);
    }
    const off_t pos = ::lseek(m_fd, 0, SEEK_CUR);
    if (pos < 0) {
        throw FileException(FileException::badSeek, errno, m_path);
    }
    return static_cast<uint64_t>(pos);
}

uint64_t File::GetLength() const {
    if (m_fd < 0) {
        ThrowErrno(EBADF);
    }
    struct stat st {};
    if (fstat(m_fd, &st) != 0) {
        ThrowErrno(errno);
    }
    return static_cast<uint64_t>(st.st_size);
}

// The file position stays where it is, and a file made longer reads as zeros in the new part.
void File::SetLength(uint64_t newLength) {
    if (m_fd < 0) {
        ThrowErrno(EBADF);
    }
    int rc = 0;
    do {
        rc = ::ftruncate(m_fd, static_cast<off_t>(newLength));
    } while (rc != 0 && errno == EINTR);
    if (rc != 0) {
        ThrowErrno(errno);
    }
}

void File::Flush(bool durable) {
    if (m_fd < 0) {
        ThrowErrno(EBADF);
    }
    // Write hands its data straight to the system, so without durable there is nothing to push
    // out.
    if (durable && ::fsync(m_fd) != 0) {
        ThrowErrno(errno);
    }
}

void File::Close() {
    if (m_fd < 0) {
        return;
    }
    const int fd = m_fd;
    // Leaves the object closed even if close fails below, so the destructor does not close the
    // same descriptor number again.
    Release();
    // On Linux the descriptor is gone even after EINTR, so a retry could close one that another
    // thread has just opened.
    if (::close(fd) != 0 && errno != EINTR) {
        ThrowErrno(errno);
    }
    // Cleared last, as ThrowErrno above names the path.
    m_path.clear();
}

void File::Abort() noexcept {
    if (m_fd < 0) {
        return;
    }
    const int fd = m_fd;
    Release();
    ::close(fd);
    m_path.clear();
}

// Takes ownership of fd, but neither registers nor locks it, so IsOpenForWrite does not learn of
// it here.
void File::AdoptDescriptor(int fd, std::string path) {
    Abort();
    m_fd = fd;
    m_path = std::move(path);
}

void File::Release() noexcept {
    if (m_writeRegistered) {
        auto& writers = Writers();
        std::lock_guard guard(writers.mutex);
        writers.files.erase(std::make_pair(m_device, m_inode));
        m_writeRegistered = false;
    }
    m_fd = -1;
}

void File::ThrowErrno(int err) const {
    FileException::ThrowOsError(err, m_path);
}

// Knows only the registered writers of this process. Since stat follows links, another name of the
// same file is found too; a path that cannot be examined gives false.
bool IsOpenForWrite(const std::string& path) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) {
        return false;
    }
    auto& writers = Writers();
    std::lock_guard guard(writers.mutex);
    return writers.files.count({static_cast<uint64_t>(st.st_dev), static_cast<uint64_t>(st.st_ino)}) != 0;
}

// Asks whether a write lock could be placed, without placing one. The probe has its own file
// description, so a lock held by a File of this process counts as well. False also when the file
// cannot be opened.
bool IsLockedByOther(const std::string& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd < 0) {
        return false;
    }
    struct flock lock {};
    lock.l_type = F_WRLCK;
    lock.l_whence = SEEK_SET;
    lock.l_start = 0;
    lock.l_len = 0;
    // The kernel sets l_type to F_UNLCK when nothing conflicts; otherwise it describes the lock in
    // the way.
    const bool locked = fcntl(fd, F_OFD_GETLK, &lock) == 0 && lock.l_type != F_UNLCK;
    ::close(fd);
    return locked;
}

} // namespace plat
