/*
 * Takes a per-name lock by holding an open, flocked file descriptor; m_fd is the whole state, with
 * -1 for no lock. Acquire drops what it held, checks the folder's owner, then opens and locks the
 * file, and Release or the destructor gives it back.
 */
#include "client/shell/SingleInstanceLock.h"

#include <cstdlib>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

SingleInstanceLock::~SingleInstanceLock() {
    Release();
}

std::string SingleInstanceLock::LockFilePath(const std::string& name) {
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    std::string folder;
    if (runtime && *runtime) {
        folder = runtime;
    } else {
        folder = "/tmp/kx-" + std::to_string(getuid());
        ::mkdir(folder.c_str(), 0700);
    }
    return folder + "/" + name + ".lock";
}

bool SingleInstanceLock::Acquire(const std::string& name) {
    // A second Acquire gives up the first lock even if the new one then fails.
    Release();
    const std::string path = LockFilePath(name);
    // The folder must be the user's own, or another user could hold the lock for us.
    struct stat folder {};
    const std::string folderPath = path.substr(0, path.rfind('/'));
    if (::stat(folderPath.c_str(), &folder) != 0 || folder.st_uid != getuid()) {
        return false;
    }
    // O_CLOEXEC keeps an executed program from inheriting the descriptor, which would prolong the
    // lock.
    const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) {
        return false;
    }
    // LOCK_NB makes a taken lock fail at once instead of waiting.
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        ::close(fd);
        return false;
    }
    m_fd = fd;
    return true;
}

void SingleInstanceLock::Release() {
    if (m_fd >= 0) {
        ::flock(m_fd, LOCK_UN);
        ::close(m_fd);
        m_fd = -1;
    }
}
