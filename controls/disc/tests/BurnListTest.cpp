#include "controls/disc/BurnList.h"
#include "controls/disc/DiscContents.h"

#include "platform/disc/tests/DiscTestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace kxdisc {
namespace {

using plat::disc::test::Pattern;
using plat::disc::test::ReadBytes;
using plat::disc::test::ScratchDir;
using plat::disc::test::WriteBytes;

// Catches host paths that put files outside their folder, climb out of the
// root or lose the recording folder of index.kxl.
TEST(BurnList, HostPathsArePlacedUnderTheRoot)
{
    struct Case {
        const char* path;
        bool recordingFiles;
        bool usable;
        const char* folder;
        const char* indexLine;
    };
    const Case cases[] = {
        {"/srv/rec/DEZOVODE/cam01/a.kxr", true, true, "/DEZOVODE/cam01", "\\DEZOVODE\\cam01\\a.kxr"},
        {"D:\\DEZOVODE\\cam02\\b.kxr", true, true, "/DEZOVODE/cam02", "\\DEZOVODE\\cam02\\b.kxr"},
        {"/srv/DEZOVODE//./cam01/c.kxr", true, true, "/DEZOVODE/cam01", "\\DEZOVODE\\cam01\\c.kxr"},
        {"/srv/DEZOVODE/../../etc/passwd", true, true, "", "\\passwd"},
        {"/srv/DEZOVODE/x.kxr", true, true, "/DEZOVODE", "\\DEZOVODE\\x.kxr"},
        {"/srv/other/x.kxr", true, true, "", "\\x.kxr"},
        {"/srv/rec/DEZOVODE/cam01/a.kxr", false, true, "", "\\a.kxr"},
        {"/srv/rec/", true, false, "", ""},
        {"/srv/rec/..", false, false, "", ""},
        {"", false, false, "", ""},
        {"plain.kxa", false, true, "", "\\plain.kxa"},
    };
    for (const Case& c : cases) {
        const DiscPlacement place = PlaceOnDisc(c.path, c.recordingFiles);
        EXPECT_EQ(place.usable, c.usable) << c.path;
        if (!c.usable)
            continue;
        EXPECT_EQ(place.folder, c.folder) << c.path;
        EXPECT_EQ(place.indexLine, c.indexLine) << c.path;
    }
}

struct ListFixture : ::testing::Test {
    ScratchDir dir;
    std::string programFolder;
    void SetUp() override
    {
        programFolder = dir / "program";
        WriteBytes(programFolder + "/KXViewer", "player");
        WriteBytes(programFolder + "/libKXAudio.so", "audio");
        WriteBytes(programFolder + "/Sounds/test.kxs", "sound");
        // KXViewer.ICO is missing: it is skipped without a word.
    }
    std::vector<std::string> Names(const BurnList& list)
    {
        std::vector<std::string> names;
        for (const BurnItem& item : list.items)
            names.push_back(item.folder + "/" + item.entry.Name());
        return names;
    }
};

// Catches a wrong order or content of an archive disc's list and its autorun bytes.
TEST_F(ListFixture, ArchiveDiscCarriesThePlayerAndAutorun)
{
    WriteBytes(dir / "a/first.kxa", "1");
    WriteBytes(dir / "b/second.kxa", "2");
    auto list = BuildBurnList({2, {FileEntry(dir / "a/first.kxa"), FileEntry(dir / "b/second.kxa")}, true,
                               programFolder, dir.Path()});
    EXPECT_EQ(Names(*list), (std::vector<std::string>{"/first.kxa", "/second.kxa", "/KXViewer", "/libKXAudio.so",
                                                      "/Sounds/test.kxs", "/autorun.inf"}));
    EXPECT_EQ(list->folders, std::vector<std::string>{"/Sounds"});
    EXPECT_EQ(ReadBytes(list->items.back().entry.Path()),
              "[autorun] \r\nOPEN=KXViewer.exe \"first.kxa\" \r\nICON=KXViewer.ICO");
    // The prepared files are private to the burn and go with it.
    const std::string prepared = list->preparedFolder;
    EXPECT_NE(prepared.find(dir.Path()), std::string::npos);
    EXPECT_FALSE(std::filesystem::exists(programFolder + "/autorun.inf"));
    list.reset();
    EXPECT_FALSE(std::filesystem::exists(prepared));
}

// Catches a first file whose name ends the autorun's quotes or line, so that
// the name adds lines of its own to autorun.inf.
TEST_F(ListFixture, AutorunNamesOnlyAFileItCanQuote)
{
    struct Case {
        const char* name;
        const char* autorun;
    };
    const Case cases[] = {
        {"plain name.kxa", "[autorun] \r\nOPEN=KXViewer.exe \"plain name.kxa\" \r\nICON=KXViewer.ICO"},
        {"a\" \r\nOPEN=evil.exe \"b.kxa", "[autorun] \r\nOPEN=KXViewer.exe \r\nICON=KXViewer.ICO"},
        {"line\nbreak.kxa", "[autorun] \r\nOPEN=KXViewer.exe \r\nICON=KXViewer.ICO"},
        {"cr\rreturn.kxa", "[autorun] \r\nOPEN=KXViewer.exe \r\nICON=KXViewer.ICO"},
        {"quote\".kxa", "[autorun] \r\nOPEN=KXViewer.exe \r\nICON=KXViewer.ICO"},
    };
    for (const Case& c : cases) {
        const std::string path = dir / (std::string("chosen/") + c.name);
        WriteBytes(path, "1");
        auto list = BuildBurnList({2, {FileEntry(path)}, true, programFolder, dir.Path()});
        ASSERT_EQ(list->items.back().entry.Name(), "autorun.inf") << c.name;
        EXPECT_EQ(ReadBytes(list->items.back().entry.Path()), c.autorun) << c.name;
        std::filesystem::remove(path);
    }
}

// Catches player files, autorun or index sneaking onto a disc without the viewer.
TEST_F(ListFixture, WithoutTheViewerOnlyTheChosenFiles)
{
    WriteBytes(dir / "DEZOVODE/c1/r.kxr", "1");
    for (int type : {2, kRecordingFileWizard}) {
        auto list = BuildBurnList({type, {FileEntry(dir / "DEZOVODE/c1/r.kxr")}, false, programFolder, dir.Path()});
        ASSERT_EQ(list->items.size(), 1u) << type;
        EXPECT_TRUE(list->preparedFolder.empty());
    }
}

// Catches recording folders made twice or out of order, and index.kxl lines
// out of list order.
TEST_F(ListFixture, RecordingFileDiscKeepsFoldersAndIndex)
{
    const std::vector<std::string> paths = {dir / "DEZOVODE/cam01 0501/r1.kxr", dir / "DEZOVODE/cam02 0501/r2.kxr",
                                            dir / "DEZOVODE/cam01 0501/r3.kxr"};
    std::vector<FileEntry> chosen;
    for (const std::string& p : paths) {
        WriteBytes(p, "x");
        chosen.emplace_back(p);
    }
    auto list = BuildBurnList({kRecordingFileWizard, chosen, true, programFolder, dir.Path()});
    EXPECT_EQ(list->folders, (std::vector<std::string>{"/DEZOVODE", "/DEZOVODE/cam01 0501", "/DEZOVODE/cam02 0501",
                                                       "/Sounds"}));
    EXPECT_EQ(Names(*list),
              (std::vector<std::string>{"/DEZOVODE/cam01 0501/r1.kxr", "/DEZOVODE/cam02 0501/r2.kxr",
                                        "/DEZOVODE/cam01 0501/r3.kxr", "/KXViewer", "/libKXAudio.so",
                                        "/Sounds/test.kxs", "/index.kxl", "/autorun.inf"}));
    EXPECT_EQ(ReadBytes(list->items[6].entry.Path()),
              "\\DEZOVODE\\cam01 0501\\r1.kxr\r\n\\DEZOVODE\\cam02 0501\\r2.kxr\r\n\\DEZOVODE\\cam01 0501\\r3.kxr\r\n");
    EXPECT_EQ(ReadBytes(list->items[7].entry.Path()),
              "[autorun] \r\nOPEN=KXViewer.exe \"index.kxl\" \r\nICON=KXViewer.ICO");
}

// Catches a wrong sector rounding, an off-by-one fit check, a duplicate Add
// and a failed fit that leaves the file in the list.
TEST(DiscContents, SizesFitAndDuplicates)
{
    ScratchDir dir;
    const struct {
        uint64_t size;
        uint64_t onDisc;
    } sizes[] = {{0, 0}, {1, 2048}, {2047, 2048}, {2048, 4096}, {4096, 6144}, {4097, 6144}};
    for (const auto& s : sizes)
        EXPECT_EQ(DiscBytesOfFileSize(s.size), s.onDisc) << s.size;
    EXPECT_EQ(FileEntry(dir / "missing").SizeOnDisc(), 0u);

    WriteBytes(dir / "a.kxa", Pattern(4096, 1));
    WriteBytes(dir / "b.kxa", Pattern(100, 2));
    DiscContents contents;
    contents.SetWithViewer(true);
    contents.SetFreeBytes(kViewerAllowanceBytes + 6144 + 2048); // exactly both
    EXPECT_EQ(contents.Add(dir / "a.kxa"), DiscContents::AddResult::Added);
    EXPECT_EQ(contents.Add(dir / "a.kxa"), DiscContents::AddResult::Duplicate);
    EXPECT_EQ(contents.Add(dir / "b.kxa"), DiscContents::AddResult::Added);
    EXPECT_EQ(contents.TotalBytes(), contents.FreeBytes());
    EXPECT_EQ(contents.UsedPercent(), 100);

    contents.Clear();
    contents.SetFreeBytes(kViewerAllowanceBytes + 6144 + 2048 - 1); // one byte short
    EXPECT_EQ(contents.Add(dir / "a.kxa"), DiscContents::AddResult::Added);
    EXPECT_EQ(contents.Add(dir / "b.kxa"), DiscContents::AddResult::NoSpace);
    ASSERT_EQ(contents.Files().size(), 1u);
    EXPECT_EQ(contents.Files()[0].Name(), "a.kxa");

    // Without the viewer its allowance is not counted.
    contents.SetWithViewer(false);
    EXPECT_EQ(contents.TotalBytes(), 6144u);
    EXPECT_EQ(contents.UsedPercent(), static_cast<int>(6144 * 100 / contents.FreeBytes()));
    contents.SetFreeBytes(0);
    EXPECT_EQ(contents.UsedPercent(), 0);
}

// Catches a range that misses a file it only touches at one end, or keeps a
// list that does not fit.
TEST(DiscContents, RecordingRangeSelection)
{
    ScratchDir dir;
    WriteBytes(dir / "r1", Pattern(10, 1));
    WriteBytes(dir / "r2", Pattern(10, 2));
    WriteBytes(dir / "r3", Pattern(10, 3));
    const double second = 1.0 / 86400;
    const std::vector<RecordingFile> files = {
        {dir / "r1", 100.0, 100.0 + 600 * second},
        {dir / "r2", 100.0 + 600 * second, 100.0 + 1200 * second},
        {dir / "r3", 100.0 + 1200 * second, 100.0 + 1800 * second},
    };
    DiscContents contents;
    contents.SetFreeBytes(1 << 20);
    // From equals r1's end: r1 and r2 both touch it.
    EXPECT_EQ(contents.SelectRecordings(files, 100.0 + 600 * second, 100.0 + 700 * second),
              DiscContents::RangeResult::Selected);
    ASSERT_EQ(contents.Files().size(), 2u);
    EXPECT_EQ(contents.Files()[0].Path(), dir / "r1");
    // Within half a second of the end still touches.
    EXPECT_EQ(contents.SelectRecordings(files, 100.0 + 1800.4 * second, 100.0 + 1900 * second),
              DiscContents::RangeResult::Selected);
    EXPECT_EQ(contents.Files().size(), 1u);
    EXPECT_EQ(contents.SelectRecordings(files, 100.0 + 1801 * second, 100.0 + 1900 * second),
              DiscContents::RangeResult::Selected);
    EXPECT_TRUE(contents.Files().empty());
    EXPECT_EQ(contents.SelectRecordings(files, 101.0, 100.0), DiscContents::RangeResult::StartAfterEnd);
    contents.SetFreeBytes(2 * 2048);
    EXPECT_EQ(contents.SelectRecordings(files, 100.0, 101.0), DiscContents::RangeResult::NoSpace);
    EXPECT_TRUE(contents.Files().empty());
}

// Catches the selection after Remove going to the wrong item.
TEST(DiscContents, RemoveSelectsTheNeighbour)
{
    DiscContents contents;
    contents.SetFreeBytes(~0ull);
    for (const char* p : {"/x/a", "/x/b", "/x/c"})
        contents.Append(p);
    EXPECT_EQ(contents.Remove(2), 1);
    EXPECT_EQ(contents.Remove(0), 0);
    EXPECT_EQ(contents.Remove(5), -1);
    EXPECT_EQ(contents.Remove(0), -1);
    EXPECT_FALSE(contents.CanGoNext());
}

} // namespace
} // namespace kxdisc
