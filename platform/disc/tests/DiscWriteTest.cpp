#include "platform/disc/DiscDrive.h"
#include "platform/disc/DiscImage.h"
#include "platform/disc/DiscWriter.h"
#include "platform/disc/MediaProfiles.h"

#include "DiscTestSupport.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <thread>

namespace plat::disc {
namespace {

using test::ScratchDir;

// Catches images that lose files, folders, bytes or the volume id on the way to
// a drive: burns to a "stdio:" drive and reads it back with xorriso and isoinfo.
TEST(DiscWrite, ImageOnStdioDriveReadsBackByteForByte)
{
    ScratchDir dir;
    struct Source {
        std::string imagePath;
        size_t size;
    };
    const std::vector<Source> files = {
        {"/first archive.kxa", 3 * 2048 + 17},
        {"/empty.txt", 0},
        {"/Sounds/test.kxs", 2048},
        {"/DEZOVODE/cam01 2024-05-01/rec_000001.kxr", 700000},
        {"/DEZOVODE/cam01 2024-05-01/a_name_much_longer_than_sixty_four_characters_for_joliet_names.kxr", 5000},
        // Sources are read a MiB at a time: a piece just past one, two exactly.
        {"/big/past one read.kxa", (size_t{1} << 20) + 2049},
        {"/big/two reads.kxa", size_t{2} << 20},
    };
    DiscImage image("Video Archive");
    ASSERT_TRUE(image.IsValid());
    for (size_t i = 0; i < files.size(); ++i) {
        const std::string source = dir / ("src" + std::to_string(i));
        test::WriteBytes(source, test::Pattern(files[i].size, static_cast<unsigned>(i)));
        const std::string& path = files[i].imagePath;
        const size_t slash = path.rfind('/');
        if (slash > 0) {
            ASSERT_TRUE(image.AddFolder(path.substr(0, slash)));
        }
        ASSERT_TRUE(image.AddFile(path, source)) << path;
    }

    const std::string iso = dir / "disc.iso";
    OpenResult result{};
    auto drive = DiscDrive::Open("stdio:" + iso, &result);
    ASSERT_TRUE(drive) << static_cast<int>(result);
    const MediaState media = drive->Media();
    EXPECT_TRUE(media.present);
    EXPECT_TRUE(media.blank);
    EXPECT_EQ(media.profile, kStdioProfile);
    EXPECT_EQ(media.mediaType, 12);
    EXPECT_GT(media.freeSectors, 0u);

    int calls = 0;
    const WriteOutcome outcome = WriteImage(*drive, image, 0, [&](const WriteProgress& p) {
        ++calls;
        EXPECT_LE(p.sector, p.sectors == 0 ? p.sector : p.sectors);
        return true;
    });
    ASSERT_TRUE(outcome.ok) << outcome.error;
    drive.reset();

    EXPECT_EQ(test::VolumeId(iso), "Video Archive");
    const std::string extracted = dir / "out";
    ASSERT_TRUE(test::XorrisoExtract(iso, extracted));
    for (size_t i = 0; i < files.size(); ++i) {
        const std::string expected = test::Pattern(files[i].size, static_cast<unsigned>(i));
        EXPECT_EQ(test::ReadBytes(extracted + files[i].imagePath), expected) << files[i].imagePath;
        EXPECT_EQ(test::IsoInfoFile(iso, files[i].imagePath), expected)
            << files[i].imagePath << test::Run("isoinfo -R -J -l -i '" + iso + "' 2>&1");
    }
}

// Catches image paths that climb out of the root or carry empty names.
TEST(DiscWrite, UnsafeImagePathsAreRefused)
{
    ScratchDir dir;
    const std::string source = dir / "f";
    test::WriteBytes(source, "x");
    DiscImage image("V");
    for (const char* path : {"", "/", "relative", "/a/../b", "/..", "/.", "//x", "/a//b", "/a/"})
        EXPECT_FALSE(image.AddFile(path, source)) << path;
    EXPECT_FALSE(image.AddFolder("/a/.."));
    // The same name twice in one folder, and a missing source.
    EXPECT_TRUE(image.AddFile("/f", source));
    EXPECT_FALSE(image.AddFile("/f", source));
    EXPECT_FALSE(image.AddFile("/g", dir / "missing"));
    // Neither a link (also to a readable file) nor anything but a regular file.
    std::filesystem::create_symlink(source, dir / "link");
    EXPECT_FALSE(image.AddFile("/l", dir / "link"));
    EXPECT_FALSE(image.AddFile("/d", dir.Path()));
    // A folder made twice is one folder.
    EXPECT_TRUE(image.AddFolder("/DEZOVODE/x"));
    EXPECT_TRUE(image.AddFolder("/DEZOVODE/x"));
    EXPECT_FALSE(image.AddFolder("/f/x")); // a file is in the way
}

// Catches a cancel that is ignored or reported as a good write.
TEST(DiscWrite, CancelFromProgressStopsTheWrite)
{
    ScratchDir dir;
    const std::string source = dir / "big";
    test::WriteBytes(source, test::Pattern(64 << 20, 7));
    DiscImage image("V");
    ASSERT_TRUE(image.AddFile("/big", source));
    auto drive = DiscDrive::Open("stdio:" + (dir / "disc.iso"));
    ASSERT_TRUE(drive);
    const WriteOutcome outcome = WriteImage(*drive, image, 0, [](const WriteProgress&) { return false; });
    EXPECT_FALSE(outcome.ok);
    EXPECT_TRUE(outcome.cancelled);
}

// Catches wrong media type numbers for the profiles drives report.
TEST(DiscWrite, ProfilesMapToMediaTypes)
{
    const std::vector<std::pair<int, int>> table = {
        {0x09, 2}, {0x0A, 3}, {0x1B, 6}, {0x11, 9}, {0x41, 18}, {0x42, 18}, {0x43, 19},
        {0xFFFF, 12}, {0x00, 0}, {0x02, 0}, {0x2B, 8}, {0x15, 11}, {0x16, 11},
    };
    for (const auto& [profile, type] : table)
        EXPECT_EQ(MediaTypeOfProfile(profile), type) << profile;
}

// Catches extra writers from KX_DISC_DRIVES being lost or split wrongly.
TEST(DiscWrite, ExtraWritersComeFromTheEnvironment)
{
    ::setenv("KX_DISC_DRIVES", "stdio:/tmp/a.iso;;stdio:/tmp/b c.iso", 1);
    std::vector<std::string> addresses;
    ASSERT_TRUE(ListWriterAddresses(addresses));
    ::unsetenv("KX_DISC_DRIVES");
    ASSERT_GE(addresses.size(), 2u);
    EXPECT_EQ(addresses[addresses.size() - 2], "stdio:/tmp/a.iso");
    EXPECT_EQ(addresses.back(), "stdio:/tmp/b c.iso");
}

} // namespace
} // namespace plat::disc

