/*
 * Gives directory window tests a fixture that drives dialogs with simulated typing and clicks, and
 * a host check that records calls instead of opening sessions. SetUp runs the base first, so
 * registry and folders exist before strings load and windows open. Tests build entries with Host,
 * act through Type and Click, then read messages or the started and ended lists.
 */
#pragma once

#include <QTest>

#include <string>
#include <vector>

#include "client/directory/gui/ConnectionWizard.h"
#include "client/directory/tests/DirectoryTestSupport.h"
#include "ui/MessageBox.h"
#include "ui/PropertySheet.h"
#include "ui/StringTable.h"
#include "ui/tests/QtTestEnvironment.h"

namespace ui {
std::string_view KXClientStringsText();
}

// The windows of the directory over a directory of the test's own, with
// message boxes answered and recorded.
class DirectoryGuiTest : public DirectoryTestBase {
protected:
    void SetUp() override {
        DirectoryTestBase::SetUp();
        ui::test::App();
        ui::Strings().Load(ui::KXClientStringsText());
        // The responder captures this fixture, so TearDown has to clear it before the object is
        // destroyed. Answering IDOK at once keeps a modal box from blocking the test.
        ui::SetMessageBoxResponder([this](const ui::MessageBoxRequest& request) {
            messages.push_back(request.text);
            return ui::IDOK;
        });
    }
    void TearDown() override {
        ui::SetMessageBoxResponder({});
        DirectoryTestBase::TearDown();
    }
    static std::unique_ptr<tagHOSTENTRY> Host(const std::string& name, int connection, uint16_t port = 6107,
                                              int cameras = 0) {
        auto host = std::make_unique<tagHOSTENTRY>();
        host->Name = name;
        host->Phone = "127.0.0.1";
        host->Login = "operator";
        host->Password = "secret";
        host->Connection = connection;
        host->IsUserDefinedPort = 1;
        host->IPProtocolPort = port;
        host->VCompressorID = kFourCCMjpg;
        // Camera names count from 1 while slots count from 0: Host("A", 1, 6107, 2) puts "A 1" in
        // slot 0 and "A 2" in slot 1. The count must not exceed the size of Cameras.
        for (int c = 0; c < cameras; ++c) {
            std::snprintf(host->Cameras[c].szCameraName, sizeof host->Cameras[c].szCameraName, "%s %d",
                          name.c_str(), c + 1);
        }
        return host;
    }
    static void Type(ui::ControlMap& page, int id, const std::string& text) {
        auto* edit = page.GetDlgItem(id);
        ASSERT_NE(edit, nullptr) << id;
        // Clears first, because key clicks insert into the text already there.
        page.SetDlgItemText(id, "");
        QTest::keyClicks(edit, QString::fromStdString(text));
    }
    static void Click(ui::ControlMap& page, int id) {
        QWidget* control = page.GetDlgItem(id);
        ASSERT_NE(control, nullptr) << id;
        // Qt drops mouse input to a disabled widget, so without this check the click would
        // silently do nothing.
        ASSERT_TRUE(control->isEnabled()) << id;
        // Aims near the left edge, where a check box or radio button has its indicator; the middle
        // of a wide one can miss the clickable part.
        QTest::mouseClick(control, Qt::LeftButton, {}, QPoint(5, control->height() / 2));
    }
    std::vector<std::string> messages;
};

// The host check of a wizard without sessions: the test answers for the hosts.
class ScriptedHostCheck : public IWizardHostCheck {
public:
    void StartHostCheck(const std::vector<std::string>& hostNames) override {
        started.push_back(hostNames);
        active = true;
    }
    void EndHostCheck(const std::vector<std::string>& silentHosts) override {
        ended.push_back(silentHosts);
        active = false;
    }
    std::vector<std::vector<std::string>> started;
    std::vector<std::vector<std::string>> ended;
    bool active = false;
};
