/*
 * Puts raw values into a registry store, loads them with LoadRecSettings and compares the result
 * with the expected defaults and corrections. Several checks read the store again after the load,
 * because loading writes some corrections back and leaves other stored values as they were. The
 * second test sends changed settings through SaveRecSettings and a new load. The last one drives
 * CRecManager instead: it refuses to save before it has loaded, and it takes changes on its own
 * thread, so the results are read after Quit.
 */
#include "client/recording/RecSettings.h"
#include "client/core/Settings.h"
#include "client/recording/RecManager.h"
#include "platform/registry/tests/RegistryFixture.h"

#include <gtest/gtest.h>

#include <fstream>
#include <functional>

namespace {

class RecSettingsTest : public plat::test::RegistryTest {
protected:
    // Ends in a backslash because subkey names such as Record or Drv1 are appended to it directly.
    const std::string key = "Software\\KxRecSettingsTest\\";
    const std::string record = key + "Record";
    std::string Program() const { return Dir() / "program"; }
};

} // namespace

// Catches a wrong default, a correction not made or not written back (or
// written back where it must not be), or a drive table that records on
// entries behind an empty first one.
TEST_F(RecSettingsTest, LoadCorrectsStoredTexts) {
    // store fills the keys under the given prefix before the load. check gets the loaded settings
    // and the same prefix, so it can also look at what the load left in the store.
    struct Case {
        const char* what;
        std::function<void(const std::string& key)> store;
        std::function<void(const RecSettings& s, const std::string& key, const std::string& program)> check;
    } cases[] = {
        {"empty store", [](const std::string&) {},
         [](const RecSettings& s, const std::string& key, const std::string& program) {
             EXPECT_TRUE(s.drives.circular);
             EXPECT_FALSE(s.sound);
             EXPECT_EQ(s.recordDays, 7);
             EXPECT_EQ(s.drives.recFileSizeMiB, 16);
             // Nothing was stored and the fallback here is 0, so reading 16 shows that the load
             // wrote the default back.
             EXPECT_EQ(RegGetInt(key + "Record", "RecFileSize", 0), 16);
             EXPECT_EQ(s.maxRecordingSize, 4350u);
             EXPECT_EQ(s.quality, 6500);
             EXPECT_EQ(s.vCompressorId, 0x67706A6Du);
             EXPECT_EQ(s.dvdRobotPlaybackDrive, "D:");
             EXPECT_EQ(s.dvdRobotRecordingSpeed, 2);
             EXPECT_EQ(s.dvdRobotLabel, program + "/Label/DVDLabel.std");
             EXPECT_EQ(s.drives.driveCount, 1);
             EXPECT_EQ(s.drives.drives[0].letter, 'C');
             EXPECT_EQ(s.drives.drives[0].usage, 95);
         }},
        {"small file size", [](const std::string& key) { RegSetInt(key + "Record", "RecFileSize", 8); },
         [](const RecSettings& s, const std::string& key, const std::string&) {
             EXPECT_EQ(s.drives.recFileSizeMiB, 16);
             EXPECT_EQ(RegGetInt(key + "Record", "RecFileSize", 0), 16);
         }},
        {"large file size", [](const std::string& key) { RegSetInt(key + "Record", "RecFileSize", 64); },
         [](const RecSettings& s, const std::string&, const std::string&) {
             EXPECT_EQ(s.drives.recFileSizeMiB, 64);
         }},
        {"small maximum size",
         [](const std::string& key) { RegSetDword(key + "Record", "MaxRecordingSize", 100); },
         [](const RecSettings& s, const std::string& key, const std::string&) {
             EXPECT_EQ(s.maxRecordingSize, 4350u);
             // The minimum is applied in memory alone: 100 becomes 4350 in the settings, but the
             // stored value stays 100, unlike a RecFileSize that is too small.
             EXPECT_EQ(RegGetDword(key + "Record", "MaxRecordingSize", 0), 100u);
         }},
        {"plain title",
         [](const std::string& key) { RegSetString(key + "Record", "DVDRobotTitle", "Lobby week 3"); },
         [](const RecSettings& s, const std::string&, const std::string&) {
             EXPECT_EQ(s.dvdRobotTitle, "Lobby week 3");
         }},
        {"title with separators",
         [](const std::string& key) { RegSetString(key + "Record", "DVDRobotTitle", "C:\\disc/1"); },
         [](const RecSettings& s, const std::string& key, const std::string&) {
             EXPECT_EQ(s.dvdRobotTitle, "");
             // The fallback "x" tells a stored empty text from a missing value, so this proves
             // that the rejected title was overwritten.
             EXPECT_EQ(RegGetString(key + "Record", "DVDRobotTitle", "x"), "");
         }},
        {"missing label and engine",
         [](const std::string& key) {
             RegSetString(key + "Record", "DVDRobotLabel", "/nowhere/label.std");
             RegSetString(key + "Record", "DVDRobotEnginePath", "/nowhere/engine");
         },
         [](const RecSettings& s, const std::string& key, const std::string& program) {
             EXPECT_EQ(s.dvdRobotLabel, program + "/Label/DVDLabel.std");
             EXPECT_EQ(RegGetString(key + "Record", "DVDRobotLabel", ""), program + "/Label/DVDLabel.std");
             EXPECT_EQ(s.dvdRobotEnginePath, "");
             EXPECT_EQ(RegGetString(key + "Record", "DVDRobotEnginePath", "x"), "");
         }},
        {"drives behind an empty first entry",
         [](const std::string& key) {
             RegSetString(key + "Drv2", "Letter", "E");
             RegSetString(key + "Drv3", "Letter", "F");
             RegSetInt(key + "Drv3", "Usage", 30);
         },
         [](const RecSettings& s, const std::string&, const std::string&) {
             // With Drv1 empty the table counts as unset: slot 0 gets C at 95 and the count is 1.
             // F with its 30 stays readable in slot 2 but lies beyond driveCount.
             EXPECT_EQ(s.drives.driveCount, 1);
             EXPECT_EQ(s.drives.drives[0].letter, 'C');
             EXPECT_EQ(s.drives.drives[0].usage, 95);
             EXPECT_EQ(s.drives.drives[2].letter, 'F');
             EXPECT_EQ(s.drives.drives[2].usage, 30);
         }},
        {"two drives",
         [](const std::string& key) {
             RegSetString(key + "Drv1", "Letter", "D");
             // Just the first character of a stored letter counts, so "Efoo" loads as drive E.
             RegSetString(key + "Drv2", "Letter", "Efoo");
             RegSetInt(key + "Drv2", "Usage", 60);
         },
         [](const RecSettings& s, const std::string&, const std::string&) {
             EXPECT_EQ(s.drives.driveCount, 2);
             EXPECT_EQ(s.drives.drives[0].letter, 'D');
             // D has no stored Usage and gets 100. The 95 seen in the cases above belongs to the
             // fallback drive C.
             EXPECT_EQ(s.drives.drives[0].usage, 100);
             EXPECT_EQ(s.drives.drives[1].letter, 'E');
             EXPECT_EQ(s.drives.drives[1].usage, 60);
         }},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A numbered subkey per case, such as "0\" for the first, keeps values stored or written
        // back by one case out of the next.
        const std::string caseKey = key + std::to_string(n++) + "\\";
        c.store(caseKey);
        c.check(LoadRecSettings(caseKey, Program()), caseKey, Program());
    }
}

