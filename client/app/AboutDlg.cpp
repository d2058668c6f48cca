/*
 * Builds the About box in its constructor: the product name, the file version when it can be read,
 * and an OK button.
 */
#include "client/app/AboutDlg.h"

#include "client/core/FileVersion.h"
#include "client/core/ProgramGlobals.h"
#include "ui/StringTable.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>

#include <cstdio>

CAboutDlg::CAboutDlg(QWidget* parent) : ui::Dialog(100, parent) {
    std::string title = g_strProductName;
    uint16_t major = 0;
    uint16_t minor = 0;
    uint16_t build = 0;
    uint16_t revision = 0;
    if (GetFileVersion(major, minor, build, revision)) {
        char version[64];
        // The format from the string table may take at most three integers; revision is read but
        // not passed. If the version cannot be read, the title stays the bare product name.
        std::snprintf(version, sizeof version, ui::LoadString(396).c_str(), major, minor, build);
        title += version;
    }
    setWindowTitle(QStringLiteral("About"));
    auto* layout = new QGridLayout(this);
    layout->addWidget(AddStatic(kStaticTitle, title), 0, 0);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(AddButton(ui::kIdOk, "OK"));
    layout->addLayout(buttons, 1, 0);
}
