#include "platform/file/FileSystem.h"
#include "platform/registry/tests/RegistryFixture.h"

#include <atomic>
#include <chrono>
#include <csignal>
#include <functional>
#include <cstdio>
#include <random>
#include <thread>

#include <sys/wait.h>
#include <unistd.h>

namespace plat {
namespace {

using test::RegistryTest;

std::string ValueName(int i) {
    char name[16];
    std::snprintf(name, sizeof name, "v%05d", i);
    return name;
}

std::string ValueText(int i) {
    // Long enough that a torn write would show inside a value.
    return "value-" + std::to_string(i) + "-" + std::string(40, static_cast<char>('a' + i % 26));
}

// Child side of the crash test: writes v0, v1, ... and reports each on the pipe.
[[noreturn]] void WriteUntilKilled(int progressFd, int count) {
    RegKey key;
    if (RegCreateKeyEx(HKEY_CURRENT_USER, "Software\\Crash", key) != ERROR_SUCCESS) {
        ::_exit(3);
    }
    for (int i = 0; i < count; ++i) {
        if (key.SetString(ValueName(i), ValueText(i)) != ERROR_SUCCESS) {
            ::_exit(4);
        }
        const char tick = 'w';
        (void)!::write(progressFd, &tick, 1);
    }
    ::_exit(0);
}

// Catches a store left broken, or holding a gap, by a writer killed at any
// moment: what is read back must be v0..vk in order with their exact texts.
TEST_F(RegistryTest, SurvivesSigkillDuringWrites) {
    std::mt19937 random(std::random_device{}());
    for (int round = 0; round < 5; ++round) {
        test::ScratchDir dir;
        test::ScopedEnv env("KX_REGISTRY_DIR", dir.Path());
        RegistryResetForTests();

        int progress[2];
        ASSERT_EQ(::pipe(progress), 0);
        const pid_t pid = ::fork();
        if (pid == 0) {
            ::close(progress[0]);
            WriteUntilKilled(progress[1], 5000);
        }
        ::close(progress[1]);
        // Wait for a random number of completed writes, then kill at a random moment.
        const int reported = std::uniform_int_distribution<int>(1, 300)(random);
        int seen = 0;
        char tick = 0;
        while (seen < reported && ::read(progress[0], &tick, 1) == 1) {
            ++seen;
        }
        std::this_thread::sleep_for(
            std::chrono::microseconds(std::uniform_int_distribution<int>(0, 3000)(random)));
        ::kill(pid, SIGKILL);
        int status = 0;
        ::waitpid(pid, &status, 0);
        while (::read(progress[0], &tick, 1) == 1) {
            ++seen; // writes that finished before the kill landed
        }
        ::close(progress[0]);
        ASSERT_TRUE(WIFSIGNALED(status)) << "the writer finished before it was killed";

        RegistryResetForTests();
        const std::string text = test::ReadText(dir / "HKEY_CURRENT_USER.reg");
        ASSERT_EQ(text.rfind("REGEDIT4\n", 0), 0u) << "round " << round;
        RegKey key;
        ASSERT_EQ(RegOpenKeyEx(HKEY_CURRENT_USER, "Software\\Crash", key), ERROR_SUCCESS);
        uint32_t values = 0;
        ASSERT_EQ(RegQueryInfoKey(key, nullptr, &values), ERROR_SUCCESS);
        // Every reported write is there; at most the one in flight beyond them.
        EXPECT_GE(values, static_cast<uint32_t>(seen));
        EXPECT_LE(values, static_cast<uint32_t>(seen) + 1);
        for (uint32_t i = 0; i < values; ++i) {
            std::string name;
            ASSERT_EQ(RegEnumValue(key, i, name), ERROR_SUCCESS);
            ASSERT_EQ(name, ValueName(static_cast<int>(i)));
            ASSERT_EQ(key.GetString(name), ValueText(static_cast<int>(i))) << name;
        }

        // The dead writer's temporary file goes with the next write.
        key.Close();
        Create(HKEY_CURRENT_USER, "Software\\After").SetDword("n", 1);
        EXPECT_TRUE(ListFiles(dir.Path(), ".HKEY_CURRENT_USER.reg.tmp*").empty());
    }
}

// Catches lost updates between processes that write the same store at once.
TEST_F(RegistryTest, TwoProcessesWritingTogetherLoseNothing) {
    Create(HKEY_CURRENT_USER, "Software\\Shared").SetString("seed", "1");
    RegistryResetForTests();
    constexpr int kWrites = 150;
    auto writer = [](const char* prefix) {
        return [prefix] {
            RegKey key;
            if (RegCreateKeyEx(HKEY_CURRENT_USER, "Software\\Shared", key) != ERROR_SUCCESS) {
                return 1;
            }
            for (int i = 0; i < kWrites; ++i) {
                if (key.SetDword(prefix + std::to_string(i), static_cast<uint32_t>(i)) != ERROR_SUCCESS) {
                    return 2;
                }
            }
            return 0;
        };
    };
    // Both children are forked from this one thread: a fork while another
    // thread holds an allocator lock leaves the child stuck on it.
    auto start = [](const std::function<int()>& body) {
        const pid_t pid = ::fork();
        if (pid == 0) {
            ::_exit(body());
        }
        return pid;
    };
    auto result = [](pid_t pid) {
        int status = 0;
        while (::waitpid(pid, &status, 0) < 0) {
        }
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    };
    const pid_t a = start(writer("a"));
    const pid_t b = start(writer("b"));
    ASSERT_GT(a, 0);
    ASSERT_GT(b, 0);
    ASSERT_EQ(result(a), 0);
    ASSERT_EQ(result(b), 0);

    RegKey key;
    ASSERT_EQ(RegOpenKeyEx(HKEY_CURRENT_USER, "Software\\Shared", key), ERROR_SUCCESS);
    uint32_t values = 0;
    ASSERT_EQ(RegQueryInfoKey(key, nullptr, &values), ERROR_SUCCESS);
    EXPECT_EQ(values, 1u + 2 * kWrites);
    EXPECT_EQ(key.GetDword("a149"), 149u);
    EXPECT_EQ(key.GetDword("b149"), 149u);
}

// Catches values written by one thread not being seen by another, or seen
// out of order.
TEST_F(RegistryTest, ValuesWrittenByOneThreadAreReadByAnother) {
    constexpr uint32_t kLast = 300;
    Create(HKEY_CURRENT_USER, "Software\\Threads").SetDword("Counter", 0);
    std::atomic<bool> monotonic{true};
    std::thread reader([&] {
        RegKey key;
        if (RegOpenKeyEx(HKEY_CURRENT_USER, "Software\\Threads", key) != ERROR_SUCCESS) {
            monotonic = false;
            return;
        }
        uint32_t last = 0;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (last != kLast && std::chrono::steady_clock::now() < deadline) {
            const auto now = key.GetDword("Counter");
            if (!now || *now < last) {
                monotonic = false;
                return;
            }
            last = *now;
        }
        monotonic = monotonic && last == kLast;
    });
    std::thread writer([&] {
        RegKey key;
        RegCreateKeyEx(HKEY_CURRENT_USER, "Software\\Threads", key);
        for (uint32_t i = 1; i <= kLast; ++i) {
            key.SetDword("Counter", i);
            RegKey other;
            RegCreateKeyEx(HKEY_CURRENT_USER, ("Software\\Threads\\K" + std::to_string(i % 7)).c_str(),
                           other);
        }
    });
    writer.join();
    reader.join();
    EXPECT_TRUE(monotonic);
}

} // namespace
} // namespace plat
