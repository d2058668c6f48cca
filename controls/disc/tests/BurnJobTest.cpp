/*
 * Runs whole burns into an image file instead of a recorder and checks both the outcome and the
 * bytes on the disc. Each burn test writes source files, has BuildBurnList turn them into a list,
 * and hands that to RunBurn with a RecordingSink and a CancelState. Successful discs are then read
 * back through xorriso and IsoInfoFile and compared with freshly made patterns. The source files
 * must stay in place until RunBurn returns, since a file deleted after the list is built makes the
 * burn fail.
 */
#include "controls/disc/BurnJob.h"
#include "controls/disc/DiscTexts.h"
#include "controls/disc/WriterProbe.h"

#include "platform/disc/tests/DiscTestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace kxdisc {
namespace {

using plat::disc::test::Pattern;
using plat::disc::test::ReadBytes;
using plat::disc::test::ScratchDir;
using plat::disc::test::WriteBytes;

// Records what the burn reports; can cancel at the first write progress.
struct RecordingSink : BurnSink {
    // Both vectors keep the order of arrival; the archive test relies on it for the first status
    // and the last action.
    std::vector<std::string> statuses;
    std::vector<int> actions;
    bool cancelWhileWriting = false;
    void Status(const std::string& text) override { statuses.push_back(text); }
    bool Progress(int action, const ProgressRecord& record) override
    {
        actions.push_back(action);
        // Progress is measured from StartBlock, so the check also holds for a write that does not
        // begin at block 0.
        if (action == kActionWriting) {
            EXPECT_LE(record[ProgressRecord::LastWritten] - record[ProgressRecord::StartBlock],
                      record[ProgressRecord::SectorCount]);
            EXPECT_EQ(record[ProgressRecord::BufferTotal],
                      record[ProgressRecord::BufferUsed] + record[ProgressRecord::BufferFree]);
        }
        // False tells the burn to stop. Actions other than writing still get true, so with the
        // flag set the burn gets through its preparation and stops at the first write report.
        return !(cancelWhileWriting && action == kActionWriting);
    }
};

struct BurnFixture : ::testing::Test {
    ScratchDir dir;
    std::string program;
    std::string iso;
    void SetUp() override
    {
        program = dir / "program";
        // Sizes and seeds here must match the expected table in the archive test, which makes the
        // same patterns again instead of reading these files.
        WriteBytes(program + "/KXViewer", Pattern(30000, 10));
        WriteBytes(program + "/KXViewer.ICO", Pattern(766, 11));
        WriteBytes(program + "/libKXAudio.so", Pattern(12345, 12));
        WriteBytes(program + "/Sounds/test.kxs", Pattern(8000, 13));
        iso = dir / "drive/disc.iso";
        // Only the folder is made. The image itself stays absent, and the archive test expects the
        // probe to take that state as blank media.
        std::filesystem::create_directories(dir / "drive");
    }
    BurnRequest Request(std::shared_ptr<BurnList> list)
    {
        BurnRequest request;
        // The stdio: prefix makes a plain file act as the drive.
        request.writer = "stdio:" + iso;
        request.volumeLabel = "Video Archive";
        request.list = std::move(list);
        return request;
    }
};

// Catches an archive disc that misses a file, the player, the label or the
// exact autorun bytes once written and read back by the system's tools.
TEST_F(BurnFixture, ArchiveDiscReadsBackWithPlayerAndAutorun)
{
    WriteBytes(dir / "arch/one.kxa", Pattern(4096, 1));
    WriteBytes(dir / "arch2/two.kxa", Pattern(1 << 20, 2));
    // Probed before the burn, while the drive file is still blank.
    const WriterProbe probe = ProbeWriter("stdio:" + iso);
    ASSERT_TRUE(probe.BlankReady());
    EXPECT_EQ(MediaTypeName(probe.mediaType), "random-access writes");

    // The archives come from two folders but must both land in the disc's root under their bare
    // names. The true flag brings in the player files and autorun.inf.
    auto list = BuildBurnList(
        {2, {FileEntry(dir / "arch/one.kxa"), FileEntry(dir / "arch2/two.kxa")}, true, program, dir.Path()});
    RecordingSink sink;
    CancelState cancel;
    const BurnEnd end = RunBurn(Request(std::move(list)), sink, cancel);
    EXPECT_EQ(end.code, 0);
    // Success carries an empty text, not a missing one; the assertion also guards the dereference
    // below.
    ASSERT_TRUE(end.text.has_value());
    EXPECT_EQ(*end.text, "");
    EXPECT_FALSE(end.ejected); // a file drive has nothing to eject
    EXPECT_EQ(sink.actions.back(), kActionCompleted);
    EXPECT_EQ(sink.statuses.front(), "Initializing Disc Recorder...");
    EXPECT_NE(std::find(sink.statuses.begin(), sink.statuses.end(), "Adding \"two.kxa\" to file system..."),
              sink.statuses.end());

    EXPECT_EQ(plat::disc::test::VolumeId(iso), "Video Archive");
    const std::string out = dir / "out";
    ASSERT_TRUE(plat::disc::test::XorrisoExtract(iso, out));
    // OPEN names one.kxa, the first archive in the list. The spaces before each line break and the
    // lack of a final one are part of the compared bytes.
    const std::vector<std::pair<std::string, std::string>> expected = {
        {"/one.kxa", Pattern(4096, 1)},          {"/two.kxa", Pattern(1 << 20, 2)},
        {"/KXViewer", Pattern(30000, 10)},       {"/KXViewer.ICO", Pattern(766, 11)},
        {"/libKXAudio.so", Pattern(12345, 12)}, {"/Sounds/test.kxs", Pattern(8000, 13)},
        {"/autorun.inf", "[autorun] \r\nOPEN=KXViewer.exe \"one.kxa\" \r\nICON=KXViewer.ICO"},
    };
    for (const auto& [path, bytes] : expected) {
        EXPECT_EQ(ReadBytes(out + path), bytes) << path;
        EXPECT_EQ(plat::disc::test::IsoInfoFile(iso, path), bytes) << path;
    }
    size_t count = 0;
    // Counting regular files catches extras that the loop above cannot see: seven are expected,
    // and the Sounds folder itself is not counted.
    for (auto it = std::filesystem::recursive_directory_iterator(out); it != std::filesystem::recursive_directory_iterator(); ++it)
        count += it->is_regular_file();
    EXPECT_EQ(count, expected.size());
}

// Catches a recording-file disc whose folders or index do not match its files.
TEST_F(BurnFixture, RecordingFileDiscReadsBack)
{
    // cam01 returns after cam02, so r3.kxr has to join a folder that is already on the disc.
    const std::vector<std::string> rel = {"DEZOVODE/cam01/r1.kxr", "DEZOVODE/cam02/r2.kxr", "DEZOVODE/cam01/r3.kxr"};
    std::vector<FileEntry> chosen;
    for (size_t i = 0; i < rel.size(); ++i) {
        // Size and seed both move with the index (5000 and 20, 5001 and 21, 5002 and 22), so two
        // swapped files cannot compare equal.
        WriteBytes(dir / ("host/" + rel[i]), Pattern(5000 + i, static_cast<unsigned>(20 + i)));
        chosen.emplace_back(dir / ("host/" + rel[i]));
    }
    RecordingSink sink;
    CancelState cancel;
    const BurnEnd end =
        RunBurn(Request(BuildBurnList({kRecordingFileWizard, chosen, false, program, dir.Path()})), sink, cancel);
    ASSERT_EQ(end.code, 0) << end.text.value_or("");
    const std::string out = dir / "out";
    ASSERT_TRUE(plat::disc::test::XorrisoExtract(iso, out));
    // The disc keeps each path from DEZOVODE down and drops the host folder above it.
    for (size_t i = 0; i < rel.size(); ++i)
        EXPECT_EQ(ReadBytes(out + "/" + rel[i]), Pattern(5000 + i, static_cast<unsigned>(20 + i))) << rel[i];
    EXPECT_FALSE(std::filesystem::exists(out + "/index.kxl")); // no viewer, no index
}

// Catches failures reported as success: no writer, a cancel before or during
// the write, and a listed file that vanished before the burn.
TEST_F(BurnFixture, FailuresEndWithTheirTexts)
{
    // This is 67,108,864 bytes, or 32,768 sectors of 2048; the last case needs a writing report to
    // arrive before the data runs out.
    WriteBytes(dir / "a.kxa", Pattern(64 << 20, 3));
    WriteBytes(dir / "gone.kxa", "x");
    {
        std::filesystem::remove(iso);
        RecordingSink sink;
        CancelState cancel;
        auto list = BuildBurnList({2, {FileEntry(dir / "gone.kxa"), FileEntry(dir / "a.kxa")}, false, program, dir.Path()});
        // Removed only after the list is built, so the loss shows up in the burn and not in
        // BuildBurnList.
        std::filesystem::remove(dir / "gone.kxa");
        const BurnEnd end = RunBurn(Request(std::move(list)), sink, cancel);
        EXPECT_LT(end.code, 0);
        ASSERT_TRUE(end.text.has_value());
        EXPECT_NE(end.text->find("gone.kxa"), std::string::npos) << *end.text;
        // A missing file makes the result negative but does not stop the disc: a.kxa is still
        // written in full.
        EXPECT_EQ(plat::disc::test::IsoInfoFile(iso, "/a.kxa").size(), 64u << 20);
    }
    {
        RecordingSink sink;
        CancelState cancel;
        BurnRequest request = Request(BuildBurnList({2, {FileEntry(dir / "a.kxa")}, false, program, dir.Path()}));
        request.writer.clear();
        const BurnEnd end = RunBurn(request, sink, cancel);
        EXPECT_EQ(EndText(end.code, end.text), "Error: No Data for selected device - Error:0x80004005");
    }
    {
        RecordingSink sink;
        CancelState cancel;
        // Requested before the burn starts, so RunBurn has to honour a cancel that is already set.
        EXPECT_TRUE(cancel.Request());
        const BurnEnd end = RunBurn(Request(BuildBurnList({2, {FileEntry(dir / "a.kxa")}, false, program, dir.Path()})),
                                    sink, cancel);
        EXPECT_EQ(EndText(end.code, end.text), "User Canceled! - Error:0xC0AAB100");
    }
    {
        RecordingSink sink;
        // Here the cancel comes from the sink's return value and not from CancelState; both routes
        // must end with the same code and text.
        sink.cancelWhileWriting = true;
        CancelState cancel;
        const BurnEnd end = RunBurn(Request(BuildBurnList({2, {FileEntry(dir / "a.kxa")}, false, program, dir.Path()})),
                                    sink, cancel);
        EXPECT_EQ(EndText(end.code, end.text), "User Canceled! - Error:0xC0AAB100");
    }
}

// Catches a cancel accepted after the medium began closing.
TEST(CancelState, RefusedOnceClosingBegan)
{
    CancelState open;
    EXPECT_TRUE(open.Request());
    EXPECT_TRUE(open.Requested());
    CancelState closing;
    closing.ClosingBegan();
    // A refused request leaves no trace, so Requested stays false too.
    EXPECT_FALSE(closing.Request());
    EXPECT_FALSE(closing.Requested());
}

} // namespace
} // namespace kxdisc
