#include <clocale>
#include <regex>
#include <set>
#include <thread>
#include <vector>

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "client/core/FileVersion.h"
#include "client/core/LogFile.h"
#include "client/core/ProgramGlobals.h"
#include "client/core/SpecialFolders.h"
#include "client/core/tests/CoreTestSupport.h"
#include "platform/time/SystemTime.h"
#include "platform/time/WallClock.h"

namespace {

constexpr int32_t kCap = 5242880;

// Every log test gets its own log folder and data folder.
class LogFileTest : public ::testing::Test {
protected:
    coretest::TempDir m_dir;
    coretest::ScopedEnv m_state{"XDG_STATE_HOME", m_dir / "state"};
    coretest::ScopedEnv m_data{"KX_DATA_DIR", m_dir / "data"};

    std::string LogPath(const char* name) { return m_dir / "state" + "/kx/" + name; }
};

// A log file of exactly n bytes whose bytes tell their own position.
std::string PatternBytes(size_t n) {
    std::string bytes(n, '\0');
    for (size_t i = 0; i < n; ++i) {
        bytes[i] = static_cast<char>('a' + (i * 7 + i / 26) % 26);
    }
    return bytes;
}

// Catches a rotation that keeps the wrong part, the wrong amount, or loses
// the entry that triggered it.
TEST_F(LogFileTest, FullLogKeepsItsNewestThreeQuartersThenAppends) {
    CLogFile log("Rotate.log", kCap);
    const std::string old = PatternBytes(kCap);
    coretest::WriteText(log.GetPath(), old);

    log.Write("%s", "new entry\n");

    const std::string now = coretest::ReadText(log.GetPath());
    ASSERT_EQ(now.size(), 3932160u + 10u);
    EXPECT_TRUE(now.compare(0, 3932160, old, old.size() - 3932160, 3932160) == 0);
    EXPECT_EQ(now.substr(3932160), "new entry\n");

    // Below the cap nothing is dropped.
    log.Write("more\n");
    EXPECT_EQ(coretest::ReadText(log.GetPath()).size(), 3932160u + 15u);
    // No temporary file is left beside the log.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(m_dir / "state/kx"),
                            std::filesystem::directory_iterator()),
              1);
}

// Catches a message that is not cut at 511 characters, and a cut that leaves
// half a character at the end.
TEST_F(LogFileTest, MessageIsCutTo511Characters) {
    CLogFile log("Cut.log", kCap);
    const std::string longText(600, 'x');
    log.WriteEx(0, "%s", longText.c_str());
    EXPECT_EQ(coretest::ReadText(log.GetPath()), std::string(511, 'x'));

    CLogFile utf8("CutUtf8.log", kCap);
    // 510 bytes, then a two-byte character across the limit.
    const std::string text = std::string(510, 'y') + "\xC3\xA9" + "z";
    utf8.WriteEx(0, "%s", text.c_str());
    EXPECT_EQ(coretest::ReadText(utf8.GetPath()), std::string(510, 'y'));
}

// Catches a prefix with the wrong parts, spacing, or version form, and a
// title or message that is used as a format ("%" must stay literal).
TEST_F(LogFileTest, PrefixPartsFollowTheFlagsAndStayLiteral) {
    const std::string savedTitle = g_strProductName;
    g_strProductName = "Cam%s%d VANTAGE";
    const char* savedLocale = setlocale(LC_ALL, nullptr);
    const std::string locale = savedLocale != nullptr ? savedLocale : "C";
    setlocale(LC_ALL, "C");
    plat::SYSTEMTIME at{2026, 12, 1, 14, 10, 5, 33, 0};
    plat::ScopedClockOverride clock(at);

    uint16_t major = 0, minor = 0, build = 0, revision = 0;
    ASSERT_TRUE(GetFileVersion(major, minor, build, revision));
    const std::string version =
        " (v" + std::to_string(major) + "." + std::to_string(minor) + std::to_string(build) + ")";

    const struct {
        uint32_t flags;
        std::string expected;
    } cases[] = {
        {0xFF, "12/14/26 10:05:33 Cam%s%d VANTAGE" + version + "  Failed to acquire Lock 7\n"},
        {CLogFile::kPrefixTime, "12/14/26 10:05:33  Failed to acquire Lock 7\n"},
        {CLogFile::kPrefixTitle, " Cam%s%d VANTAGE  Failed to acquire Lock 7\n"},
        {CLogFile::kPrefixVersion, version + "  Failed to acquire Lock 7\n"},
        {0, "Failed to acquire Lock 7\n"},
    };
    for (const auto& c : cases) {
        CLogFile log("Prefix.log", kCap);
        unlink(log.GetPath().c_str());
        log.WriteEx(c.flags, "Failed to acquire Lock %d\n", 7);
        EXPECT_EQ(coretest::ReadText(log.GetPath()), c.expected) << "flags " << c.flags;
    }
    CLogFile percent("Percent.log", kCap);
    percent.WriteEx(0, "%s", "100% done %d\n");
    EXPECT_EQ(coretest::ReadText(percent.GetPath()), "100% done %d\n");

    g_strProductName = savedTitle;
    setlocale(LC_ALL, locale.c_str());
}

