/*
 * Checks monitor numbering, the saved table of monitors and the Windows version rule without real
 * displays. The fixture replaces two pieces of global state, the monitor provider and the settings
 * key, and TearDown puts the key back and clears the provider. Each monitor test picks its number
 * of monitors with Use and then calls the free functions or CMonitorsConfiguration, which see only
 * the fake ones. The configuration test depends on object lifetime: the first object must be
 * destroyed before its values can be read back and loaded by a second one.
 */
#include <gtest/gtest.h>

#include "client/core/Monitors.h"
#include "client/core/MonitorsConfiguration.h"
#include "client/core/OsVersion.h"
#include "client/core/ProgramGlobals.h"
#include "client/core/Settings.h"
#include "client/core/tests/CoreTestSupport.h"

namespace {

class FakeMonitors : public IMonitorProvider {
public:
    // Monitors stand side by side, so a value tells which one it came from: index 1 gets handle
    // 0x101, left 1920 and right 3840. Only index 0 has the last flag set.
    explicit FakeMonitors(uint32_t count) {
        for (uint32_t i = 0; i < count; ++i) {
            const int32_t left = static_cast<int32_t>(i) * 1920;
            m_monitors.push_back(MonitorInfo{0x100 + i, MonitorRect{left, 0, left + 1920, 1080}, i == 0});
        }
    }
    std::vector<MonitorInfo> EnumerateMonitors() const override { return m_monitors; }
    uint32_t CountAttachedDisplays() const override { return static_cast<uint32_t>(m_monitors.size()); }

private:
    std::vector<MonitorInfo> m_monitors;
};

// Installs a provider and a settings key of the test's own.
class MonitorsTest : public ::testing::Test {
protected:
    void Use(uint32_t count) { SetMonitorProvider(std::make_shared<FakeMonitors>(count)); }
    void SetUp() override {
        // The key is saved before it is replaced; the test's own key keeps the configuration's
        // saves away from other settings.
        m_savedKey = g_strSettingsKey;
        g_strSettingsKey = coretest::UniqueKey("");
    }
    void TearDown() override {
        SetMonitorProvider(nullptr);
        g_strSettingsKey = m_savedKey;
    }
    std::string m_savedKey;
};

// Catches numbering from 0 instead of 1, and outputs written for monitors
// that do not exist.
TEST_F(MonitorsTest, MonitorsAreNumberedFromOneInEnumerationOrder) {
    Use(2);
    MonitorHandle handle = 0;
    EXPECT_EQ(GetMonitorHandle(1, &handle), S_OK);
    EXPECT_EQ(handle, 0x100u);
    MonitorRect rect;
    EXPECT_EQ(GetMonitorRect(2, &rect), S_OK);
    EXPECT_EQ(rect.left, 1920);
    EXPECT_EQ(rect.right, 3840);

    // With two monitors, 0 and 3 are the nearest numbers outside the valid range 1 to 2.
    for (const long n : {0L, 3L, -1L}) {
        MonitorRect untouched{1, 2, 3, 4};
        handle = 77;
        EXPECT_EQ(GetMonitorRect(n, &untouched), E_FAIL) << n;
        EXPECT_EQ(GetMonitorHandle(n, &handle), E_FAIL) << n;
        // 1 + 2 + 3 + 4 is still 10, so the failed call wrote no coordinates.
        EXPECT_EQ(untouched.left + untouched.top + untouched.right + untouched.bottom, 10);
        EXPECT_EQ(handle, 77u);
    }
    uint32_t count = 0;
    EXPECT_EQ(CountAttachedDisplays(&count), S_OK);
    EXPECT_EQ(count, 2u);

    // Without a provider, counting still succeeds and gives 0, while a lookup by number fails.
    SetMonitorProvider(nullptr);
    EXPECT_EQ(CountAttachedDisplays(&count), S_OK);
    EXPECT_EQ(count, 0u);
    EXPECT_EQ(GetMonitorHandle(1, &handle), E_FAIL);
}

// Catches a table that uses more than 8 entries, wrong defaults, or a
// destructor that does not save.
TEST_F(MonitorsTest, ConfigurationKeepsEightEntriesWithDefaultsAndSavesOnDestruction) {
    Use(10);
    {
        CMonitorsConfiguration config;
        // The real count stays 10; only the number of used entries stops at 8.
        EXPECT_EQ(config.m_nMonitors, 10u);
        EXPECT_EQ(config.GetUsedCount(), 8u);
        for (uint32_t i = 0; i < 8; ++i) {
            EXPECT_EQ(config.m_aMonitors[i].nNumber, i + 1);
            EXPECT_EQ(config.m_aMonitors[i].strFriendlyName, "Monitor" + std::to_string(i + 1));
            EXPECT_EQ(config.m_aMonitors[i].nStartupView, 0);
            EXPECT_EQ(config.m_aMonitors[i].bEnable, 1);
        }
        // These changes reach the settings only when config leaves this block, so the reads below
        // must stay outside it.
        config.m_aMonitors[2].strFriendlyName = "Lobby";
        config.m_aMonitors[2].nStartupView = 5;
        config.m_aMonitors[2].bEnable = 0;
    }
    EXPECT_EQ(MonitorSettingsKey(3), g_strSettingsKey + "MONITORS\\Monitor3");
    // Each default passed here differs from the expected value, so a value that was not saved
    // cannot pass.
    EXPECT_EQ(RegGetString(MonitorSettingsKey(3), "FriendlyName", ""), "Lobby");
    EXPECT_EQ(RegGetInt(MonitorSettingsKey(3), "StartupView", -1), 5);
    EXPECT_FALSE(RegGetBool(MonitorSettingsKey(3), "Enable", true));
    // Monitors beyond the eighth are never written.
    EXPECT_EQ(RegGetString(MonitorSettingsKey(9), "FriendlyName", "absent"), "absent");

    Use(3);
    // This object is destroyed at the end of the test body, before TearDown, so its own save also
    // goes under the test's key.
    CMonitorsConfiguration reloaded;
    EXPECT_EQ(reloaded.m_aMonitors[2].strFriendlyName, "Lobby");
    EXPECT_EQ(reloaded.m_aMonitors[2].nStartupView, 5);
    EXPECT_EQ(reloaded.m_aMonitors[2].bEnable, 0);
}

// Catches a version rule that accepts the later systems (their socket
// buffers would then be left unset).
TEST(OsVersion, OnlyTheVistaFamilyCounts) {
    const struct {
        uint32_t major;
        uint32_t minor;
        bool expected;
    } cases[] = {{5, 1, false}, {6, 0, true}, {6, 1, true}, {6, 2, true}, {6, 3, false}, {10, 0, false}};
    // The rule needs major 6 and a minor of at most 2: 6.2 passes, 6.3 does not.
    for (const auto& c : cases) {
        EXPECT_EQ(IsVistaFamilyVersion(c.major, c.minor), c.expected) << c.major << "." << c.minor;
    }
    EXPECT_FALSE(IsWindowsVistaOrLater());
}

} // namespace
