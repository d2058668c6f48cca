/*
 * Builds the about box: the product name, followed by major, minor and build number when the
 * program's version can be read, above a single OK button.
 */
#include "client/shell/AboutDlg.h"

#include "client/core/FileVersion.h"
#include "client/core/ProgramGlobals.h"
#include "ui/Layout.h"
#include "ui/StringTable.h"

#include <cstdio>

CAboutDlg::CAboutDlg(QWidget* parent) : ui::Dialog(100, parent) {
    std::string title = g_strProductName;
    uint16_t major = 0;
    uint16_t minor = 0;
    uint16_t build = 0;
    uint16_t revision = 0;
    // Without a version the title is the product name alone. The revision is fetched but not
    // shown.
    if (GetFileVersion(major, minor, build, revision)) {
        char version[64];
        std::snprintf(version, sizeof version, ui::LoadString(396).c_str(), major, minor, build);
        title += version;
    }
    SetWindowText("About");
    auto* layout = new ui::BoxLayout(ui::BoxLayout::Direction::Column, this);
    layout->Add(AddStatic(kStaticTitle, title));
    layout->AddLayout(ui::ButtonRow({AddButton(ui::kIdOk, "OK")}));
    ui::FixSizeToLayout(this);
}
