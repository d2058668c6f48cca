#pragma once

#include "platform/registry/tests/RegistryFixture.h"
#include "ui/MessageBox.h"
#include "ui/StringTable.h"
#include "ui/tests/QtTestEnvironment.h"

#include <QCoreApplication>
#include <QDir>
#include <QWidget>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace ui {
std::string_view KXClientStringsText();
}

// Grabs a window to settings-gallery/<name>.png beside the test program
// (build/<preset>/tests/), so that a person can look at them in one place.
inline void GrabToGallery(QWidget& window, const std::string& name) {
    const QString folder = QCoreApplication::applicationDirPath() + QStringLiteral("/settings-gallery");
    QDir().mkpath(folder);
    QCoreApplication::processEvents();
    EXPECT_TRUE(window.grab().save(folder + "/" + QString::fromStdString(name) + ".png")) << name;
}

// The settings windows over a registry of the test's own, with the program's
// strings and message boxes answered (and recorded) by the test.
class SettingsGuiTest : public plat::test::RegistryTest {
protected:
    void SetUp() override {
        ui::test::App();
        ui::Strings().Load(ui::KXClientStringsText());
        ui::SetMessageBoxResponder([this](const ui::MessageBoxRequest& request) {
            messages.push_back(request.text);
            return answer;
        });
    }
    void TearDown() override { ui::SetMessageBoxResponder({}); }

    static void Grab(QWidget& window, const std::string& name) { GrabToGallery(window, name); }

    const std::string key = "Software\\KxSettingsGuiTest\\";
    std::vector<std::string> messages;
    int answer = ui::IDYES;
};
