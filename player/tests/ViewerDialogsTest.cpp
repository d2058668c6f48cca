#include "client/core/Settings.h"
#include "client/settings/gui/SettingsSheet.h"
#include "platform/registry/RegBatch.h"
#include "player/dialogs/ClipboardHelpDlg.h"
#include "player/dialogs/GeneralSettingsDlg.h"
#include "player/dialogs/PageAppearance.h"
#include "player/dialogs/PageNotify.h"
#include "player/dialogs/ViewerDisplaySettings.h"
#include "player/tests/ViewerTestSupport.h"
#include "ui/ComboBox.h"
#include "ui/tests/GalleryShots.h"

#include <QApplication>
#include <QTimer>

#include <gtest/gtest.h>

#include <functional>

using namespace kxviewer;
using display_settings::DisplayValues;

namespace {

const std::string kKey = kxviewer::kSettingsKey;
constexpr int kAbsent = 0x5A5A;

// Acts on the next modal dialog of type D once it shows, as an operator would.
template <class D> void AnswerNextDialog(std::function<void(D&)> act) {
    auto* timer = new QTimer;
    timer->setInterval(5);
    QObject::connect(timer, &QTimer::timeout, [timer, act] {
        if (auto* dialog = dynamic_cast<D*>(QApplication::activeModalWidget())) {
            timer->stop();
            timer->deleteLater();
            act(*dialog);
        }
    });
    timer->start();
}

class ViewerDialogsTest : public ::testing::Test {
protected:
    void SetUp() override { viewertest::StartPlayerTest(); }
    void TearDown() override { viewertest::ResetPlayerSettings(); }
};

} // namespace

// Catches the clipboard help storing its box on Cancel or without the box,
// keeping it on OK, or a snapshot that is not copied after the help.
TEST_F(ViewerDialogsTest, ClipboardHelpStoresOnlyOkWithTheBoxAndAlwaysCopies) {
    struct Case {
        const char* name;
        int boxState;
        int button;
        bool showAfter;
    };
    const Case cases[] = {
        {"check + OK", 1, ui::kIdOk, false},
        {"check + Cancel", 1, ui::kIdCancel, true},
        {"OK alone", 0, ui::kIdOk, true},
        {"indeterminate + OK", 2, ui::kIdOk, true},
    };
    for (const Case& c : cases) {
        viewertest::ResetPlayerSettings();
        bool show = display_settings::LoadShowClipboardHelp(kKey);
        ASSERT_TRUE(show);
        int copies = 0;
        AnswerNextDialog<CClipboardHelpDlg>([&c](CClipboardHelpDlg& dialog) {
            dialog.CheckDlgButton(CClipboardHelpDlg::kDontShowId, c.boxState);
            dialog.ClickButton(c.button);
        });
        ShowClipboardHelpThenCopy(show, kKey, nullptr, [&copies] { ++copies; });
        EXPECT_EQ(copies, 1) << c.name;
        EXPECT_EQ(show, c.showAfter) << c.name;
        EXPECT_EQ(display_settings::LoadShowClipboardHelp(kKey), c.showAfter) << c.name;
        EXPECT_EQ(RegGetInt(kKey, "DisplayClipboardMessage", kAbsent), c.showAfter ? kAbsent : 0) << c.name;
    }
    // Once turned off the help does not show; the copy still happens.
    bool show = false;
    int copies = 0;
    ShowClipboardHelpThenCopy(show, kKey, nullptr, [&copies] { ++copies; });
    EXPECT_EQ(copies, 1);
}

// Catches a theme off the list selecting an item (or crashing), saving
// something other than the selection, and a page never shown writing the
// theme over the stored one.
TEST_F(ViewerDialogsTest, AppearancePageShowsAndSavesTheTheme) {
    struct Case {
        int stored;    // kAbsent: no value
        int selection; // what the combo shows
        int choose;    // -2: leave it
        int saved;
    };
    const Case cases[] = {
        {kAbsent, 0, -2, 0}, {1, 1, -2, 1}, {5, -1, -2, -1}, {-1, -1, -2, -1}, {5, -1, 1, 1}, {0, 0, 1, 1},
    };
    for (const Case& c : cases) {
        viewertest::ResetPlayerSettings();
        if (c.stored != kAbsent) {
            RegSetInt(kKey, "Theme", c.stored);
        }
        DisplayValues values;
        CGeneralSettings dialog({values, kKey, {}});
        AnswerNextDialog<CGeneralSettings>([&c](CGeneralSettings& d) {
            d.Sheet().SetActivePage(1);
            auto* combo = d.Appearance().Control<ui::ComboBox>(CPageAppearance::kThemeComboId);
            EXPECT_EQ(combo->GetCount(), 2);
            EXPECT_EQ(combo->GetLBText(1), "Full Screen Interface");
            EXPECT_EQ(combo->GetCurSel(), c.selection) << c.stored;
            if (c.choose != -2) {
                combo->SetCurSel(c.choose);
            }
            d.ClickButton(ui::kIdOk);
        });
        EXPECT_EQ(dialog.DoModal(), ui::kIdOk);
        EXPECT_TRUE(dialog.Saved());
        EXPECT_EQ(RegGetInt(kKey, "Theme", kAbsent), c.saved) << c.stored;
    }

    // OK without visiting the page leaves the stored theme alone.
    viewertest::ResetPlayerSettings();
    RegSetInt(kKey, "Theme", 5);
    DisplayValues values;
    CGeneralSettings dialog({values, kKey, {}});
    AnswerNextDialog<CGeneralSettings>([](CGeneralSettings& d) { d.ClickButton(ui::kIdOk); });
    dialog.DoModal();
    EXPECT_EQ(RegGetInt(kKey, "Theme", kAbsent), 5);
}

