/*
 * Starts this test binary again as a recording child, kills it in the middle of writing, and
 * checks what a new manager finds in the store. The child learns its folder and clock hour from
 * two environment variables and is skipped without the first. The parent repeats this for 20
 * rounds in the same folder, so later scans also meet the files of earlier rounds.
 */
#include "client/recording/RecFileReader.h"
#include "client/recording/tests/RecorderTestRig.h"
#include "platform/file/File.h"
#include "platform/file/FileSystem.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <set>
#include <signal.h>
#include <spawn.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <thread>

extern char** environ;

using namespace rectest;

namespace {

constexpr const char* kDirVar = "KX_REC_CRASH_DIR";
constexpr const char* kHourVar = "KX_REC_CRASH_HOUR";

// A file counts as closed when its complete layout can be read. One that cannot be opened counts
// as open.
bool IsClosedFile(const std::string& path) {
    plat::File f;
    if (!f.Open(path, plat::File::modeRead)) {
        return false;
    }
    CRecFileSource src(f);
    RecFileLayout l;
    return ReadRecFileLayout(src, l) == RecReadResult::Ok;
}

std::vector<std::string> AllRecordingFiles(const std::string& root) {
    std::vector<std::string> out;
    // Before the first child has recorded, the store folder does not exist, and iterating over it
    // would throw.
    if (!std::filesystem::exists(root)) {
        return out;
    }
    for (const auto& e : std::filesystem::recursive_directory_iterator(root)) {
        if (e.is_regular_file() && e.path().extension() == ".kxr") {
            out.push_back(e.path().string());
        }
    }
    return out;
}

uint64_t BytesUnder(const std::string& root) {
    uint64_t total = 0;
    std::error_code ec;
    for (const std::string& p : AllRecordingFiles(root)) {
        total += std::filesystem::file_size(p, ec);
    }
    return total;
}

} // namespace

// The recording child of the crash test: records until it is killed. Skipped
// unless the crash test started it.
TEST(RecorderCrashChild, RecordsUntilKilled) {
    const char* dir = std::getenv(kDirVar);
    if (!dir) {
        GTEST_SKIP() << "started by RecorderCrash only";
    }
    // Has the kernel kill this child when its parent dies, so an aborted test run leaves no
    // recorder behind.
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    // Rounds 0 to 19 pass hours 0 to 19, so no two rounds start their clock at the same time.
    Rig rig(dir, Time(std::atoi(std::getenv(kHourVar)), 0, 0));
    // Small files make the child complete several of them within a short round.
    rig.manager->DriveSettings().recFileSizeMiB = 1;
    rig.cameras.count = 2;
    for (int i = 0; i < 2; ++i) {
        rig.cameras.SetPicture(i, 320, 240, 100u + static_cast<uint32_t>(i), true);
    }
    rig.recorder->SetSettings({5000, "mjpg", true});
    rig.Start();
    std::vector<uint8_t> pcm(800, 0x80);
    // The limit ends a child that nobody kills. The parent treats such a normal exit as a failure.
    for (int n = 0; n < 100000 && rig.recorder->IsRecording(); ++n) {
        const plat::SYSTEMTIME t = plat::GetLocalTime();
        rig.recorder->AddSoundBlock(0, pcm.data(), static_cast<int32_t>(pcm.size()), &t);
        rig.Block(100);
    }
}

