#include "client/audio/SoundDeviceTable.h"
#include "client/core/Settings.h"
#include "client/settings/gui/GeneralSettings.h"
#include "client/settings/gui/GeneralSettingsPages.h"
#include "client/settings/gui/SettingsSheet.h"
#include "client/settings/gui/tests/SettingsGuiTestSupport.h"
#include "ui/ControlNotify.h"

#include <QTest>

#include <filesystem>
#include <fstream>
#include <sstream>

namespace {

class GeneralSettingsDlgTest : public SettingsGuiTest {
protected:
    void SetUp() override {
        SettingsGuiTest::SetUp();
        settings.Load(key, noDevices, noDevices);
    }
    CGeneralSettings::Services Services(std::vector<std::string> names = {"Yard", "Gate"}) {
        return {settings, key, std::move(names), "/nonexistent"};
    }
    static void Toggle(ui::ControlMap& page, int id) {
        QWidget* box = page.GetDlgItem(id);
        ASSERT_NE(box, nullptr) << id;
        QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(5, box->height() / 2));
    }
    CSoundDeviceTable noDevices;
    CViewSettings settings;
};

} // namespace

// Catches OK applying tabs that were never opened (their stored values
// would be overwritten) or missing the ones that were.
TEST_F(GeneralSettingsDlgTest, OkAppliesOnlyTheShownTabs) {
    RegSetInt(key, "DateTimeNotifyPos", 1);
    RegSetBool(key, "AutoHideToolbar", true);
    settings.Load(key, noDevices, noDevices);
    CGeneralSettings dialog(Services());
    dialog.Create();
    dialog.Sheet().SetActivePage(1);
    auto* rearm = dialog.Alarm().Control<ui::ComboBox>(CPageAlarm::kRearm);
    ASSERT_NE(rearm, nullptr);
    EXPECT_EQ(rearm->GetCurSel(), 0);
    rearm->SetCurSel(4);
    // A page initialised behind the scenes would show here.
    EXPECT_FALSE(dialog.Notify().IsInitialised());
    EXPECT_FALSE(dialog.Skin().IsInitialised());
    settings.Modify([](ViewSettingsValues& v) {
        v.DateTimeNotifyPos = 2; // what OK must not touch: the Display tab was never shown
        v.AutoHideToolbar = false;
    });
    dialog.ClickButton(ui::kIdOk);
    EXPECT_EQ(dialog.result(), ui::IDOK);
    EXPECT_FALSE(dialog.bAppearanceApplied);
    const ViewSettingsValues values = settings.Get();
    EXPECT_EQ(values.AutoRearm, 60000u);
    // The Start Up tab was shown first: with no stored entry the second in name order.
    EXPECT_EQ(values.AutoConnectEntry, "Yard");
    EXPECT_EQ(values.DateTimeNotifyPos, 2);
    EXPECT_FALSE(values.AutoHideToolbar);
    EXPECT_EQ(RegGetDword(key, "AutoRearm", 0), 60000u);
}

// Catches the General tab's values left unwritten (the view's save skips
// them) and the Appearance tab not reported to the caller.
TEST_F(GeneralSettingsDlgTest, GeneralTabWritesItsFourValues) {
    CGeneralSettings dialog(Services());
    dialog.Create();
    dialog.Sheet().SetActivePage(4);
    Toggle(dialog.General(), CPageGeneral::kTouchScreen);
    Toggle(dialog.General(), CPageGeneral::kReverseTilt);
    dialog.Sheet().SetActivePage(5);
    dialog.ClickButton(ui::kIdOk);
    EXPECT_TRUE(dialog.bAppearanceApplied);
    EXPECT_TRUE(RegGetBool(key, "TouchScreenMode", false));
    EXPECT_TRUE(RegGetBool(key, "ReverseOnScreenTiltDirection", false));
    EXPECT_FALSE(RegGetBool(key, "ReverseOnScreenPanDirection", true));
    EXPECT_TRUE(RegGetBool(key, "FullScreenOnRemotePlayback", false));
    EXPECT_TRUE(settings.Get().TouchScreenMode);
}

