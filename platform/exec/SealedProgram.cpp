/*
 * Copies a program into an anonymous memory file, seals it, and forks a child that executes it
 * through its descriptor; the caller has to wait for the child.
 */
#include "platform/exec/SealedProgram.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

extern char** environ;

namespace plat {

pid_t StartSealedProgram(std::span<const uint8_t> program, const std::string& name) {
    // Not close-on-exec: a script's interpreter opens it through /proc/self/fd.
    const int fd = memfd_create(name.c_str(), MFD_ALLOW_SEALING);
    if (fd < 0) {
        return -1;
    }
    size_t done = 0;
    while (done < program.size()) {
        // A write may take only part of the bytes, so the loop goes on from done.
        const ssize_t n = ::write(fd, program.data() + done, program.size() - done);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            ::close(fd);
            return -1;
        }
        done += static_cast<size_t>(n);
    }
    if (fcntl(fd, F_ADD_SEALS, F_SEAL_SHRINK | F_SEAL_GROW | F_SEAL_WRITE | F_SEAL_SEAL) != 0 ||
        fchmod(fd, 0500) != 0) {
        ::close(fd);
        return -1;
    }
    const pid_t child = fork();
    if (child == 0) {
        char* const argv[] = {const_cast<char*>(name.c_str()), nullptr};
        fexecve(fd, argv, environ);
        // Reached only if fexecve fails: the caller already has a child id and sees exit status
        // 127.
        _exit(127);
    }
    ::close(fd);
    return child;
}

} // namespace plat
