#include "client/view/HostArchiveRules.h"
#include "platform/file/FileSystem.h"

#include <functional>
#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <set>
#include <sys/resource.h>
#include <unistd.h>

namespace {

using Outcome = hostarc::CArchiveTransfer::Outcome;

class TempFolder {
public:
    TempFolder() {
        char pattern[] = "/tmp/kxarcXXXXXX";
        m_path = mkdtemp(pattern);
    }
    ~TempFolder() { std::system(("rm -rf '" + m_path + "'").c_str()); }
    const std::string& Path() const { return m_path; }

private:
    std::string m_path;
};

std::vector<uint8_t> Pattern(size_t size) {
    std::vector<uint8_t> bytes(size);
    for (size_t i = 0; i < size; ++i) {
        bytes[i] = static_cast<uint8_t>(i * 7 + 3);
    }
    return bytes;
}

std::vector<uint8_t> ReadAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Catches the 5-second boundary off by one and a request without cameras.
TEST(HostArchiveRules, RequestNeedsFiveSecondsAndACamera) {
    EXPECT_FALSE(hostarc::IsRequestAcceptable(36000, 36004, true));
    EXPECT_TRUE(hostarc::IsRequestAcceptable(36000, 36005, true));
    EXPECT_FALSE(hostarc::IsRequestAcceptable(36000, 40000, false));
    EXPECT_FALSE(hostarc::IsRequestAcceptable(36005, 36000, true));
}

// Catches host error codes mapped to the wrong question.
TEST(HostArchiveRules, ErrorTexts) {
    EXPECT_EQ(hostarc::ErrorStringId(1), 326u);
    EXPECT_EQ(hostarc::ErrorStringId(2), 327u);
    EXPECT_EQ(hostarc::ErrorStringId(7), 328u);
    EXPECT_EQ(hostarc::ErrorStringId(-1), 328u);
}

// Catches a localised month, a lost "d_" prefix, or a taken name overwritten
// instead of the next free suffix.
TEST(HostArchiveRules, FileNamesTakeTheFirstFreeSuffix) {
    const plat::SYSTEMTIME start{2025, 3, 1, 3, 14, 5, 9, 0};
    EXPECT_EQ(hostarc::ArchiveBaseName(start), "d_Mar_2025_14_05_09");
    std::set<std::string> taken;
    const auto exists = [&](const std::string& p) { return taken.count(p) != 0; };
    EXPECT_EQ(hostarc::ChooseArchivePath("/arch", "d_Mar_2025_14_05_09", exists), "/arch/d_Mar_2025_14_05_09.kxa");
    taken.insert("/arch/d_Mar_2025_14_05_09.kxa");
    EXPECT_EQ(hostarc::ChooseArchivePath("/arch", "d_Mar_2025_14_05_09", exists), "/arch/d_Mar_2025_14_05_09_1.kxa");
    taken.insert("/arch/d_Mar_2025_14_05_09_1.kxa");
    EXPECT_EQ(hostarc::ChooseArchivePath("/arch", "d_Mar_2025_14_05_09", exists), "/arch/d_Mar_2025_14_05_09_2.kxa");
}

// Catches an estimate shown for slow links, and progress figures that run
// past 100 or divide by nothing.
TEST(HostArchiveRules, EstimatesAndProgress) {
    EXPECT_FALSE(hostarc::EstimatedSeconds(1000000, 1023).has_value());
    EXPECT_EQ(hostarc::EstimatedSeconds(1000000, 1024), 976);
    EXPECT_EQ(hostarc::ProgressPercent(400, 923), 43);
    EXPECT_FALSE(hostarc::ProgressPercent(0, 0).has_value());
    EXPECT_FALSE(hostarc::ProgressPercent(924, 923).has_value());
    EXPECT_EQ(hostarc::RemainingSeconds(10, 250, 1000), 30);
    EXPECT_FALSE(hostarc::RemainingSeconds(0, 250, 1000).has_value());
    EXPECT_FALSE(hostarc::RemainingSeconds(10, 0, 1000).has_value());
}

// Catches blocks written at the wrong place, a wrong next offset, a file
// reopened and truncated, or a transfer that does not end with the last block;
// with the caller's askNext, also a next block asked for only after this one
// was written, or asked for past the end.
TEST(HostArchiveTransfer, BlocksMakeAByteEqualFile) {
    for (const bool askEarly : {false, true}) {
        SCOPED_TRACE(askEarly ? "asked through askNext" : "asked after Accept");
        TempFolder folder;
        const std::string path = folder.Path() + "/a.kxa";
        const std::vector<uint8_t> archive = Pattern(923);
        hostarc::CArchiveTransfer transfer;
        transfer.Begin(7, path, archive.size());
        std::vector<uint64_t> asked = {0};
        std::vector<size_t> writtenWhenAsked;
        const std::function<void(uint64_t)> askNext = [&](uint64_t next) {
            asked.push_back(next);
            writtenWhenAsked.push_back(ReadAll(path).size());
        };
        for (const auto& [from, length] : std::vector<std::pair<size_t, size_t>>{{0, 400}, {400, 400}, {800, 123}}) {
            const auto result = transfer.Accept(7, asked.back(), std::span(archive).subspan(from, length),
                                                askEarly ? askNext : std::function<void(uint64_t)>());
            ASSERT_NE(result.outcome, Outcome::Ignored);
            if (result.outcome == Outcome::Next) {
                if (askEarly) {
                    EXPECT_EQ(asked.back(), result.nextOffset);
                } else {
                    asked.push_back(result.nextOffset);
                }
            } else {
                EXPECT_EQ(result.outcome, Outcome::Complete);
            }
        }
        EXPECT_EQ(asked, (std::vector<uint64_t>{0, 400, 800}));
        if (askEarly) {
            EXPECT_EQ(writtenWhenAsked, (std::vector<size_t>{0, 400})) << "asked before the block was written";
        }
        EXPECT_FALSE(transfer.IsRunning());
        EXPECT_EQ(ReadAll(path), archive);
        // Blocks after the end are not taken, and the finished file stays.
        EXPECT_EQ(transfer.Accept(7, 923, std::span(archive).first(10), askNext).outcome, Outcome::Ignored);
        EXPECT_EQ(asked.size(), 3u);
        EXPECT_FALSE(transfer.Abort());
        EXPECT_TRUE(plat::FileExists(path));
    }
}

// Catches blocks taken from another session, at an offset nobody asked for,
// empty, or outside a transfer, and an overshooting block left unfinished.
TEST(HostArchiveTransfer, OnlyTheAskedBlockOfItsSession) {
    TempFolder folder;
    const std::string path = folder.Path() + "/b.kxa";
    const std::vector<uint8_t> block = Pattern(500);
    hostarc::CArchiveTransfer transfer;
    EXPECT_EQ(transfer.Accept(7, 0, block).outcome, Outcome::Ignored) << "no transfer";
    transfer.Begin(7, path, 900);
    EXPECT_EQ(transfer.Accept(8, 0, block).outcome, Outcome::Ignored) << "another session";
    EXPECT_EQ(transfer.Accept(7, 400, block).outcome, Outcome::Ignored) << "not asked";
    EXPECT_EQ(transfer.Accept(7, 0, {}).outcome, Outcome::Ignored) << "empty";
    EXPECT_FALSE(plat::FileExists(path)) << "nothing written yet";
    EXPECT_EQ(transfer.Accept(7, 0, block).nextOffset, 500u);
    EXPECT_EQ(transfer.Accept(7, 0, block).outcome, Outcome::Ignored) << "asked already";
    EXPECT_EQ(transfer.Accept(7, 500, block).outcome, Outcome::Complete) << "overshoot completes";
    EXPECT_EQ(ReadAll(path).size(), 1000u);
}

// Catches a partial file left behind by a cancelled or lost transfer.
TEST(HostArchiveTransfer, AbortRemovesThePartialFile) {
    TempFolder folder;
    const std::string path = folder.Path() + "/c.kxa";
    hostarc::CArchiveTransfer transfer;
    transfer.Begin(1, path, 1000);
    ASSERT_EQ(transfer.Accept(1, 0, Pattern(100)).outcome, Outcome::Next);
    EXPECT_TRUE(plat::FileExists(path));
    EXPECT_TRUE(transfer.Abort());
    EXPECT_FALSE(plat::FileExists(path));
}

// Catches open and write failures reported as success or leaving a file.
TEST(HostArchiveTransfer, OpenAndWriteFailuresStopWithAMessage) {
    TempFolder folder;
    {
        hostarc::CArchiveTransfer transfer;
        const std::string path = folder.Path() + "/gone/d.kxa";
        transfer.Begin(1, path, 1000);
        const auto result = transfer.Accept(1, 0, Pattern(100));
        EXPECT_EQ(result.outcome, Outcome::Failed);
        EXPECT_EQ(result.error.rfind("Could not open '" + path + "': ", 0), 0u) << result.error;
        EXPECT_FALSE(transfer.IsRunning());
    }
    {
        // A file-size limit makes the second block fail to write.
        const std::string path = folder.Path() + "/e.kxa";
        struct sigaction ignore {};
        struct sigaction previous {};
        ignore.sa_handler = SIG_IGN;
        sigaction(SIGXFSZ, &ignore, &previous);
        rlimit old{};
        getrlimit(RLIMIT_FSIZE, &old);
        rlimit small = old;
        small.rlim_cur = 150;
        setrlimit(RLIMIT_FSIZE, &small);
        hostarc::CArchiveTransfer transfer;
        transfer.Begin(1, path, 1000);
        const auto first = transfer.Accept(1, 0, Pattern(100));
        const auto second = transfer.Accept(1, 100, Pattern(100));
        setrlimit(RLIMIT_FSIZE, &old);
        sigaction(SIGXFSZ, &previous, nullptr);
        EXPECT_EQ(first.outcome, Outcome::Next);
        EXPECT_EQ(second.outcome, Outcome::Failed);
        EXPECT_EQ(second.error.rfind("Error in archiving File.- ", 0), 0u) << second.error;
        EXPECT_FALSE(plat::FileExists(path));
    }
}

} // namespace
