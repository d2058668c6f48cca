/*
 * Runs the recording wizard through its entry point against a real recording manager, and checks
 * that Finish stores the drive table and that Cancel leaves the stored settings alone. The entry
 * point blocks while the wizard is open, so a test hands its steps to Run, which calls them from a
 * timer once the wizard is the active modal window. The Finish test also starts the manager's
 * thread and must quit it before reading the results; the Cancel test only loads settings.
 */
#include "client/settings/gui/RecordingWizard.h"
#include "client/core/Settings.h"
#include "client/recording/RecManager.h"
#include "client/recording/tests/RecTestFixture.h"
#include "client/settings/gui/SettingsDialogs.h"
#include "client/settings/gui/tests/SettingsGuiTestSupport.h"
#include "platform/file/FileSystem.h"
#include "ui/ControlNotify.h"
#include "ui/ListCtrl.h"

#include <QApplication>
#include <QTest>
#include <QTimer>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>

namespace {

// A folder on a second file system (tmpfs), removed with the test.
struct ShmDir {
    // mkdtemp fills in the X's in place, so the pattern is a writable array. On failure path stays
    // empty, which SetUp turns into a failed test and the destructor takes as nothing to remove.
    ShmDir() {
        char pattern[] = "/dev/shm/kx-settings-XXXXXX";
        if (mkdtemp(pattern)) {
            path = pattern;
        }
    }
    ~ShmDir() {
        if (!path.empty()) {
            std::filesystem::remove_all(path);
        }
    }
    std::string path;
};

// The size as the drive list should show it: whole megabytes first, then decimal gigabytes in
// eight columns. 15,728,640,000 bytes become 15728, then 15.73 with three leading spaces. Total
// space is used, not free space, so files written meanwhile do not change it.
std::string GbText(const std::string& folder) {
    plat::DiskSpace space;
    EXPECT_TRUE(plat::GetDiskSpace(folder, space));
    char text[32];
    std::snprintf(text, sizeof text, "%8.2f", static_cast<double>(space.totalBytes / 1000000) / 1000.0);
    return text;
}

// The recording manager on a drive map over two file systems: C: in the
// test's scratch folder, E: on tmpfs.
class RecordingWizardTest : public SettingsGuiTest {
protected:
    void SetUp() override {
        SettingsGuiTest::SetUp();
        ASSERT_FALSE(shm.path.empty());
        cRoot = Dir() / "c";
        std::filesystem::create_directories(cRoot);
        map.Map('C', cRoot);
        map.Map('E', shm.path);
        CRecManager::Services services;
        services.drives = &map;
        manager.SetServices(services);
    }
    void TearDown() override {
        // Also reached when the test has already called Quit or never started the thread, so Quit
        // must put up with both.
        manager.Quit();
        SettingsGuiTest::TearDown();
    }

    // Runs the wizard through its entry point; drive acts on the shown wizard.
    int Run(const std::function<void(CRecordingWizard&)>& drive) {
        bool driven = false;
        // Declared apart from its assignment because the lambda names itself to try again.
        std::function<void()> poll;
        poll = [&] {
            auto* wizard = dynamic_cast<CRecordingWizard*>(QApplication::activeModalWidget());
            if (!wizard) {
                QTimer::singleShot(10, poll);
                return;
            }
            driven = true;
            // The steps must end by closing the wizard, or the blocking call below does not
            // return.
            drive(*wizard);
        };
        // Queued before the blocking call; the timer then fires from the wizard's own event loop.
        QTimer::singleShot(0, poll);
        const int result = RunRecordingWizard(nullptr, manager, key);
        // Without this, an entry point that returned without showing the wizard would skip the
        // checks in drive unnoticed.
        EXPECT_TRUE(driven);
        return result;
    }
    static void Type(ui::ControlMap& page, int id, const std::string& text) {
        // Clears the field, then sends real key presses, so the page sees the text arrive
        // character by character as from an operator.
        page.SetDlgItemText(id, "");
        QTest::keyClicks(page.GetDlgItem(id), QString::fromStdString(text));
    }
    // The user's settings file as one text, for comparing before and after. A file that cannot be
    // opened gives an empty text.
    std::string UserHive() const {
        std::ifstream in(UserFile());
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }

    ShmDir shm;
    std::string cRoot;
    // The manager holds the address of this map, so the map is declared first and destroyed after
    // it.
    CDriveMap map;
    CRecManager manager;
};

} // namespace