namespace plat::disc {
namespace {

// Catches a write reported as good that never reached the drive. After a
// cancel libburn can stay busy with the old run for a moment and refuse the
// next write: that must be a failure with its reason, and a later try (after
// a scan for writers, which must not block writes either) must write.
TEST(DiscWrite, WriteAfterCancelIsNeverAFalseSuccess)
{
    test::ScratchDir dir;
    const std::string source = dir / "big";
    test::WriteBytes(source, test::Pattern(64 << 20, 9));
    const std::string iso = dir / "disc.iso";
    {
        DiscImage image("V");
        ASSERT_TRUE(image.AddFile("/big", source));
        auto drive = DiscDrive::Open("stdio:" + iso);
        ASSERT_TRUE(drive);
        EXPECT_FALSE(WriteImage(*drive, image, 0, [](const WriteProgress&) { return false; }).ok);
    }
    std::vector<std::string> addresses;
    ASSERT_TRUE(ListWriterAddresses(addresses));
    bool written = false;
    for (int attempt = 0; attempt < 100 && !written; ++attempt) {
        std::filesystem::remove(iso);
        DiscImage image("V");
        ASSERT_TRUE(image.AddFile("/big", source));
        auto drive = DiscDrive::Open("stdio:" + iso);
        ASSERT_TRUE(drive);
        const WriteOutcome outcome = WriteImage(*drive, image, 0, [](const WriteProgress&) { return true; });
        drive.reset();
        if (!outcome.ok) {
            EXPECT_FALSE(outcome.error.empty());
            std::this_thread::sleep_for(std::chrono::milliseconds(100)); // retry pace, not a timing assumption
            continue;
        }
        written = true;
        EXPECT_TRUE(test::IsoInfoFile(iso, "/big") == test::Pattern(64 << 20, 9));
    }
    EXPECT_TRUE(written);
}

} // namespace
} // namespace plat::disc
