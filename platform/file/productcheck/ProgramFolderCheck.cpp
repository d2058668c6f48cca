// Built from the program-folder code as the product builds it (without the
// test build's switch): the test-only variable must not move the folder the
// program loads its libraries and controls from. Exit status 0 when it holds.
#include "platform/file/KnownFolders.h"

#include <cstdio>
#include <cstdlib>
#include <string>

int main() {
    ::unsetenv("KX_PROGRAM_DIR");
    ::setenv("KX_TEST_PROGRAM_DIR", "/tmp/kx-not-the-program-folder", 1);
    const std::string folder = plat::ProgramFolder();
    if (folder == "/tmp/kx-not-the-program-folder") {
        std::fprintf(stderr, "KX_TEST_PROGRAM_DIR moved the program folder of a product build\n");
        return 1;
    }
    return 0;
}
