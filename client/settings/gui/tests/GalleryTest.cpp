/*
 * Builds the general settings dialog over a missing program folder and walks a table of six tabs
 * through its sheet, looking up the listed control ids on every page. The checks after the loop
 * lean on that walk, because a page is not set up until its tab is shown. Nothing is applied: the
 * dialog is rejected at the end.
 */
#include "client/audio/SoundDeviceTable.h"
#include "client/settings/gui/GeneralSettings.h"
#include "client/settings/gui/GeneralSettingsPages.h"
#include "client/settings/gui/SettingsSheet.h"
#include "client/settings/gui/tests/SettingsGuiTestSupport.h"

namespace {

class GalleryTest : public SettingsGuiTest {};

} // namespace

// Catches a tab of the settings dialog that cannot be shown, or a control
// missing under its id; grabs each tab for a person to look at.
TEST_F(GalleryTest, EveryGeneralSettingsTabShows) {
    CSoundDeviceTable none;
    CViewSettings settings;
    settings.Load(key, none, none);
    CGeneralSettings dialog({settings, key, {"North Entrance", "Yard", "Loading Dock"}, "/nonexistent"});
    dialog.Create();
    const struct {
        int page;
        // Counts from 1 where page counts from 0, so page 3 is grabbed as general-4-display; it
        // also labels a failed check.
        const char* name;
        std::vector<int> ids;
    } tabs[] = {
        {0,
         "general-1-startup",
         {CPageStartup::kRemember, CPageStartup::kAutoLogin, CPageStartup::kAutoConnect,
          CPageStartup::kEntries}},
        {1, "general-2-alarm", {CPageAlarm::kRearm}},
        {2, "general-3-video", {CPageVideo::kBigFrames, CPageVideo::kDirectDraw, CPageVideo::kAspectRatio}},
        {3,
         "general-4-display",
         {CPageNotify::kRecNotify, CPageNotify::kAnchor, CPageNotify::kCameraNotify, CPageNotify::kCameraPos,
          CPageNotify::kDateTimeNotify, CPageNotify::kDateTimePos, CPageNotify::kDoubleClick}},
        {4,
         "general-5-general",
         {CPageGeneral::kReversePan, CPageGeneral::kReverseTilt, CPageGeneral::kFullScreenPlayback,
          CPageGeneral::kTouchScreen}},
        {5,
         "general-6-appearance",
         {CPageSkin::kAutoHideToolbar, CPageSkin::kAutoHideManagerBar, CPageSkin::kAutoHideControlBar,
          CPageSkin::kMaintainRatio, CPageSkin::kSetQ5, CPageSkin::kSetQ6}},
    };
    for (const auto& tab : tabs) {
        // Fatal, because the lookups below would otherwise run on a page that was never shown.
        ASSERT_TRUE(dialog.Sheet().SetActivePage(tab.page)) << tab.name;
        // The cast gives null for a page that is not a control map, so it is checked before the
        // loop uses it.
        auto* page = dynamic_cast<ui::ControlMap*>(dialog.Sheet().GetPage(tab.page));
        ASSERT_NE(page, nullptr);
        for (int id : tab.ids) {
            // Not fatal, so one run reports all the missing ids.
            EXPECT_NE(page->GetDlgItem(id), nullptr) << tab.name << " " << id;
        }
        Grab(dialog, tab.name);
    }
    // Neither program is in the (missing) program folder.
    EXPECT_FALSE(dialog.Skin().IsDlgItemEnabled(CPageSkin::kSetQ5));
    EXPECT_FALSE(dialog.Skin().IsDlgItemEnabled(CPageSkin::kSetQ6));
    EXPECT_FALSE(dialog.Video().IsDlgItemEnabled(CPageVideo::kDirectDraw));
    EXPECT_EQ(dialog.Notify().GetDlgItemText(CPageNotify::kCameraPos), "Bottom-Left");
    EXPECT_EQ(dialog.Notify().GetDlgItemText(CPageNotify::kDateTimePos), "Bottom-Right");
    dialog.reject();
}