// Catches an empty directory leaving Auto Connect on, and Cancel or Escape changing anything.
TEST_F(GeneralSettingsDlgTest, EmptyDirectoryAndCancel) {
    RegSetBool(key, "AutoConnect", true);
    RegSetString(key, "AutoConnectEntry", "Old");
    settings.Load(key, noDevices, noDevices);
    {
        CGeneralSettings dialog(Services({}));
        dialog.Create();
        EXPECT_FALSE(dialog.Startup().IsDlgItemEnabled(CPageStartup::kAutoConnect));
        EXPECT_EQ(dialog.Startup().IsDlgButtonChecked(CPageStartup::kAutoConnect), ui::BST_UNCHECKED);
        EXPECT_FALSE(dialog.Startup().IsDlgItemEnabled(CPageStartup::kEntries));
        QTest::keyClick(&dialog, Qt::Key_Escape);
        EXPECT_EQ(dialog.result(), ui::kIdCancel);
        EXPECT_TRUE(settings.Get().AutoConnect);
    }
    CGeneralSettings dialog(Services({}));
    dialog.Create();
    dialog.ClickButton(ui::kIdOk);
    EXPECT_FALSE(RegGetBool(key, "AutoConnect", true));
    EXPECT_EQ(RegGetString(key, "AutoConnectEntry", "x"), "");
}

// Catches the list staying disabled when Auto Connect is ticked (or the reverse).
TEST_F(GeneralSettingsDlgTest, AutoConnectEnablesTheList) {
    CGeneralSettings dialog(Services());
    dialog.Create();
    CPageStartup& page = dialog.Startup();
    EXPECT_FALSE(page.IsDlgItemEnabled(CPageStartup::kEntries));
    Toggle(page, CPageStartup::kAutoConnect);
    EXPECT_TRUE(page.IsDlgItemEnabled(CPageStartup::kEntries));
    Toggle(page, CPageStartup::kAutoConnect);
    EXPECT_FALSE(page.IsDlgItemEnabled(CPageStartup::kEntries));
    dialog.reject();
}

// Catches "Set" acting without the operator's Yes, or not rewriting the
// shortcuts to the chosen program when he says Yes.
TEST_F(GeneralSettingsDlgTest, SetQ6RewritesTheShortcutsOnYes) {
    namespace fs = std::filesystem;
    const std::string program = Dir() / "program";
    fs::create_directories(program);
    std::ofstream(program + "/KXClient") << "#!/bin/sh\n";
    plat::test::ScopedEnv data("XDG_DATA_HOME", Dir() / "data");
    plat::test::ScopedEnv desktop("XDG_DESKTOP_DIR", Dir() / "desktop");
    fs::create_directories(Dir() / "data/applications");
    fs::create_directories(Dir() / "desktop");
    RegSetString(key, "OEM Name", "Acme");
    CGeneralSettings dialog({settings, key, {}, program});
    dialog.Create();
    dialog.Sheet().SetActivePage(5);
    EXPECT_FALSE(dialog.Skin().IsDlgItemEnabled(CPageSkin::kSetQ5)); // no such program here
    ASSERT_TRUE(dialog.Skin().IsDlgItemEnabled(CPageSkin::kSetQ6));
    const std::string entry = Dir() / "desktop/Acme Remote.desktop";

    answer = ui::IDNO;
    dialog.Skin().ClickButton(CPageSkin::kSetQ6);
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0], "Would you like to make Q6 your default DVR interface?");
    EXPECT_FALSE(fs::exists(entry));

    answer = ui::IDYES;
    dialog.Skin().ClickButton(CPageSkin::kSetQ6);
    ASSERT_TRUE(fs::exists(entry));
    std::ifstream in(entry);
    std::stringstream text;
    text << in.rdbuf();
    EXPECT_NE(text.str().find(program + "/KXClient"), std::string::npos);
    EXPECT_TRUE(fs::exists(Dir() / "data/applications/Acme Remote.desktop"));
    dialog.reject();
}
