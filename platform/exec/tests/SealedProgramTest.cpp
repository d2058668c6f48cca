#include "platform/exec/SealedProgram.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <string>
#include <sys/wait.h>

namespace {

// Catches a program that does not run from memory (a script whose
// interpreter cannot open it), runs through a shell, or whose exit is lost.
TEST(SealedProgramTest, RunsAScriptFromMemory) {
    const std::string marker = std::string(std::getenv("KX_TEST_HOME") ? std::getenv("KX_TEST_HOME") : "/tmp") +
                               "/sealed-" + std::to_string(::getpid());
    const std::string script = "#!/bin/sh\necho ran > '" + marker + "'\nexit 7\n";
    const pid_t child = plat::StartSealedProgram(
        std::span(reinterpret_cast<const uint8_t*>(script.data()), script.size()), "installer");
    ASSERT_GT(child, 0);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 7);
    std::ifstream in(marker);
    std::string line;
    std::getline(in, line);
    EXPECT_EQ(line, "ran");
    std::remove(marker.c_str());
}

} // namespace
