#include "nodara/base/Logger.h"
#include "nodara/base/DelegateMember.h"
#include "nodara/base/NodaraBase.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <thread>
#include <vector>

#include <unistd.h>

using namespace nodaralib;

namespace {

struct LineSink {
    std::vector<std::string> lines;
    void OnLine(const char* line) { lines.emplace_back(line); }
};

struct Manager : NodaraBase {
    std::string ObjectClassName() const override { return "ConnectionManager"; }
};

// Leaves the process-wide logger as it found it.
class LoggerTest : public ::testing::Test {
protected:
    void SetUp() override { Restore(); }
    void TearDown() override { Restore(); }
    static void Restore() {
        Logger::Deactivate();
        Logger::log_file.clear();
        Logger::Reset();
        Logger::log.str("");
    }
};

// asctime text (24 characters and a line feed), a blank, source, colon, text.
const std::regex kLine(R"([A-Z][a-z]{2} [A-Z][a-z]{2} [ 0-9][0-9] [0-9]{2}:[0-9]{2}:[0-9]{2} [0-9]{4}\n )"
                       R"(([^:]+):(.*))");

} // namespace

// Catches an inactive logger that still writes or raises its event.
TEST_F(LoggerTest, InactiveLoggerDoesNothing) {
    LineSink sink;
    DelegateMember<LineSink, const char*> d(&sink, &LineSink::OnLine, false, false);
    Logger::onLoggerWrite() += &d;
    EXPECT_EQ(Logger::WriteLogEntry("Src", "text"), 0);
    EXPECT_EQ(Manager().WriteLogEntry("text"), 0);
    EXPECT_TRUE(sink.lines.empty());
    EXPECT_TRUE(Logger::log.str().empty());
}

// Catches a wrong line layout, a missing CRLF in the stream, or the wrong source name.
TEST_F(LoggerTest, LinesGoToStreamAndEvent) {
    LineSink sink;
    DelegateMember<LineSink, const char*> d(&sink, &LineSink::OnLine, false, false);
    Logger::onLoggerWrite() += &d;
    Logger::Activate();
    ASSERT_TRUE(Logger::IsActive());

    EXPECT_EQ(Manager().WriteLogEntry("Session opening started"), 1);
    EXPECT_EQ(Logger::WriteLogEntry(static_cast<const NodaraBase*>(nullptr), "anonymous"), 1);

    ASSERT_EQ(sink.lines.size(), 2u);
    std::smatch m;
    ASSERT_TRUE(std::regex_match(sink.lines[0], m, kLine)) << sink.lines[0];
    EXPECT_EQ(m[1], "ConnectionManager");
    EXPECT_EQ(m[2], "Session opening started");
    ASSERT_TRUE(std::regex_match(sink.lines[1], m, kLine));
    EXPECT_EQ(m[1], "@");
    EXPECT_EQ(Logger::log.str(), sink.lines[0] + "\r\n" + sink.lines[1] + "\r\n");

    // Reset drops the subscribers but keeps what was written.
    Logger::Reset();
    EXPECT_EQ(Logger::onLoggerWrite().Count(), 0);
    Logger::WriteLogEntry("Src", "after reset");
    EXPECT_EQ(sink.lines.size(), 2u);
    EXPECT_NE(Logger::log.str().find("Src:after reset\r\n"), std::string::npos);
}

// Catches a log file that is overwritten instead of appended, or written without CRLF.
TEST_F(LoggerTest, LinesAppendToTheLogFile) {
    const auto path =
        std::filesystem::temp_directory_path() / ("nodara_log_" + std::to_string(::getpid()) + ".txt");
    std::filesystem::remove(path);
    Logger::log_file = path.string();
    Logger::Activate();
    Logger::WriteLogEntry("A", "first");
    Logger::WriteLogEntry("B", "second");

    std::ifstream in(path, std::ios::binary);
    const std::string content((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::filesystem::remove(path);
    EXPECT_NE(content.find(" A:first\r\n"), std::string::npos);
    EXPECT_NE(content.find(" B:second\r\n"), std::string::npos);
    EXPECT_LT(content.find("first"), content.find("second"));
    EXPECT_TRUE(Logger::log.str().empty());
}

// Catches lines torn or lost when several library threads log at once.
TEST_F(LoggerTest, ConcurrentWritersKeepLinesWhole) {
    Logger::Activate();
    constexpr int kThreads = 4;
    constexpr int kLines = 200;
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([t] {
            for (int i = 0; i < kLines; ++i) {
                Logger::WriteLogEntry("T" + std::to_string(t), "line " + std::to_string(i));
            }
        });
    }
    for (auto& th : threads) {
        th.join();
    }
    // Every entry is "<date>\n <source>:<text>\r\n"; split on CRLF.
    const std::string all = Logger::log.str();
    int count = 0;
    size_t start = 0;
    for (size_t end = all.find("\r\n"); end != std::string::npos; end = all.find("\r\n", start)) {
        EXPECT_TRUE(std::regex_match(all.substr(start, end - start), kLine));
        ++count;
        start = end + 2;
    }
    EXPECT_EQ(start, all.size());
    EXPECT_EQ(count, kThreads * kLines);
}

// Catches the log file path read by logging threads while the application sets
// it (a torn path writes lines to a stray file or crashes).
TEST_F(LoggerTest, LogFileMaySwitchWhileThreadsLog) {
    const auto dir = std::filesystem::temp_directory_path() / ("nodara-log-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    const std::string a = (dir / ("first-log-file-with-a-long-name-" + std::string(40, 'a'))).string();
    const std::string b = (dir / ("second-log-file-with-a-long-name-" + std::string(40, 'b'))).string();
    Logger::Activate();
    std::atomic<bool> stop{false};
    std::vector<std::thread> writers;
    for (int t = 0; t < 3; ++t) {
        writers.emplace_back([&] {
            while (!stop) {
                Logger::WriteLogEntry("T", "line");
            }
        });
    }
    for (int i = 0; i < 20000; ++i) {
        Logger::log_file = (i % 2) ? a : b;
    }
    stop = true;
    for (auto& w : writers) {
        w.join();
    }
    Logger::Deactivate();
    std::vector<std::string> files;
    for (const auto& entry : std::filesystem::directory_iterator(dir)) {
        files.push_back(entry.path().string());
    }
    std::filesystem::remove_all(dir);
    for (const auto& f : files) {
        EXPECT_TRUE(f == a || f == b) << f;
    }
}
