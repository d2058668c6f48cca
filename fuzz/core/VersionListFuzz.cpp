// The version list comes from the update server's answer: read arbitrary
// bytes as that list and compare them with a fixed running version.

#include <cstddef>
#include <cstdint>
#include <string>

#include <sys/mman.h>
#include <unistd.h>

#include "client/core/FileVersion.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const int fd = memfd_create("KXVersions.txt", 0);
    static const std::string path = "/proc/self/fd/" + std::to_string(fd);
    if (fd < 0 || ftruncate(fd, 0) != 0) {
        return 0;
    }
    if (size > 0 && pwrite(fd, data, size, 0) != static_cast<ssize_t>(size)) {
        return 0;
    }
    IsNewerVersionListed(path, 5, 4, 3);
    return 0;
}
