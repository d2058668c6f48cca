/*
 * Runs the monitors wizard against a made-up number of attached displays and checks what its page
 * shows and what Finish stores. The fixture replaces two process-wide values, the monitor provider
 * and the settings key; TearDown clears the first and restores the second. SetDisplays comes
 * before the wizard is built, so that the wizard meets the made-up count. An edit travels from the
 * page's controls to the list on Apply, and to the per-monitor keys on Finish.
 */
#include "client/settings/gui/MonitorsWizard.h"
#include "client/core/Monitors.h"
#include "client/core/ProgramGlobals.h"
#include "client/core/Settings.h"
#include "client/settings/gui/tests/SettingsGuiTestSupport.h"
#include "ui/ControlNotify.h"
#include "ui/ListCtrl.h"

namespace {

class MonitorsWizardTest : public SettingsGuiTest {
protected:
    void SetUp() override {
        SettingsGuiTest::SetUp();
        m_savedKey = g_strSettingsKey;
        // The tests hand no key to the wizard or to MonitorSettingsKey, so the global has to point
        // at the test's key before either is used.
        g_strSettingsKey = key;
    }
    void TearDown() override {
        SetMonitorProvider(nullptr);
        g_strSettingsKey = m_savedKey;
        SettingsGuiTest::TearDown();
    }
    static void SetDisplays(uint32_t count) {
        class Provider : public IMonitorProvider {
        public:
            explicit Provider(uint32_t count) : m_count(count) {}
            // Only the count is made up; the list of monitors stays empty.
            std::vector<MonitorInfo> EnumerateMonitors() const override { return {}; }
            uint32_t CountAttachedDisplays() const override { return m_count; }

        private:
            uint32_t m_count;
        };
        SetMonitorProvider(std::make_shared<Provider>(count));
    }
    std::string m_savedKey;
};

} // namespace

// Catches display 1 being switchable off in the window.
TEST_F(MonitorsWizardTest, OneDisplayOneRowBoxDisabled) {
    SetDisplays(1);
    CMonitorsConfiguration table;
    CMonitorsConfigurationWizard wizard(table);
    wizard.Create();
    CMonitorsConfigurationStartup& page = wizard.Page();
    EXPECT_EQ(page.Control<ui::ListCtrl>(CMonitorsConfigurationStartup::kList)->GetItemCount(), 1);
    EXPECT_FALSE(page.IsDlgItemEnabled(CMonitorsConfigurationStartup::kEnable));
    EXPECT_EQ(page.GetDlgItemText(CMonitorsConfigurationStartup::kView), "All Cameras");
    wizard.PressButton(ui::PSBTN_CANCEL);
}

// Catches a ninth display configured, an edit without Apply stored, or an
// applied edit lost on Finish.
TEST_F(MonitorsWizardTest, NineDisplaysFinishWritesEight) {
    SetDisplays(9);
    CMonitorsConfiguration table;
    CMonitorsConfigurationWizard wizard(table);
    wizard.Create();
    CMonitorsConfigurationStartup& page = wizard.Page();
    auto* list = page.Control<ui::ListCtrl>(CMonitorsConfigurationStartup::kList);
    ASSERT_EQ(list->GetItemCount(), 8);
    auto* monitor = page.Control<ui::ComboBox>(CMonitorsConfigurationStartup::kMonitor);
    monitor->SetCurSel(1);
    // Qt sends activated only for a choice made by the user, so after SetCurSel the test sends it
    // itself to make the page follow.
    monitor->activated(1);
    EXPECT_TRUE(page.IsDlgItemEnabled(CMonitorsConfigurationStartup::kEnable));
    page.SetDlgItemText(CMonitorsConfigurationStartup::kName, "Lobby");
    page.CheckDlgButton(CMonitorsConfigurationStartup::kEnable, ui::BST_UNCHECKED);
    page.ClickButton(CMonitorsConfigurationStartup::kApply);
    EXPECT_EQ(list->GetItemText(1, 1), "Lobby");
    EXPECT_EQ(list->GetItemText(1, 2), "No");
    monitor->SetCurSel(2);
    monitor->activated(2);
    // Left without Apply on purpose: monitor 3 must still be stored as Monitor3.
    page.SetDlgItemText(CMonitorsConfigurationStartup::kName, "Not applied");
    Grab(wizard, "monitors");
    ASSERT_TRUE(wizard.PressButton(ui::PSBTN_FINISH));

    EXPECT_EQ(RegGetString(MonitorSettingsKey(2), "FriendlyName", ""), "Lobby");
    // The fallback is the opposite of what is expected, so a value that was never written fails
    // too. Row 1 of the list is monitor 2 here.
    EXPECT_FALSE(RegGetBool(MonitorSettingsKey(2), "Enable", true));
    EXPECT_EQ(RegGetString(MonitorSettingsKey(3), "FriendlyName", ""), "Monitor3");
    EXPECT_EQ(RegGetString(MonitorSettingsKey(8), "FriendlyName", ""), "Monitor8");
    EXPECT_EQ(RegGetString(MonitorSettingsKey(9), "FriendlyName", "absent"), "absent");
}
