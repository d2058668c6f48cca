#include "client/settings/GeneralSettingsRules.h"

#include "client/audio/SoundDeviceTable.h"
#include "client/core/Settings.h"
#include "platform/registry/tests/RegistryFixture.h"

#include <gtest/gtest.h>

namespace {

using namespace general_settings;

class GeneralSettingsTest : public plat::test::RegistryTest {
protected:
    const std::string key = "Software\\KxSettingsTest\\";
    CSoundDeviceTable noDevices;
};

std::string SelectedText(const StartupPage& page) {
    return page.selected < 0 ? "<none>" : page.entries[static_cast<size_t>(page.selected)];
}

} // namespace

// Catches the auto-connect entry turning into another one (a prefix match
// beating the exact name, the search starting at item 0) or no entry chosen.
TEST(StartupPageTest, SelectsTheEntryAsTheListWould) {
    struct Case {
        std::vector<std::string> names;
        std::string stored;
        std::string expected;
    } cases[] = {
        {{"Host10", "Host1", "Yard"}, "Host1", "Host1"},
        {{"Host10", "Host1", "Yard"}, "host1", "Host1"},
        {{"Host10", "Host1", "Yard"}, "Ho", "Host10"},
        {{"gate", "Alpha", "beta"}, "", "beta"},    // from item 1 in name order
        {{"Only"}, "", "Only"},                     // wraps to item 0
        {{"North", "South"}, "Nowhere", "North"},   // no match: item 0
        {{"North", "", "South"}, "South", "South"}, // empty names are skipped
    };
    for (const Case& c : cases) {
        ViewSettingsValues values = DefaultViewSettings();
        values.AutoConnectEntry = c.stored;
        values.AutoConnect = true;
        const StartupPage page = InitStartup(values, c.names);
        EXPECT_EQ(SelectedText(page), c.expected) << "stored '" << c.stored << "'";
        EXPECT_TRUE(page.listEnabled);
        ViewSettingsValues applied = values;
        ApplyStartup(page, applied);
        EXPECT_EQ(applied.AutoConnectEntry, c.expected);
    }
}

// Catches an empty directory leaving "Auto Connect" on with no entry to connect to.
TEST(StartupPageTest, EmptyDirectoryClearsAndDisablesAutoConnect) {
    ViewSettingsValues values = DefaultViewSettings();
    values.AutoConnect = true;
    values.AutoConnectEntry = "Gone";
    StartupPage page = InitStartup(values, {});
    EXPECT_FALSE(page.autoConnect);
    EXPECT_FALSE(page.autoConnectEnabled);
    EXPECT_FALSE(page.listEnabled);
    SetAutoConnect(page, true);
    EXPECT_FALSE(page.autoConnect);
    ApplyStartup(page, values);
    EXPECT_FALSE(values.AutoConnect);
    EXPECT_EQ(values.AutoConnectEntry, "");
}

// Catches a stored delay that is none of the choices being replaced (by 0
// or by a choice's value) when OK is pressed without a choice.
TEST(AlarmPageTest, ChoicesAndUnknownDelay) {
    struct Case {
        uint32_t stored;
        int selected;
    } cases[] = {{0, 0}, {5000, 1}, {15000, 2}, {900000, 6}, {7000, -1}};
    for (const Case& c : cases) {
        ViewSettingsValues values = DefaultViewSettings();
        values.AutoRearm = c.stored;
        const AlarmPage page = InitAlarm(values);
        EXPECT_EQ(page.selected, c.selected) << c.stored;
        ApplyAlarm(page, values);
        EXPECT_EQ(values.AutoRearm, c.stored);
    }
    ViewSettingsValues values = DefaultViewSettings();
    ApplyAlarm(AlarmPage{4}, values);
    EXPECT_EQ(values.AutoRearm, 60000u);
    EXPECT_STREQ(AlarmChoices()[0].label, "Off");
    EXPECT_STREQ(AlarmChoices()[1].label, "5 sec");
}

// Catches a corner outside 0..3 reaching the view, which draws at corners 0..3 only.
TEST(DisplayPageTest, PositionsStayInRange) {
    ViewSettingsValues values = DefaultViewSettings();
    values.CameraNotifyPos = 7;
    values.DateTimeNotifyPos = -2;
    DisplayPage page = InitDisplay(values);
    EXPECT_EQ(page.cameraPos, 3);
    EXPECT_EQ(page.dateTimePos, 0);
    page.cameraPos = -1; // a list with nothing selected
    ApplyDisplay(page, values);
    EXPECT_EQ(values.CameraNotifyPos, 0);
}

// Catches OK applying pages that were never shown, the General page's four
// values not reaching the store, or the saved values not surviving a restart.
TEST_F(GeneralSettingsTest, OkAppliesShownPagesAndTheyOutliveARestart) {
    CViewSettings settings;
    settings.Load(key, noDevices, noDevices);
    const ViewSettingsValues before = settings.Get();

    ShownPages pages;
    pages.startup = InitStartup(before, {"Yard"});
    pages.alarm = InitAlarm(before);
    pages.alarm->selected = 3;
    OkResult result = ApplyShownPages(pages, settings, key);
    EXPECT_TRUE(result.saved);
    EXPECT_FALSE(result.appearanceApplied);
    EXPECT_EQ(settings.Get().AutoRearm, 30000u);
    EXPECT_EQ(settings.Get().AutoConnectEntry, "Yard");
    // Pages never shown keep their values, also those the view only loads.
    EXPECT_EQ(RegGetDword(key, "TouchScreenMode", 77), 77u);

    ShownPages general;
    general.general = InitGeneral(before);
    general.general->touchScreen = true;
    general.general->reversePan = true;
    general.appearance = InitAppearance(before);
    general.appearance->autoHideToolbar = true;
    result = ApplyShownPages(general, settings, key);
    EXPECT_TRUE(result.appearanceApplied);
    EXPECT_TRUE(RegGetBool(key, "TouchScreenMode", false));
    EXPECT_TRUE(RegGetBool(key, "ReverseOnScreenPanDirection", false));
    EXPECT_FALSE(RegGetBool(key, "ReverseOnScreenTiltDirection", true));
    EXPECT_TRUE(RegGetBool(key, "FullScreenOnRemotePlayback", false));

    // The desk exits (saving its copy) and starts again.
    ASSERT_TRUE(settings.Save(key));
    CViewSettings next;
    next.Load(key, noDevices, noDevices);
    const ViewSettingsValues after = next.Get();
    EXPECT_EQ(after.AutoRearm, 30000u);
    EXPECT_EQ(after.AutoConnectEntry, "Yard");
    EXPECT_TRUE(after.TouchScreenMode);
    EXPECT_TRUE(after.ReverseOnScreenPanDirection);
    EXPECT_TRUE(after.AutoHideToolbar);
}
