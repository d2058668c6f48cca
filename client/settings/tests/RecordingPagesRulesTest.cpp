#include "client/settings/RecordingPagesRules.h"

#include <gtest/gtest.h>

#include <map>

namespace {

using namespace recording_pages;

// Drives of the test's own: letter -> type and space.
class TableDrives : public IRecDrives {
public:
    struct Drive {
        RecDriveType type;
        uint64_t totalMB;
        uint64_t freeMB;
    };
    std::map<char, Drive> drives;
    std::string Root(char l) const override {
        return drives.count(l) ? std::string("/d/") + l : std::string();
    }
    RecDriveType Type(char l) const override {
        return drives.count(l) ? drives.at(l).type : RecDriveType::None;
    }
    bool SpaceMB(char l, uint64_t& total, uint64_t& free) const override {
        total = free = 0;
        if (!drives.count(l) || drives.at(l).totalMB == 0) {
            return false;
        }
        total = drives.at(l).totalMB;
        free = drives.at(l).freeMB;
        return true;
    }
};

} // namespace

// Catches removable or optical drives offered for recording, drives the
// manager forgot showing a usage, or a failed space query showing garbage.
TEST(DrivesPageTest, ListsFixedAndRemoteDrivesInLetterOrder) {
    TableDrives drives;
    drives.drives = {{'E', {RecDriveType::Remote, 2000000, 5}},
                     {'C', {RecDriveType::Fixed, 250000, 1000}},
                     {'D', {RecDriveType::Removable, 4700, 0}},
                     {'G', {RecDriveType::Fixed, 0, 0}}};
    RecDriveSettings settings;
    settings.drives[0] = {'E', 40};
    settings.drives[1] = {'D', 100};
    const DrivesPage page = InitDrives(drives, settings);
    ASSERT_EQ(page.rows.size(), 3u);
    EXPECT_EQ(page.rows[0].letter, 'C');
    EXPECT_EQ(page.rows[0].usage, 0);
    EXPECT_EQ(page.rows[1].letter, 'E');
    EXPECT_EQ(page.rows[1].usage, 40);
    EXPECT_EQ(page.rows[2].letter, 'G');
    EXPECT_EQ(page.rows[2].sizeMB, 0u);
    EXPECT_EQ(page.selected, 0);
    EXPECT_EQ(SizeGbListText(page.rows[0].sizeMB), "  250.00");
    EXPECT_EQ(SizeGbText(1234567), "1234.57");
    EXPECT_EQ(UsageGbText(40, 2000000), " 800.00");
}

// Catches typed usages out of 0..100 reaching the table, and garbage taken as a number.
TEST(DrivesPageTest, TypedUsageIsClamped) {
    struct Case {
        const char* text;
        int expected;
    } cases[] = {{"250", 100}, {"-5", 0}, {"55", 55}, {"abc", 0}, {"", 0}, {"99999999999999999999", 100}};
    for (const Case& c : cases) {
        DrivesPage page;
        page.rows.push_back({'C', 1000, 10, 50, RecDriveType::Fixed});
        SelectDrive(page, 0);
        TypeUsage(page, c.text);
        EXPECT_EQ(page.usageEdit, c.expected) << c.text;
        EXPECT_EQ(page.rows[0].usage, 50) << "changed without Apply";
    }
}

// Catches drives at 0 % reaching the manager's table, a gap left where one
// was dropped, or an entry of the old table surviving.
TEST(DrivesPageTest, ApplyKeepsOnlyUsedDrivesInLetterOrder) {
    DrivesPage page;
    page.rows = {{'C', 1, 1, 0, RecDriveType::Fixed},
                 {'E', 1, 1, 70, RecDriveType::Remote},
                 {'F', 1, 1, 100, RecDriveType::Fixed}};
    SelectDrive(page, 1);
    SetUsagePosition(page, 0);
    ApplyUsage(page);
    RecDriveSettings settings;
    settings.drives[2] = {'Z', 90};
    ApplyDriveTable(page, settings);
    EXPECT_EQ(settings.driveCount, 1);
    EXPECT_EQ(settings.drives[0].letter, 'F');
    EXPECT_EQ(settings.drives[0].usage, 100);
    EXPECT_EQ(settings.drives[1].letter, 0);
    EXPECT_EQ(settings.drives[2].letter, 0);

    // A selection past the end takes the last row.
    SelectDrive(page, 9);
    EXPECT_EQ(page.selected, 2);
}

// Catches the quality or the codec not being what Finish promises.
TEST(OptionsPageTest, ApplySetsQualityAndMjpeg) {
    RecSettings settings;
    settings.quality = 9999;
    settings.vCompressorId = 0;
    OptionsPage page = InitOptions(settings);
    EXPECT_EQ(page.quality, kQualityMax);
    EXPECT_EQ(QualityText(page.quality), "8500");
    page.circular = false;
    ApplyOptions(page, settings);
    EXPECT_EQ(settings.quality, 8500);
    EXPECT_EQ(settings.vCompressorId, kRecFourCCMjpg);
    EXPECT_FALSE(settings.drives.circular);
}
