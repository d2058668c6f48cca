// The player as a program of its own: what it leaves behind when it faults.
#include "platform/file/KnownFolders.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <fstream>
#include <iterator>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <thread>

extern char** environ;

namespace {

std::string ReadText(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

} // namespace

// Catches a player that dies of an invalid access without a word in its
// exceptions log (the client writes its crash report there).
TEST(PlayerProcess, AFaultLeavesACrashReport) {
    const std::string log = plat::UserStateFolder() + "/KXExceptions.log";
    std::remove(log.c_str());
    std::string program = KX_PLAYER_PROGRAM;
    char* argv[] = {program.data(), nullptr};
    pid_t pid = 0;
    ASSERT_EQ(::posix_spawn(&pid, program.c_str(), nullptr, nullptr, argv, environ), 0);
    // Running once its window system's plugin is loaded (in main, after the
    // program's globals are made).
    bool running = false;
    for (int i = 0; i < 1200 && !running; ++i) {
        running = ReadText("/proc/" + std::to_string(pid) + "/maps").find("libqoffscreen.so") != std::string::npos;
        if (!running) {
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
    }
    ::kill(pid, SIGSEGV);
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(running);
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGSEGV) << status;
    EXPECT_NE(ReadText(log).find("Exception code: C0000005 ACCESS_VIOLATION"), std::string::npos) << ReadText(log);
}