// Catches a crash that costs more than the file being written: after SIGKILL at random points,
// every completed file must survive and be listed by a new manager; the file that was being
// written is completed up to its last whole block and listed too (deleted only without one).
TEST(RecorderCrash, KilledChildLosesAtMostTheOpenFile) {
    TempDir dir;
    const std::string root = dir.path + "/DEZOVODE";
    // The fixed seed repeats the same size targets on each run, though the exact moment of the
    // kill still depends on timing.
    std::mt19937 rng(20240305);
    size_t completedAtLastRound = 0;
    int recoveredOpenFiles = 0;
    for (int round = 0; round < 20; ++round) {
        const std::string hour = std::to_string(round % 24);
        const std::string envDir = std::string(kDirVar) + "=" + dir.path;
        const std::string envHour = std::string(kHourVar) + "=" + hour;
        std::vector<std::string> env;
        for (char** e = environ; *e; ++e) {
            env.emplace_back(*e);
        }
        env.push_back(envDir);
        env.push_back(envHour);
        std::vector<char*> envp;
        for (auto& s : env) {
            // Points into the strings of env, so env must be complete by now: growing it later
            // could move them.
            envp.push_back(s.data());
        }
        envp.push_back(nullptr);
        std::string self = std::filesystem::read_symlink("/proc/self/exe").string();
        std::string filter = "--gtest_filter=RecorderCrashChild.RecordsUntilKilled";
        char* argv[] = {self.data(), filter.data(), nullptr};

        const uint64_t before = BytesUnder(root);
        // The kill comes after 200000 to 3199999 new bytes. With 1 MiB files that can fall within
        // the first file or after several.
        const uint64_t target = before + 200000 + rng() % 3000000;
        pid_t pid = 0;
        ASSERT_EQ(posix_spawn(&pid, self.c_str(), nullptr, nullptr, argv, envp.data()), 0);
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (BytesUnder(root) < target && std::chrono::steady_clock::now() < deadline) {
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
        kill(pid, SIGKILL);
        int status = 0;
        // Once this returns the child is gone, so the files no longer change while they are sorted
        // below.
        waitpid(pid, &status, 0);
        ASSERT_TRUE(WIFSIGNALED(status)) << "the child ended on its own in round " << round;

        std::set<std::string> complete, open;
        // Has to happen before the scan, which completes open files and would make them look
        // closed from the start.
        for (const std::string& p : AllRecordingFiles(root)) {
            (IsClosedFile(p) ? complete : open).insert(p);
        }
        RigDrives drives;
        drives.root = dir.path;
        CRecManager manager;
        CRecManager::Services s;
        s.drives = &drives;
        manager.SetServices(s);
        manager.OnScan(2); // what the next start does first
        std::set<std::string> listed;
        for (CRecording* r : manager.GetRecordingsNoLock()) {
            for (int i = 0; i < r->GetFileCount(); ++i) {
                listed.insert(r->GetFile(i)->m_strPath);
            }
            // Reads the folder's index afresh from disk, to show that the scan left one there that
            // agrees with its list in memory.
            CRecording fromIndex(r->m_strFolder);
            EXPECT_TRUE(fromIndex.ReadIndex()) << r->m_strFolder;
            EXPECT_EQ(fromIndex.GetFileCount(), r->GetFileCount()) << r->m_strFolder;
        }
        const std::vector<std::string> left = AllRecordingFiles(root);
        const std::set<std::string> onDisk(left.begin(), left.end());
        for (const std::string& p : complete) {
            EXPECT_TRUE(onDisk.count(p)) << "completed file deleted: " << p;
            EXPECT_TRUE(listed.count(p)) << "completed file not found: " << p;
        }
        for (const std::string& p : onDisk) {
            EXPECT_TRUE(listed.count(p)) << "unlisted file left: " << p;
        }
        // A file without a whole block may be deleted by the scan, so open files are counted here
        // instead of being required.
        for (const std::string& p : open) {
            recoveredOpenFiles += listed.count(p) ? 1 : 0;
        }
        // The store is kept between rounds, so the last count includes surviving files from
        // earlier ones, also those completed by a scan.
        completedAtLastRound = complete.size();
    }
    // The rounds did complete files (otherwise nothing above was tested).
    EXPECT_GE(completedAtLastRound, 20u);
    // A kill just after a new file was begun leaves no whole block in it; most leave several.
    EXPECT_GE(recoveredOpenFiles, 15);
}