// Catches an existing label file replaced by the default, or a save that
// loses a value or writes RecFileSize.
TEST_F(RecSettingsTest, SaveThenLoadGivesTheSameSettings) {
    std::filesystem::create_directories(Dir() / "robot");
    const std::string label = Dir() / "robot/label.std";
    // The label file has to exist, since a load replaces a label path that leads nowhere with the
    // default one.
    std::ofstream(label) << "label";
    RecSettings s = LoadRecSettings(key, Program());
    s.dvdRobotLabel = label;
    s.dvdRobotTitle = "Week 3";
    s.quality = 4000;
    s.sound = true;
    s.drives.circular = false;
    // Must not reach the store. The load above already wrote 16 there, so 16 is what the second
    // load has to return.
    s.drives.recFileSizeMiB = 99;
    // driveCount is left at the 1 from the first load. The second load counts the filled entries
    // itself and arrives at 2.
    s.drives.drives[0] = {'E', 70};
    s.drives.drives[1] = {'F', 20};
    ASSERT_TRUE(SaveRecSettings(s, key));
    const RecSettings back = LoadRecSettings(key, Program());
    EXPECT_EQ(back.dvdRobotLabel, label);
    EXPECT_EQ(back.dvdRobotTitle, "Week 3");
    EXPECT_EQ(back.quality, 4000);
    EXPECT_TRUE(back.sound);
    EXPECT_FALSE(back.drives.circular);
    EXPECT_EQ(back.drives.recFileSizeMiB, 16);
    EXPECT_EQ(back.drives.driveCount, 2);
    EXPECT_EQ(back.drives.drives[1].letter, 'F');
    EXPECT_EQ(back.drives.drives[1].usage, 20);
    // An empty text instead of the fallback "x" shows that the store holds an entry even for the
    // unused slot 26.
    EXPECT_EQ(RegGetString(key + "Drv26", "Letter", "x"), "");
}

