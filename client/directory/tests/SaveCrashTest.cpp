#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <thread>

#include <gtest/gtest.h>

#include "client/directory/ConnectionEntryMngr.h"
#include "client/directory/HostDB.h"
#include "client/directory/tests/DirectoryTestSupport.h"
#include "platform/registry/Registry.h"

extern char** environ;

namespace {

class SaveCrashTest : public DirectoryTestBase {
protected:
    // Starts the saving child and waits until it is about to save.
    pid_t StartChild(const char* what = "hosts") {
        int fds[2];
        EXPECT_EQ(pipe(fds), 0);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, fds[1], STDOUT_FILENO);
        posix_spawn_file_actions_addclose(&actions, fds[0]);
        std::string program = KX_SAVE_CHILD;
        std::string key = g_strSettingsKey;
        std::string mode = what;
        char* argv[] = {program.data(), key.data(), mode.data(), nullptr};
        pid_t pid = -1;
        EXPECT_EQ(posix_spawn(&pid, program.c_str(), &actions, nullptr, argv, environ), 0);
        posix_spawn_file_actions_destroy(&actions);
        close(fds[1]);
        char ready = 0;
        EXPECT_EQ(read(fds[0], &ready, 1), 1);
        close(fds[0]);
        return pid;
    }

    void WriteOldList() {
        std::vector<CHostDB> rows(50);
        for (size_t i = 0; i < rows.size(); ++i) {
            rows[i].m_Name = "Old" + std::to_string(i);
        }
        ASSERT_TRUE(CHostDB::SaveAll(CHostDB::GetDatabasePath(), rows));
    }

    // The child's groups in their old form: 20 groups of 64 cells named "Old".
    static void WriteOldGroups() {
        CConnectionEntryMngr mngr(true);
        for (int g = 0; g < 20; ++g) {
            auto group = std::make_unique<tagGROUPENTRY>();
            group->Name = "Old" + std::to_string(g);
            group->CameraView = 64;
            for (int c = 0; c < 64; ++c) {
                auto cell = std::make_unique<tagCAMERAENTRY>();
                cell->Index = c;
                cell->HostName = "OldHost";
                cell->CameraName = "Old" + std::to_string(c);
                group->Cells.push_back(std::move(cell));
            }
            mngr.AppendGroupEntry(std::move(group));
        }
        mngr.SaveGroupsToRegistry();
    }

    // "old", "new" or what else was found in the stored groups.
    static std::string GroupState() {
        plat::RegistryResetForTests();
        CConnectionEntryMngr mngr(true);
        mngr.LoadRegistryGroups();
        if (mngr.GetGroupCount() != 20) {
            return "broken: " + std::to_string(mngr.GetGroupCount()) + " groups";
        }
        const std::string tag = mngr.GetGroupEntry(0)->Name.substr(0, 3);
        for (int g = 0; g < 20; ++g) {
            const tagGROUPENTRY* group = mngr.GetGroupEntry(g);
            if (group->Name != tag + std::to_string(g) || group->Cells.size() != 64) {
                return "broken: group " + std::to_string(g);
            }
            for (int c = 0; c < 64; ++c) {
                if (group->Cells[static_cast<size_t>(c)]->CameraName != tag + std::to_string(c) ||
                    group->Cells[static_cast<size_t>(c)]->HostName != tag + "Host") {
                    return "broken: group " + std::to_string(g) + " cell " + std::to_string(c);
                }
            }
        }
        return tag == "Old" ? "old" : tag == "New" ? "new" : "broken: " + tag;
    }

    // "old", "new" or what else was found.
    static std::string ListState() {
        const auto rows = CHostDB::LoadAll(CHostDB::GetDatabasePath());
        if (!rows) {
            return "unreadable";
        }
        const bool old = rows->size() == 50;
        const bool fresh = rows->size() == 100;
        if (!old && !fresh) {
            return "broken: " + std::to_string(rows->size()) + " rows";
        }
        for (size_t i = 0; i < rows->size(); ++i) {
            if ((*rows)[i].m_Name != (old ? "Old" : "New") + std::to_string(i)) {
                return "broken: row " + std::to_string(i);
            }
        }
        return old ? "old" : "new";
    }
};

// Catches a save that deletes or rewrites the list in place, so that a crash part-way leaves it empty or cut.
TEST_F(SaveCrashTest, KilledSaveLeavesTheOldOrTheNewList) {
    WriteOldList();
    const auto start = std::chrono::steady_clock::now();
    int status = 0;
    const pid_t measured = StartChild();
    ASSERT_EQ(waitpid(measured, &status, 0), measured);
    const auto saveTime = std::chrono::steady_clock::now() - start;
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    ASSERT_EQ(ListState(), "new");

    // Kill points spread over (and a little past) one save's duration; the
    // delay is where the kill lands, not a wait for anything.
    constexpr int kKillPoints = 40;
    int sawOld = 0;
    int sawNew = 0;
    for (int point = 0; point < kKillPoints; ++point) {
        WriteOldList();
        const pid_t pid = StartChild();
        std::this_thread::sleep_for(saveTime * point / (kKillPoints - 8));
        kill(pid, SIGKILL);
        ASSERT_EQ(waitpid(pid, &status, 0), pid);
        const std::string state = ListState();
        SCOPED_TRACE(point);
        ASSERT_TRUE(state == "old" || state == "new") << state;
        (state == "old" ? sawOld : sawNew)++;
    }
    // Both outcomes were reached, so the kill points did cover the save.
    EXPECT_GT(sawOld, 0);
    EXPECT_GT(sawNew, 0);
}

// Catches groups saved value by value (minutes for twenty groups, and a kill
// part-way leaves some groups new, some old and some without cells).
TEST_F(SaveCrashTest, KilledGroupSaveLeavesTheOldOrTheNewGroups) {
    WriteOldGroups();
    const auto start = std::chrono::steady_clock::now();
    int status = 0;
    const pid_t measured = StartChild("groups");
    ASSERT_EQ(waitpid(measured, &status, 0), measured);
    const auto saveTime = std::chrono::steady_clock::now() - start;
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    ASSERT_EQ(GroupState(), "new");

    constexpr int kKillPoints = 40;
    int sawOld = 0;
    int sawNew = 0;
    for (int point = 0; point < kKillPoints; ++point) {
        WriteOldGroups();
        const pid_t pid = StartChild("groups");
        std::this_thread::sleep_for(saveTime * point / (kKillPoints - 8));
        kill(pid, SIGKILL);
        ASSERT_EQ(waitpid(pid, &status, 0), pid);
        const std::string state = GroupState();
        SCOPED_TRACE(point);
        ASSERT_TRUE(state == "old" || state == "new") << state;
        (state == "old" ? sawOld : sawNew)++;
    }
    EXPECT_GT(sawOld, 0);
    EXPECT_GT(sawNew, 0);
}

} // namespace
