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

    // Grabs a window to build/<preset>/tests/settings-gallery/<name>.png.
    static void Grab(QWidget& window, const std::string& name) {
        QDir().mkpath(QStringLiteral("settings-gallery"));
        QCoreApplication::processEvents();
        EXPECT_TRUE(window.grab().save(QString::fromStdString("settings-gallery/" + name + ".png"))) << name;
    }

    const std::string key = "Software\\KxSettingsGuiTest\\";
    std::vector<std::string> messages;
    int answer = ui::IDYES;
};