// Catches defaults saved over a store the manager never loaded, and new
// settings from the wizard that never reach the drive rules or the store.
TEST_F(RecSettingsTest, ManagerTakesNewSettingsOnItsThread) {
    struct NoDrives : IRecDrives {
        std::string Root(char) const override { return {}; }
        RecDriveType Type(char) const override { return RecDriveType::None; }
        // Sets both outputs to zero, and since 0 != 0 is false, also reports that the space is
        // unknown.
        bool SpaceMB(char, uint64_t& total, uint64_t& free) const override { return (total = free = 0) != 0; }
    } drives;
    CRecManager manager;
    CRecManager::Services services;
    services.drives = &drives;
    manager.SetServices(services);
    // No LoadSettings has run yet, so the save must fail and leave Quality unwritten, which the
    // fallback of -1 below confirms.
    EXPECT_FALSE(manager.SaveSettings(key));
    EXPECT_EQ(RegGetInt(record, "Quality", -1), -1);

    RegSetInt(record, "RecFileSize", 32);
    manager.LoadSettings(key, Program());
    ASSERT_TRUE(manager.StartThread());
    RecSettings changed = manager.GetSettings();
    changed.quality = 3000;
    // Empties the slots first, so that E is the one drive left whatever the load put into the
    // table.
    changed.drives.drives.fill({0, 0});
    changed.drives.drives[0] = {'E', 50};
    changed.drives.driveCount = 1;
    // A file size sent with new settings must be ignored: the 32 stored before LoadSettings has to
    // survive in the drive rules and in the store.
    changed.drives.recFileSizeMiB = 1;
    // The change is carried out on the manager's thread, so the checks have to wait until Quit has
    // returned.
    manager.ChangeSettings(changed, key);
    manager.Quit(); // handles what was posted before it
    EXPECT_EQ(manager.DriveSettings().drives[0].letter, 'E');
    EXPECT_EQ(manager.DriveSettings().recFileSizeMiB, 32);
    EXPECT_EQ(manager.GetSettings().quality, 3000);
    EXPECT_EQ(RegGetInt(record, "Quality", -1), 3000);
    EXPECT_EQ(RegGetString(key + "Drv1", "Letter", ""), "E");
    EXPECT_EQ(RegGetInt(key + "Drv1", "Usage", -1), 50);
    EXPECT_EQ(RegGetInt(record, "RecFileSize", -1), 32);
}
