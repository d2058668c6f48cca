#pragma once

// Shared set-up of the player's window tests: the test program's application,
// the player's string table and a clean settings tree.
#include "client/core/ProgramGlobals.h"
#include "player/ViewerRules.h"
#include "platform/registry/Registry.h"
#include "ui/FileDialog.h"
#include "ui/StringTable.h"
#include "ui/tests/QtTestEnvironment.h"

namespace ui {
std::string_view KXViewerStringsText();
}

namespace viewertest {

inline void ResetPlayerSettings() {
    for (const plat::RegRoot root : {plat::HKEY_CURRENT_USER, plat::HKEY_LOCAL_MACHINE}) {
        plat::RegDeleteTree(root, kxviewer::kSettingsKey);
        plat::RegDeleteTree(root, kxviewer::kOldSettingsKey);
    }
}

inline void StartPlayerTest() {
    ui::test::App();
    ui::Strings().Clear();
    ui::Strings().Load(ui::KXViewerStringsText());
    g_strSettingsKey = kxviewer::kSettingsKey;
    ResetPlayerSettings();
    // The view's start-up asks for a file when none was named: cancelled.
    ui::SetFileDialogResponder([](const ui::FileDialogRequest&) { return std::optional<std::string>(); });
}

} // namespace viewertest
