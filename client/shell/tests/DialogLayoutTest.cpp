/*
 * Opens the start-up dialogs one after another and checks that none of their texts is cut off. A
 * table pairs a picture name with a factory, and the loop runs each factory twice, once for the
 * dialog's own texts and once for doubled ones. Both passes save a picture before the check, so a
 * failure can be looked at under the name it reports.
 */
#include "client/core/ProgramGlobals.h"
#include "client/core/SettingNames.h"
#include "client/core/Settings.h"
#include "client/shell/AboutDlg.h"
#include "client/shell/AppGlobals.h"
#include "client/shell/AppServices.h"
#include "client/shell/ChangePassDlg.h"
#include "client/shell/LoginDlg.h"
#include "client/shell/RecStartDlg.h"
#include "client/shell/StartupPassword.h"
#include "client/shell/tests/ShellTestSupport.h"
#include "ui/MessageBox.h"
#include "ui/StringTable.h"
#include "ui/tests/GalleryShots.h"
#include "ui/tests/QtTestEnvironment.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace ui {
std::string_view KXClientStringsText();
}

namespace {

// A scan that stays at 42 percent and is never over, so the progress dialog does not end itself
// while it is measured.
class NeverOver : public IRecManager {
public:
    bool GetScanProgress(int& out) override {
        out = 42;
        return false;
    }
    bool WaitForThreadEnd(uint32_t) override { return true; }
};

// Would catch a start-up dialog whose layout clips a text, with its own texts
// or with texts twice as long (a longer language), and leaves PNGs of both.
TEST(DialogLayout, StartupDialogsFitTheirTexts) {
    ui::test::App();
    ui::Strings().Load(ui::KXClientStringsText());
    apptest::ResetSettings();
    // A stored password keeps the login dialog open.
    RegSetString(g_strSettingsKey, kSettingPassword, MakePasswordRecord("secret"));
    // Declared before the table because the last factory captures it by reference.
    NeverOver scan;
    const std::vector<std::pair<std::string, std::function<std::unique_ptr<ui::Dialog>()>>> dialogs = {
        {"login", [] { return std::make_unique<CLoginDlg>(); }},
        {"change_password", [] { return std::make_unique<CChangePassDlg>(); }},
        {"about", [] { return std::make_unique<CAboutDlg>(); }},
        {"recording_scan", [&scan] { return std::make_unique<CRecStartDlg>(0, &scan); }},
    };
    for (const auto& [name, make] : dialogs) {
        for (const bool longTexts : {false, true}) {
            // A fresh dialog for each pass keeps doubled texts out of the next one.
            std::unique_ptr<ui::Dialog> dialog = make();
            dialog->Create();
            ASSERT_TRUE(dialog->isVisible()) << name;
            if (longTexts) {
                ui::test::DoubleTexts(*dialog);
            }
            const std::string shot = name + (longTexts ? "_long" : "_default");
            ui::test::SaveShot(*dialog, shot);
            // Comparing with an empty list makes a failure print the clipped texts themselves.
            EXPECT_EQ(ui::test::ClippedTexts(*dialog), std::vector<std::string>{}) << shot;
            dialog->EndDialog(ui::IDCANCEL);
        }
    }
    // Removes the stored password, which would otherwise outlast this test.
    apptest::ResetSettings();
}

} // namespace
