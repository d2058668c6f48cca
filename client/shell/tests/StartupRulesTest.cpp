#include "client/shell/FramePlacement.h"
#include "client/shell/ProductTitle.h"
#include "client/shell/StartupIni.h"
#include "platform/file/tests/TestSupport.h"

#include <gtest/gtest.h>

namespace {

// In a folder of the test's own: tests run side by side in separate processes.
std::string WriteIni(const plat::test::ScratchDir& dir, const std::string& name, const std::string& text) {
    const std::string path = dir / (name + ".ini");
    plat::test::WriteText(path, text);
    return path;
}

} // namespace

// Catches a profile text that escapes the settings key (path characters, the
// double backslash of an empty profile) or a plain profile that is not applied.
TEST(StartupIni, ProfileExtendsKeyOnlyWithPlainNames) {
    const std::string base = "Software\\Halvent\\Remote\\";
    const struct {
        const char* profile;
        bool accepted;
        const char* key;
    } cases[] = {
        {"", true, "Software\\Halvent\\Remote\\"},
        {"7", true, "Software\\Halvent\\Remote\\7\\"},
        {"Site_1-b", true, "Software\\Halvent\\Remote\\Site_1-b\\"},
        {"..\\..\\Other", false, "Software\\Halvent\\Remote\\"},
        {"a/b", false, "Software\\Halvent\\Remote\\"},
        {"two words", false, "Software\\Halvent\\Remote\\"},
    };
    for (const auto& c : cases) {
        std::string key = base;
        EXPECT_EQ(ApplySettingsProfile(key, c.profile), c.accepted) << c.profile;
        EXPECT_EQ(key, c.key) << c.profile;
    }
}

// Catches the INI values read from the wrong section, a non-numeric UniqueID
// that is not 0, and an over-long UniqueID that is not cut at 127 characters.
TEST(StartupIni, ReadsSetupSection) {
    const plat::test::ScratchDir dir;
    StartupIni ini = ReadStartupIni(WriteIni(dir, "seven", "[Other]\nMonitoring=5\n[Setup]\nUniqueID=7\n"));
    EXPECT_EQ(ini.uniqueIdText, "7");
    EXPECT_EQ(ini.uniqueId, 7);
    EXPECT_EQ(ini.monitoring, 0);

    ini = ReadStartupIni(WriteIni(dir, "mon", "[Setup]\nUniqueID=North\nMonitoring=1\n"));
    EXPECT_EQ(ini.uniqueIdText, "North");
    EXPECT_EQ(ini.uniqueId, 0);
    EXPECT_EQ(ini.monitoring, 1);

    ini = ReadStartupIni(WriteIni(dir, "long", "[Setup]\nUniqueID=" + std::string(300, 'x') + "\n"));
    EXPECT_EQ(ini.uniqueIdText.size(), 127u);

    ini = ReadStartupIni("/nonexistent/kx-startup.ini");
    EXPECT_EQ(ini.uniqueIdText, "");
    EXPECT_EQ(ini.monitoring, 0);
}

// Catches trailing 'I' characters kept (or other characters eaten) and an OEM
// name that does not replace the built-in title.
TEST(ProductTitle, OemNameAndTrailingIs) {
    EXPECT_EQ(MakeProductTitle("Ambrelis ", ""), "Ambrelis ");
    EXPECT_EQ(MakeProductTitle("Ambrelis ", "Rero Didid III"), "Rero Didid ");
    EXPECT_EQ(MakeProductTitle("Ambrelis ", "Vision II Pro"), "Vision II Pro");
    EXPECT_EQ(MakeProductTitle("Ambrelis ", "III"), "");
}

// Catches the placement rules: saved position clamped at the desktop edges,
// a theme window that does not cover its monitor exactly, and a missing
// monitor that is not left to the default placement.
TEST(FramePlacement, SavedPositionAndMonitorTheme) {
    const MonitorRect first{0, 0, 1920, 1080};
    const MonitorRect second{1920, 0, 3200, 1024};
    const MonitorLookup monitors = [&](long n) -> std::optional<MonitorRect> {
        if (n == 1) {
            return first;
        }
        if (n == 2) {
            return second;
        }
        return std::nullopt;
    };
    const MonitorRect desktop{0, 0, 3200, 1080};
    const struct {
        int theme, monitor, x, y;
        bool useDefault;
        int left, top, width, height;
    } cases[] = {
        {0, 1, -5, 0, false, 10, 0, 700, 575},
        {0, 1, 3101, 0, false, 10, 0, 700, 575},
        {0, 1, 3100, 980, false, 3100, 980, 700, 575},
        {0, 1, 200, 981, false, 200, 0, 700, 575},
        {0, 1, 200, -1, false, 200, 0, 700, 575},
        {1, 2, 5, 5, false, 1920, 0, 1280, 1024},
        {1, 3, 5, 5, true, 0, 0, 0, 0},
    };
    for (const auto& c : cases) {
        const FramePlacement p =
            ComputeFramePlacement(FramePlacementInput{c.theme, c.monitor, c.x, c.y, desktop}, monitors);
        EXPECT_EQ(p.useDefault, c.useDefault) << c.theme << " " << c.monitor << " " << c.x;
        if (!c.useDefault) {
            EXPECT_EQ(p.left, c.left) << c.x;
            EXPECT_EQ(p.top, c.top) << c.y;
            EXPECT_EQ(p.width, c.width);
            EXPECT_EQ(p.height, c.height);
        }
    }
}
