// The player's window-free rules: settings migration, command line, caption,
// zoom, steering, clipboard size, speed text and lens settings.
#include "player/ViewerRules.h"

#include "client/core/Settings.h"
#include "platform/registry/Registry.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

using namespace kxviewer;

namespace {

const std::string kTestKey = "Software\\Halvent\\PlaydeckRulesTest\\";

bool KeyExists(plat::RegRoot root, const std::string& path) {
    plat::RegKey key;
    return plat::RegOpenKeyEx(root, path, key, plat::KEY_READ) == plat::ERROR_SUCCESS;
}

void PutOldTree(plat::RegRoot root, const std::string& marker) {
    ASSERT_TRUE(RegSetStringEx(root, kOldSettingsKey, "Source", marker.c_str()));
    ASSERT_TRUE(RegSetIntEx(root, kOldSettingsKey, "Theme", 1));
    ASSERT_TRUE(RegSetIntEx(root, std::string(kOldSettingsKey) + "3\\", "FishLenseWarping", 1));
    ASSERT_TRUE(RegSetIntEx(root, std::string(kOldSettingsKey) + "3\\Inner\\", "Deep", 7));
}

void RemoveTrees() {
    for (const plat::RegRoot root : {plat::HKEY_CURRENT_USER, plat::HKEY_LOCAL_MACHINE}) {
        plat::RegDeleteTree(root, kOldSettingsKey);
        plat::RegDeleteTree(root, kTestKey);
    }
}

} // namespace

// Catches a migration that takes the machine copy when the user has one, moves a
// tree into the wrong root, loses nested keys, or deletes a value that did not fit.
TEST(ViewerMigration, UserTreeWinsMovesWhollyAndKeepsWhatDidNotFit) {
    RemoveTrees();
    PutOldTree(plat::HKEY_CURRENT_USER, "user");
    PutOldTree(plat::HKEY_LOCAL_MACHINE, "machine");
    const std::vector<uint8_t> big(600, 0x5A);
    ASSERT_TRUE(RegSetBinaryEx(plat::HKEY_CURRENT_USER, kOldSettingsKey, "Big", big.data(), 600));

    EXPECT_FALSE(MigratePlayerSettings(kTestKey)); // the big value stayed behind
    EXPECT_EQ(RegGetStringEx(plat::HKEY_CURRENT_USER, nullptr, kTestKey, "Source", ""), "user");
    EXPECT_EQ(RegGetIntEx(plat::HKEY_CURRENT_USER, nullptr, kTestKey, "Theme", 0), 1);
    EXPECT_EQ(RegGetIntEx(plat::HKEY_CURRENT_USER, nullptr, kTestKey + "3\\", "FishLenseWarping", 0), 1);
    EXPECT_EQ(RegGetIntEx(plat::HKEY_CURRENT_USER, nullptr, kTestKey + "3\\Inner\\", "Deep", 0), 7);
    // The source keeps only the value that did not fit; its moved sub-keys are gone.
    const auto kept = RegGetBytesEx(plat::HKEY_CURRENT_USER, nullptr, kOldSettingsKey, "Big");
    ASSERT_TRUE(kept.has_value());
    EXPECT_EQ(*kept, big);
    EXPECT_EQ(RegGetStringEx(plat::HKEY_CURRENT_USER, nullptr, kOldSettingsKey, "Source", "gone"), "gone");
    EXPECT_FALSE(KeyExists(plat::HKEY_CURRENT_USER, std::string(kOldSettingsKey) + "3\\"));
    // The machine copy is untouched and nothing landed in the machine root.
    EXPECT_EQ(RegGetStringEx(plat::HKEY_LOCAL_MACHINE, nullptr, kOldSettingsKey, "Source", ""), "machine");
    EXPECT_FALSE(KeyExists(plat::HKEY_LOCAL_MACHINE, kTestKey));

    // A machine-only tree moves completely, within the machine root.
    plat::RegDeleteTree(plat::HKEY_CURRENT_USER, kOldSettingsKey);
    EXPECT_TRUE(MigratePlayerSettings(kTestKey));
    EXPECT_FALSE(KeyExists(plat::HKEY_LOCAL_MACHINE, kOldSettingsKey));
    EXPECT_EQ(RegGetIntEx(plat::HKEY_LOCAL_MACHINE, nullptr, kTestKey + "3\\Inner\\", "Deep", 0), 7);
    // Nothing to move any more.
    EXPECT_FALSE(MigratePlayerSettings(kTestKey));
    RemoveTrees();
}

