#include "client/settings/InterfaceShortcuts.h"

#include "client/core/SpecialFolders.h"
#include "platform/file/tests/TestSupport.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>

namespace {

using namespace interface_shortcuts;
namespace fs = std::filesystem;

// An XDG tree of the test's own: applications, autostart and desktop folders.
class ShortcutsTest : public ::testing::Test {
protected:
    ShortcutsTest()
        : m_data("XDG_DATA_HOME", m_dir / "data"), m_config("XDG_CONFIG_HOME", m_dir / "config"),
          m_desktop("XDG_DESKTOP_DIR", m_dir / "desktop") {
        for (const char* sub : {"data/applications", "config/autostart", "desktop", "program"}) {
            fs::create_directories(m_dir / sub);
        }
        target = m_dir / "program/KXClient";
        std::ofstream(target) << "#!/bin/sh\n";
        fs::permissions(target, fs::perms::owner_all);
    }

    // Every file below the scratch folder, relative, with its content.
    std::map<std::string, std::string> Files() const {
        std::map<std::string, std::string> files;
        for (const auto& entry : fs::recursive_directory_iterator(m_dir.Path())) {
            if (entry.is_regular_file()) {
                std::ifstream in(entry.path());
                std::stringstream text;
                text << in.rdbuf();
                files[fs::relative(entry.path(), m_dir.Path()).string()] = text.str();
            }
        }
        return files;
    }
    std::string Path(const char* sub) const { return m_dir / sub; }

    plat::test::ScratchDir m_dir;
    plat::test::ScopedEnv m_data;
    plat::test::ScopedEnv m_config;
    plat::test::ScopedEnv m_desktop;
    std::string target;
};

} // namespace

// Catches an OEM name from the store that leaves its folder or names no file.
TEST(OemNameTest, UnsafeNamesFallBackToTheDefault) {
    for (const char* name : {"", ".", "..", "../x", "a/b", "/etc"}) {
        EXPECT_EQ(SafeOemName(name), "Ambrelis") << name;
    }
    EXPECT_EQ(SafeOemName(std::string("a\0b", 3)), "Ambrelis");
    EXPECT_EQ(SafeOemName("Acme .. Vision"), "Acme .. Vision");
    EXPECT_EQ(LinkName("Acme"), "Acme Remote.lnk");
    EXPECT_EQ(ProgramsLinkName("Acme"), "Acme/Acme Remote.lnk");
}

// Catches a start-up entry made where there was none, one lost where there
// was one, entries that desktop-file-validate rejects, or a second run that
// changes anything.
TEST_F(ShortcutsTest, RewritesTheEntriesAndKeepsTheStartupChoice) {
    Result result = SetDefaultInterface(target, "Ambrelis");
    EXPECT_FALSE(result.startupKept);
    EXPECT_EQ(result.created, 2); // no "Ambrelis" sub-folder in the menu: no programs entry
    const auto first = Files();
    EXPECT_TRUE(first.count("data/applications/Ambrelis Remote.desktop"));
    EXPECT_TRUE(first.count("desktop/Ambrelis Remote.desktop"));
    EXPECT_FALSE(first.count("config/autostart/Ambrelis Remote.desktop"));

    fs::create_directories(Path("data/applications/Ambrelis"));
    std::ofstream(Path("config/autostart/Ambrelis Remote.desktop")) << "[Desktop Entry]\nType=Application\n";
    result = SetDefaultInterface(target, "Ambrelis");
    EXPECT_TRUE(result.startupKept);
    EXPECT_EQ(result.created, 4);
    const auto second = Files();
    result = SetDefaultInterface(target, "Ambrelis");
    EXPECT_EQ(Files(), second);
    for (const char* entry :
         {"data/applications/Ambrelis Remote.desktop", "desktop/Ambrelis Remote.desktop",
          "config/autostart/Ambrelis Remote.desktop", "data/applications/Ambrelis/Ambrelis Remote.desktop"}) {
        ASSERT_TRUE(second.count(entry)) << entry;
        EXPECT_NE(second.at(entry).find("KXClient"), std::string::npos) << entry;
        const std::string command = "desktop-file-validate '" + Path(entry) + "' >/dev/null 2>&1";
        EXPECT_EQ(std::system(command.c_str()), 0) << entry;
    }
}

// Catches an OEM name like "../x" deleting or writing outside the shortcut folders.
TEST_F(ShortcutsTest, TraversingOemNameWritesNothingOutside) {
    std::ofstream(Path("data/x Remote.desktop")) << "keep";
    const auto before = Files();
    SetDefaultInterface(target, "../x");
    const auto after = Files();
    EXPECT_EQ(after.at("data/x Remote.desktop"), "keep");
    for (const auto& [name, text] : after) {
        if (!before.count(name)) {
            EXPECT_NE(name.find("Ambrelis Remote.desktop"), std::string::npos) << name;
        }
    }
}