// Catches a log that cannot fall back when its folder cannot hold files,
// and a constructor that leaves empty files behind.
TEST_F(LogFileTest, UnusableLogFolderFallsBackToTheDataFolder) {
    // A state "folder" below a plain file can never be created, even by the
    // administrator.
    coretest::WriteText(m_dir / "blocker", "x");
    coretest::ScopedEnv blocked("XDG_STATE_HOME", m_dir / "blocker/state");

    CLogFile log("Fallback.log", kCap);
    EXPECT_EQ(log.GetPath(), GetAppDataFolder() + "Fallback.log");
    EXPECT_NE(log.GetPath().find("/Quellon LLC/Ambrelis/"), std::string::npos);
    EXPECT_FALSE(std::filesystem::exists(log.GetPath())) << "an empty log is removed";

    log.WriteEx(0, "kept\n");
    EXPECT_EQ(coretest::ReadText(log.GetPath()), "kept\n");
}

// Catches a data-transfer log (constructed, never written) that leaves a
// file, and a constructor that deletes a log with content.
TEST_F(LogFileTest, OnlyLogsWithContentExist) {
    { CLogFile transfer("KXDataTransfer.log", kCap); }
    EXPECT_FALSE(std::filesystem::exists(LogPath("KXDataTransfer.log")));

    coretest::WriteText(LogPath("Kept.log"), "old line\n");
    CLogFile kept("Kept.log", kCap);
    EXPECT_EQ(coretest::ReadText(kept.GetPath()), "old line\n");
}

// Catches entries of different threads interleaving inside a line, lost
// entries, and a rotation under load that breaks lines or overshoots the cap.
TEST_F(LogFileTest, ConcurrentWritersProduceWholeLines) {
    const struct {
        const char* name;
        int32_t cap;
    } logs[] = {{"Threads.log", kCap}, {"ThreadsRotating.log", 64 * 1024}};
    for (const auto& l : logs) {
        SCOPED_TRACE(l.name);
        CLogFile log(l.name, l.cap);
        std::vector<std::thread> threads;
        for (int t = 0; t < 8; ++t) {
            threads.emplace_back([&log, t] {
                for (int i = 0; i < 1000; ++i) {
                    log.WriteEx(0xFF, "thread %d entry %04d of the concurrent writers test\n", t, i);
                }
            });
        }
        for (auto& thread : threads) {
            thread.join();
        }

        const std::string text = coretest::ReadText(log.GetPath());
        const std::regex line(R"(.* {2}thread ([0-7]) entry ([0-9]{4}) of the concurrent writers test)");
        std::set<std::pair<int, int>> seen;
        size_t lines = 0;
        size_t start = 0;
        bool first = true;
        while (start < text.size()) {
            const size_t end = text.find('\n', start);
            ASSERT_NE(end, std::string::npos) << "the last entry ends with its line end";
            const std::string entry = text.substr(start, end - start);
            std::smatch match;
            if (std::regex_match(entry, match, line)) {
                seen.insert({std::stoi(match[1]), std::stoi(match[2])});
                ++lines;
            } else {
                // Only the first kept line of a rotated log may be cut.
                EXPECT_TRUE(first && l.cap != kCap) << "broken line: " << entry;
            }
            first = false;
            start = end + 1;
        }
        if (l.cap == kCap) {
            EXPECT_EQ(lines, 8000u);
            EXPECT_EQ(seen.size(), 8000u);
        } else {
            EXPECT_EQ(seen.size(), lines) << "no entry written twice";
            EXPECT_LT(text.size(), static_cast<size_t>(l.cap) + 512);
            EXPECT_GE(text.size(), static_cast<size_t>(l.cap / 4 * 3));
        }
    }
}

} // namespace