// Catches switches taken for the file, a relative name left relative, and a
// switch that changes what is opened.
TEST(ViewerCommandLine, FirstNonSwitchIsTheFileMadeAbsolute) {
    struct Case {
        std::vector<std::string> args;
        std::string file;
    };
    const Case cases[] = {
        {{"-p", "f.kxr"}, "/home/op/f.kxr"},
        {{"/p", "f.kxr"}, "/home/op/f.kxr"},
        {{"/dde", "/media/disc/archive.kxa", "second.kxa"}, "/media/disc/archive.kxa"},
        {{"../backup/list.kxl"}, "/home/backup/list.kxl"},
        {{"-p"}, ""},
        {{}, ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(CommandLineFile(c.args, "/home/op"), c.file) << (c.args.empty() ? "" : c.args.front());
    }
}

// Catches an existing file whose name looks like a switch ("/recording.kxa"
// in the root folder, "-p" beside the player) taken for one and skipped.
TEST(ViewerCommandLine, AnExistingFileIsNeverASwitch) {
    const std::filesystem::path folder = std::filesystem::temp_directory_path() / "kxviewer-args-test";
    std::filesystem::create_directories(folder / "-d");
    std::ofstream(folder / "-p") << "x";
    const std::string here = folder.string();
    struct Case {
        std::vector<std::string> args;
        std::string file;
    };
    const Case cases[] = {
        {{"-p", "f.kxr"}, here + "/-p"},
        {{"-q", "f.kxr"}, here + "/f.kxr"},
        {{"-d", "f.kxr"}, here + "/f.kxr"}, // a folder named like a switch stays one
    };
    for (const Case& c : cases) {
        EXPECT_EQ(CommandLineFile(c.args, here), c.file) << c.args.front();
    }
    std::filesystem::remove_all(folder);
}

// Catches a version suffix with the numbers in the wrong places, and a language
// file's format that would read arguments that are not there.
TEST(ViewerCaption, VersionSuffix) {
    EXPECT_EQ(CaptionWithVersion("Playdeck", " V. %d.%d%d", 5, 4, 2), "Playdeck V. 5.42");
    EXPECT_EQ(CaptionWithVersion("Playdeck", " Version %d.%d.%d", 1, 0, 3), "Playdeck Version 1.0.3");
    EXPECT_EQ(CaptionWithVersion("Playdeck", " V. %s", 5, 4, 2), "Playdeck");
    EXPECT_EQ(CaptionWithVersion("Playdeck", " V. %d.%d", 5, 4, 2), "Playdeck");
}

// Catches zoom commands mapped to the wrong factor or factors without a command.
TEST(ViewerZoom, CommandsAndRectangle) {
    const int factors[] = {1, 2, 3, 4, 5, 6, 8, 10};
    for (int i = 0; i < 8; ++i) {
        EXPECT_EQ(ZoomForCommand(780 + i), factors[i]);
        EXPECT_EQ(CommandForZoom(factors[i]), 780 + i);
    }
    EXPECT_EQ(ZoomForCommand(788), 0);
    EXPECT_EQ(CommandForZoom(7), 0);

    const IntRect drawing{0, 0, 160, 120};
    EXPECT_EQ(ZoomRectangle(drawing, 1, 10, 10), drawing);
    EXPECT_EQ(ZoomRectangle(drawing, 2, 80, 60), (IntRect{40, 30, 120, 90}));
    // Near the corner the rectangle is moved back inside.
    EXPECT_EQ(ZoomRectangle(drawing, 4, 2, 118), (IntRect{0, 90, 40, 120}));
    EXPECT_EQ(ZoomRectangle(drawing, 8, 159, 0), (IntRect{140, 0, 160, 15}));
}

// Catches drags steering the wrong way, a missing dead zone or diagonal band,
// and speeds that are not capped.
TEST(ViewerSteering, DragsAndWheel) {
    struct Case {
        int dx, dy;
        PtzStep step;
    };
    const Case cases[] = {
        {3, 4, {kPtzStop, 0, 2365}},
        {-4, -4, {kPtzStop, 0, 2365}},
        {40, 38, {kPtzDownRight, 12, 2360}},    // 40 * 100 / 320
        {-40, -38, {kPtzUpLeft, 12, 2361}},
        {-30, 30, {kPtzDownLeft, 9, 2359}},
        {30, -33, {kPtzUpRight, 9, 2363}},
        {5, 0, {kPtzDownRight, 1, 2360}},      // |5 - 0| < 7: still a diagonal
        {12, 0, {kPtzRight, 3, 2355}},
        {20, 13, {kPtzRight, 6, 2355}},        // a difference of 7 is no diagonal
        {-64, 10, {kPtzLeft, 20, 2004}},
        {0, -54, {kPtzUp, 20, 2358}},           // 54 * 100 / 270
        {2, 135, {kPtzDown, 50, 2356}},
        {1000, 0, {kPtzRight, 100, 2355}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(DragToPtz(c.dx, c.dy, 320, 270), c.step) << c.dx << "," << c.dy;
    }
    EXPECT_EQ(WheelToPtz(120), (PtzStep{kPtzZoomIn, 5, 2365}));
    EXPECT_EQ(WheelToPtz(-120), (PtzStep{kPtzZoomOut, 5, 2365}));
    EXPECT_EQ(WheelToPtz(0).command, kPtzZoomOut);
}

// Catches half-line pictures copied at their stored height, and others doubled.
TEST(ViewerClipboard, HalfLinePicturesDoubleTheirHeight) {
    EXPECT_EQ(ClipboardSize(720, 300), (PixelSize{720, 600}));
    EXPECT_EQ(ClipboardSize(239, 100), (PixelSize{239, 200}));
    EXPECT_EQ(ClipboardSize(238, 100), (PixelSize{238, 100}));
    EXPECT_EQ(ClipboardSize(704, 480), (PixelSize{704, 480}));
    EXPECT_EQ(ClipboardSize(0, 0), (PixelSize{0, 0}));
    EXPECT_FALSE(IsDewarpableSize(320 * 240 * 3));
    EXPECT_TRUE(IsDewarpableSize(320 * 240 * 3 + 1));
}

// Catches a speed text shown at normal speed or with the sign of a rewind.
TEST(ViewerSpeedText, FastForwardAndRewind) {
    EXPECT_EQ(SpeedText(8, "FF %ldx", "FR %ldx"), "FF 8x");
    EXPECT_EQ(SpeedText(-4, "FF %ldx", "FR %ldx"), "FR 4x");
    for (const int speed : {-1, 0, 1}) {
        EXPECT_EQ(SpeedText(speed, "FF %ldx", "FR %ldx"), "");
    }
}

// Catches lens settings stored under the window's own number instead of
// number + 1, doubles that do not come back exactly, and a lens whose two
// dewarpings are both on.
TEST(ViewerLens, StoredUnderNumberPlusOneAndExclusive) {
    RemoveTrees();
    LensSettings lens;
    lens.centerX = 321;
    lens.centerY = 240;
    lens.sizeCX = 300;
    lens.sizeCY = 280;
    lens.mountCeiling = true;
    lens.pan = -12.5;
    lens.tilt = 0.1;
    lens.zoom = 2.25;
    lens.fisheyeOn = true;
    ASSERT_TRUE(SaveLensSettings(kTestKey, 2, lens));
    EXPECT_EQ(LensKey(kTestKey, 2), kTestKey + "3");
    EXPECT_EQ(LoadLensSettings(kTestKey, 2), lens);
    const auto pan = RegGetBytesEx(plat::HKEY_CURRENT_USER, nullptr, kTestKey + "3", "FishLensePanView");
    ASSERT_TRUE(pan.has_value());
    EXPECT_EQ(pan->size(), 8u);
    EXPECT_EQ(LoadLensSettings(kTestKey, 1), LensSettings{});

    TogglePanomorph(lens);
    EXPECT_TRUE(lens.panomorphOn);
    EXPECT_FALSE(lens.fisheyeOn);
    ToggleFisheye(lens);
    EXPECT_TRUE(lens.fisheyeOn);
    EXPECT_FALSE(lens.panomorphOn);
    ToggleFisheye(lens);
    EXPECT_FALSE(lens.fisheyeOn);
    EXPECT_FALSE(lens.panomorphOn);
    RemoveTrees();
}

// Catches a panomorph lens that does not come back from its window's key, or a
// stored value the view would refuse (leaving the camera undewarped) taken as is.
TEST(ViewerLens, PanomorphLensKeyAndRange) {
    RemoveTrees();
    EXPECT_EQ(LoadPanomorphLens(kTestKey, 4), (PanomorphLens{0, 1}));
    ASSERT_TRUE(SavePanomorphLens(kTestKey, 4, {2, 0}));
    EXPECT_EQ(RegGetInt(kTestKey + "5", "IMVViewType", -1), 2);
    EXPECT_EQ(LoadPanomorphLens(kTestKey, 4), (PanomorphLens{2, 0}));
    EXPECT_EQ(LoadPanomorphLens(kTestKey, 3), PanomorphLens{});
    for (const int bad : {-1, 3, 1000}) {
        ASSERT_TRUE(RegSetInt(kTestKey + "5", "IMVViewType", bad));
        ASSERT_TRUE(RegSetInt(kTestKey + "5", "IMVMountPosition", bad));
        EXPECT_EQ(LoadPanomorphLens(kTestKey, 4), PanomorphLens{}) << bad;
    }
    RemoveTrees();
}