// Catches sizes not from the drives' file systems, typed usages out of
// range, drives at 0 % or no longer present kept on Finish, a stale entry
// left among Drv1..Drv26, and a re-index that does not find new recordings.
TEST_F(RecordingWizardTest, FinishWritesTheDriveTable) {
    RegSetString(key + "Drv1", "Letter", "C");
    RegSetInt(key + "Drv1", "Usage", 60);
    RegSetString(key + "Drv2", "Letter", "Q"); // no longer mapped
    ASSERT_TRUE(manager.StartThread());
    ASSERT_TRUE(ui::test::ProcessUntil(
        [&] {
            int percent = 0;
            return manager.GetScanProgress(percent);
        },
        5000));
    // Nothing is found yet, so a recording seen later must come from the file written below and
    // the re-index.
    EXPECT_FALSE(manager.HasRecordings());

    const int result = Run([&](CRecordingWizard& wizard) {
        CPageRecordOptions& options = wizard.Options();
        EXPECT_EQ(options.GetDlgItemText(CPageRecordOptions::kQualityText), "6500");
        const std::string folder = cRoot + "/DEZOVODE/20240305100000";
        plat::CreateDirectories(folder);
        rectest::WriteBytes(folder + "/00000001.kxr", rectest::MakeFile(640, 5, rectest::Time(10, 0, 0)));
        options.ClickButton(CPageRecordOptions::kReindex);
        // The click may return before the scan is done, so events are processed until the
        // recording turns up or the time runs out.
        EXPECT_TRUE(ui::test::ProcessUntil([&] { return manager.HasRecordings(); }, 5000));
        Grab(wizard, "recording-1-options");

        ASSERT_TRUE(wizard.PressButton(ui::PSBTN_NEXT));
        CPageDriveSettings& drives = wizard.DrivesPage();
        auto* list = drives.Control<ui::ListCtrl>(CPageDriveSettings::kList);
        ASSERT_EQ(list->GetItemCount(), 2);
        EXPECT_EQ(list->GetItemText(0, 0), "C:");
        EXPECT_EQ(list->GetItemText(0, 1), GbText(cRoot));
        EXPECT_EQ(list->GetItemText(0, 2), "60");
        EXPECT_EQ(list->GetItemText(1, 0), "E:");
        EXPECT_EQ(list->GetItemText(1, 1), GbText(shm.path));
        // E: has no stored entry and so starts at 0; the stored Q: gets no row because it is not
        // mapped.
        EXPECT_EQ(list->GetItemText(1, 2), "0");
        Grab(wizard, "recording-2-drives");

        drives.Control<ui::ComboBox>(CPageDriveSettings::kDrive)->SetCurSel(1);
        drives.Control<ui::ComboBox>(CPageDriveSettings::kDrive)->activated(1);
        Type(drives, CPageDriveSettings::kUsage, "250");
        // The typed 250 is cut to 100 in both the spin control and the field, while the list keeps
        // its old value.
        EXPECT_EQ(drives.Control<ui::SpinCtrl>(CPageDriveSettings::kUsageSpin)->GetPos(), 100);
        EXPECT_EQ(drives.GetDlgItemText(CPageDriveSettings::kUsage), "100");
        EXPECT_EQ(list->GetItemText(1, 2), "0"); // not before Apply
        drives.ClickButton(CPageDriveSettings::kApply);
        EXPECT_EQ(list->GetItemText(1, 2), "100");

        drives.Control<ui::ComboBox>(CPageDriveSettings::kDrive)->SetCurSel(0);
        drives.Control<ui::ComboBox>(CPageDriveSettings::kDrive)->activated(0);
        // Choosing C: again must bring back its own 60, not the 100 just applied to E:.
        EXPECT_EQ(drives.GetDlgItemText(CPageDriveSettings::kUsage), "60");
        Type(drives, CPageDriveSettings::kUsage, "0");
        drives.ClickButton(CPageDriveSettings::kApply);
        EXPECT_TRUE(wizard.PressButton(ui::PSBTN_FINISH));
    });
    EXPECT_EQ(result, ui::ID_WIZFINISH);
    manager.Quit(); // the thread has taken and stored the settings
    EXPECT_EQ(manager.DriveSettings().driveCount, 1);
    // The table closes up: C: at 0 % drops out, and E:, second in the list, moves to the first
    // slot and to Drv1.
    EXPECT_EQ(manager.DriveSettings().drives[0].letter, 'E');
    EXPECT_EQ(RegGetString(key + "Drv1", "Letter", ""), "E");
    EXPECT_EQ(RegGetInt(key + "Drv1", "Usage", -1), 100);
    for (int n = 2; n <= 26; ++n) {
        // The fallback x tells a missing value from an empty one: the unused entries must exist
        // with an empty letter, including Drv2, which held Q.
        EXPECT_EQ(RegGetString(key + "Drv" + std::to_string(n), "Letter", "x"), "") << n;
    }
    EXPECT_EQ(RegGetInt(key + "Record", "Quality", -1), 6500);
    EXPECT_EQ(RegGetDword(key + "Record", "VCompressorID", 0), 0x67706A6Du);
}

// Catches Cancel writing anything, after the operator changed both pages.
TEST_F(RecordingWizardTest, CancelChangesNothing) {
    // Loaded before the snapshot, so anything that loading itself might store is not blamed on the
    // wizard.
    manager.LoadSettings(key, Dir() / "program");
    const std::string before = UserHive();
    const int result = Run([&](CRecordingWizard& wizard) {
        wizard.Options().CheckDlgButton(CPageRecordOptions::kSound, ui::BST_CHECKED);
        ASSERT_TRUE(wizard.PressButton(ui::PSBTN_NEXT));
        Type(wizard.DrivesPage(), CPageDriveSettings::kUsage, "10");
        // Applied within the wizard, yet Cancel must still drop it.
        wizard.DrivesPage().ClickButton(CPageDriveSettings::kApply);
        wizard.PressButton(ui::PSBTN_CANCEL);
    });
    EXPECT_EQ(result, ui::kIdCancel);
    EXPECT_EQ(UserHive(), before);
    // The file comparison cannot show a change made only in the manager's memory, so that is
    // checked as well.
    EXPECT_FALSE(manager.GetSettings().sound);
}
