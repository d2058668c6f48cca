// The player from a disc: what the burn list names, written by a burn to a
// file drive and read back into an empty folder outside the build, starts
// there without the build's libraries and opens the disc's recording.
#include "client/recording/tests/RecTestFixture.h"
#include "controls/disc/BurnJob.h"
#include "controls/disc/BurnList.h"

#include "platform/disc/tests/DiscTestSupport.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern char** environ;

namespace {

namespace fs = std::filesystem;
using plat::disc::test::ReadBytes;
using plat::disc::test::ScratchDir;

struct QuietSink : kxdisc::BurnSink {
    void Status(const std::string&) override {}
    bool Progress(int, const kxdisc::ProgressRecord&) override { return true; }
};

// The running player's mapped files and open files, from /proc.
std::string MappedFiles(pid_t pid) {
    return ReadBytes("/proc/" + std::to_string(pid) + "/maps");
}

bool HasOpen(pid_t pid, const fs::path& file) {
    std::error_code ec;
    for (const auto& fd : fs::directory_iterator("/proc/" + std::to_string(pid) + "/fd", ec)) {
        std::error_code linkError;
        if (fs::read_symlink(fd.path(), linkError) == file) {
            return true;
        }
    }
    return false;
}

// Polls pred until it holds or the player ends; false after 60 s.
bool WaitWhileRunning(pid_t pid, const std::function<bool()>& pred) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (std::chrono::steady_clock::now() < end) {
        if (pred()) {
            return true;
        }
        int status = 0;
        if (::waitpid(pid, &status, WNOHANG) == pid) {
            ADD_FAILURE() << "the player ended early, status " << status;
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return false;
}

} // namespace

// Catches a disc whose player needs a library the disc does not carry, finds
// one only in the build folder (or through LD_LIBRARY_PATH), misses its icon
// or test sound, or does not open the recording beside it; and a player that
// does not end cleanly on SIGTERM.
TEST(PlayerDisc, PlayerRunsFromTheDiscWithoutTheBuild) {
    ScratchDir dir;
    const std::string archive = dir / "archives/yard.kxa";
    fs::create_directories(dir / "archives");
    rectest::WriteBytes(archive, rectest::MakeFile(640, 5, rectest::Time(10, 0, 0)));

    auto list = kxdisc::BuildBurnList({2, {kxdisc::FileEntry(archive)}, true, KX_PLAYER_FOLDER, dir.Path()});
    const std::string iso = dir / "drive.iso";
    kxdisc::BurnRequest request;
    request.writer = "stdio:" + iso;
    request.volumeLabel = "Video Archive";
    request.list = std::move(list);
    QuietSink sink;
    kxdisc::CancelState cancel;
    const kxdisc::BurnEnd end = kxdisc::RunBurn(request, sink, cancel);
    ASSERT_EQ(end.code, 0) << end.text.value_or("");

    // An empty folder far from the build, as a mounted disc would be.
    const fs::path disc = dir / "disc";
    ASSERT_TRUE(plat::disc::test::XorrisoExtract(iso, disc.string()));
    for (const kxdisc::PlayerFile& file : kxdisc::PlayerFiles()) {
        EXPECT_TRUE(fs::is_regular_file(disc / file.relativePath)) << file.relativePath;
    }
    EXPECT_EQ(ReadBytes((disc / "KXViewer.ICO").string()).substr(0, 4), std::string("\0\0\1\0", 4));
    EXPECT_GT(fs::file_size(disc / "Sounds/test.kxs"), 8000u);
    // A disc's files are readable and executable by all, as a mount shows them.
    fs::permissions(disc / "KXViewer", fs::perms::owner_all | fs::perms::group_exec | fs::perms::others_exec,
                    fs::perm_options::add);

    // Nothing points into the build: no library path, no program folder.
    std::vector<std::string> environment;
    for (char** e = environ; *e != nullptr; ++e) {
        const std::string entry = *e;
        if (entry.rfind("LD_LIBRARY_PATH=", 0) != 0 && entry.rfind("KX_PROGRAM_DIR=", 0) != 0 &&
            entry.rfind("KX_TEST_PROGRAM_DIR=", 0) != 0 && entry.rfind("QT_QPA_PLATFORM=", 0) != 0) {
            environment.push_back(entry);
        }
    }
    environment.push_back("QT_QPA_PLATFORM=offscreen");
    std::vector<char*> envp;
    for (std::string& entry : environment) {
        envp.push_back(entry.data());
    }
    envp.push_back(nullptr);
    std::string program = (disc / "KXViewer").string();
    std::string recording = (disc / "yard.kxa").string();
    char* argv[] = {program.data(), recording.data(), nullptr};
    pid_t pid = 0;
    ASSERT_EQ(::posix_spawn(&pid, program.c_str(), nullptr, nullptr, argv, envp.data()), 0);

    const bool opened = WaitWhileRunning(pid, [&] {
        const std::string maps = MappedFiles(pid);
        return maps.find((disc / "libplat_messages.so").string()) != std::string::npos &&
               HasOpen(pid, disc / "yard.kxa");
    });
    const std::string maps = MappedFiles(pid);
    ::kill(pid, SIGTERM);
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(opened) << maps;
    // Every library of ours that the player mapped came from the disc.
    std::istringstream lines(maps);
    for (std::string line; std::getline(lines, line);) {
        EXPECT_EQ(line.find(KX_PLAYER_FOLDER), std::string::npos) << line;
        for (const kxdisc::PlayerFile& file : kxdisc::PlayerFiles()) {
            const std::string name = file.relativePath;
            if (name.ends_with(".so") && line.find("/" + name) != std::string::npos) {
                EXPECT_NE(line.find(disc.string()), std::string::npos) << line;
            }
        }
    }
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "status " << status;
}