// Catches a notify box in any state but 1 counted as checked, the corners
// not reaching the view, OK's values written elsewhere than the player's
// key or in pieces without the view's own settings, and Cancel changing
// anything.
TEST_F(ViewerDialogsTest, DisplayPageStoresIntoTheViewAndWritesOneBatch) {
    DisplayValues values; // defaults: all on, corners 2 and 3
    CGeneralSettings dialog({values, kKey, [](plat::RegBatch& batch) {
                                 batch.SetDword(kxviewer::kSettingsKey, "ScreenSize", 7);
                             }});
    AnswerNextDialog<CGeneralSettings>([](CGeneralSettings& d) {
        CPageNotify& page = d.Notify();
        EXPECT_EQ(page.IsDlgButtonChecked(CPageNotify::kAnchorId), 1);
        EXPECT_EQ(page.Control<ui::ComboBox>(CPageNotify::kCameraPosId)->GetCurSel(), 2);
        EXPECT_EQ(page.Control<ui::ComboBox>(CPageNotify::kCameraPosId)->GetLBText(3), "Bottom-Right");
        page.CheckDlgButton(CPageNotify::kAnchorId, 2); // indeterminate
        page.CheckDlgButton(CPageNotify::kCameraNotifyId, 0);
        page.CheckDlgButton(CPageNotify::kDateTimeNotifyId, 1);
        page.Control<ui::ComboBox>(CPageNotify::kCameraPosId)->SetCurSel(1);
        page.Control<ui::ComboBox>(CPageNotify::kDateTimePosId)->SetCurSel(0);
        d.ClickButton(ui::kIdOk);
    });
    ASSERT_EQ(dialog.DoModal(), ui::kIdOk);
    const DisplayValues expected{false, false, true, 1, 0};
    EXPECT_EQ(values, expected);
    EXPECT_EQ(display_settings::LoadDisplayValues(kKey), expected);
    EXPECT_EQ(RegGetInt(kKey, "ScreenSize", kAbsent), 7);
    EXPECT_EQ(RegGetInt(kxviewer::kOldSettingsKey, "AnchorEnable", kAbsent), kAbsent);

    // Cancel: neither the view's values nor the store change.
    CGeneralSettings cancelled({values, kKey, {}});
    AnswerNextDialog<CGeneralSettings>([](CGeneralSettings& d) {
        d.Notify().CheckDlgButton(CPageNotify::kAnchorId, 1);
        d.ClickButton(ui::kIdCancel);
    });
    EXPECT_EQ(cancelled.DoModal(), ui::kIdCancel);
    EXPECT_EQ(values, expected);
    EXPECT_EQ(display_settings::LoadDisplayValues(kKey), expected);
}

// Catches texts the dialogs' layouts clip, as they are and as a language
// file's longer texts would be.
TEST_F(ViewerDialogsTest, DialogsFitTheirTexts) {
    bool show = true;
    CClipboardHelpDlg help(show, kKey);
    ui::test::SaveShot(help, "viewer-clipboard-help");
    EXPECT_TRUE(ui::test::ClippedTexts(help).empty());
    DisplayValues values;
    CGeneralSettings settings({values, kKey, {}});
    ui::test::SaveShot(settings, "viewer-general-settings-display");
    settings.Sheet().SetActivePage(1);
    ui::test::SaveShot(settings, "viewer-general-settings-appearance");
    for (QWidget* window : std::initializer_list<QWidget*>{&help, &settings}) {
        EXPECT_EQ(ui::test::ClippedTexts(*window), std::vector<std::string>{})
            << window->windowTitle().toStdString();
        ui::test::DoubleTexts(*window);
        ui::test::Settle();
        EXPECT_EQ(ui::test::ClippedTexts(*window), std::vector<std::string>{})
            << window->windowTitle().toStdString();
    }
}
