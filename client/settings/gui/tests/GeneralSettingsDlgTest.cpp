#include "client/audio/SoundDeviceTable.h"
#include "client/core/Settings.h"
#include "client/settings/gui/GeneralSettings.h"
#include "client/settings/gui/GeneralSettingsPages.h"
#include "client/settings/gui/SettingsSheet.h"
#include "client/settings/gui/tests/SettingsGuiTestSupport.h"
#include "ui/ControlNotify.h"

#include <QTest>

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
        v.DateTimeNotifyPos = 2;      // what OK must not touch: the Display tab was never shown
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
