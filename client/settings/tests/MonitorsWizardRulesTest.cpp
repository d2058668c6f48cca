#include "client/settings/MonitorsWizardRules.h"

#include "client/core/Monitors.h"
#include "client/core/ProgramGlobals.h"
#include "client/core/Settings.h"
#include "platform/registry/tests/RegistryFixture.h"

#include <gtest/gtest.h>

namespace {

using namespace monitors_wizard;

class MonitorsRulesTest : public plat::test::RegistryTest {
protected:
    // The settings key is a program-wide global, so the old value is kept for TearDown to restore;
    // otherwise later tests in this process would run on this test's key.
    void SetUp() override {
        m_savedKey = g_strSettingsKey;
        g_strSettingsKey = "Software\\KxMonitorsTest\\";
    }
    void TearDown() override {
        SetMonitorProvider(nullptr);
        g_strSettingsKey = m_savedKey;
    }
    static void SetDisplays(uint32_t count) {
        class Provider : public IMonitorProvider {
        public:
            explicit Provider(uint32_t count) : m_count(count) {}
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

// Catches display 1 being switchable off, or more than eight displays configured.
TEST_F(MonitorsRulesTest, RowsFollowTheDisplays) {
    SetDisplays(1);
    {
        CMonitorsConfiguration table;
        const Page page = Init(table);
        ASSERT_EQ(page.entries.size(), 1u);
        EXPECT_FALSE(page.fields.enableAllowed);
        EXPECT_EQ(page.fields.name, "Monitor1");
    }
    SetDisplays(9);
    CMonitorsConfiguration table;
    Page page = Init(table);
    ASSERT_EQ(page.entries.size(), 8u);
    // Entries count from 0 and display names from 1, so entry 7 is Monitor8, the last one kept of
    // nine displays.
    ShowEntry(page, 7);
    EXPECT_TRUE(page.fields.enableAllowed);
    EXPECT_EQ(page.fields.name, "Monitor8");
}

// Catches an edit without Apply being stored, an applied one lost, an
// unknown start-up view kept after Apply, or a ninth display getting a key.
TEST_F(MonitorsRulesTest, FinishStoresAppliedEditsOfEightDisplays) {
    SetDisplays(9);
    // Key 3 belongs to entry 2 below. The unknown view 55 is shown as choice 0, and ApplyEntry
    // makes Finish store 0.
    RegSetInt(MonitorSettingsKey(3), "StartupView", 55);
    CMonitorsConfiguration table;
    Page page = Init(table);
    ShowEntry(page, 2);
    EXPECT_EQ(page.fields.viewChoice, 0);
    page.fields.name = "Lobby";
    page.fields.enable = false;
    ApplyEntry(page);
    ShowEntry(page, 4);
    page.fields.name = "Never applied";
    // Leaves entry 4 without ApplyEntry, so its typed name is dropped and display 5 is stored as
    // Monitor5.
    ShowEntry(page, 1);
    Finish(page, table);

    EXPECT_EQ(RegGetString(MonitorSettingsKey(3), "FriendlyName", ""), "Lobby");
    // The default is the opposite of the expected value, so a value never written fails too.
    EXPECT_FALSE(RegGetBool(MonitorSettingsKey(3), "Enable", true));
    EXPECT_EQ(RegGetInt(MonitorSettingsKey(3), "StartupView", -1), 0);
    EXPECT_EQ(RegGetString(MonitorSettingsKey(5), "FriendlyName", ""), "Monitor5");
    for (long n = 1; n <= 8; ++n) {
        EXPECT_NE(RegGetString(MonitorSettingsKey(n), "FriendlyName", ""), "") << n;
    }
    EXPECT_EQ(RegGetString(MonitorSettingsKey(9), "FriendlyName", "absent"), "absent");
}
