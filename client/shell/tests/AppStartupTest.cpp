#include "client/core/SettingNames.h"
#include "client/core/Settings.h"
#include "client/shell/AmbrelApp.h"
#include "client/shell/AppGlobals.h"
#include "client/shell/MainFrame.h"
#include "client/shell/RecStartDlg.h"
#include "client/shell/SingleInstanceLock.h"
#include "client/shell/SplashWnd.h"
#include "client/shell/StartupPassword.h"
#include "client/shell/tests/ShellTestSupport.h"
#include "platform/file/tests/TestSupport.h"
#include "platform/messages/MessageThread.h"
#include "ui/Dialog.h"
#include "ui/MessageBox.h"
#include "ui/StringTable.h"
#include "ui/tests/QtTestEnvironment.h"

#include <QApplication>
#include <QTimer>

#include <gtest/gtest.h>

namespace ui {
std::string_view KXClientStringsText();
}

namespace {

class RecManagerDouble : public IRecManager {
public:
    bool GetScanProgress(int& out) override {
        ++polls;
        out = percent;
        return over;
    }
    bool WaitForThreadEnd(uint32_t) override {
        ++waits;
        return true;
    }
    bool StartThread() override {
        ++starts;
        return true;
    }
    void RequestQuit() override { ++quits; }
    int starts = 0;
    int quits = 0;
    int percent = 0;
    bool over = false;
    int polls = 0;
    int waits = 0;
};

class AppStartup : public ::testing::Test {
protected:
    void SetUp() override {
        ui::test::App();
        ui::Strings().Clear();
        ui::Strings().Load(ui::KXClientStringsText());
        apptest::ResetSettings();
        g_nMonitoring = 0;
        g_nUniqueID = 0;
        services.recManager = &recManager;
        services.createView = [this](CMainFrame& frame) {
            auto fake = std::make_unique<apptest::FakeMainView>(&frame);
            view = fake.get();
            return fake;
        };
        ui::SetMessageBoxResponder([this](const ui::MessageBoxRequest& request) {
            boxes.push_back(request);
            return ui::IDOK;
        });
    }
    void TearDown() override {
        ui::SetMessageBoxResponder({});
        CSplashWnd::HideSplashScreen();
        apptest::ResetSettings();
        g_nMonitoring = 0;
    }

    // In a folder of the test's own: tests run side by side in separate processes.
    std::string WriteIni(const std::string& text) {
        const std::string path = iniDir / "startup.ini";
        plat::test::WriteText(path, text);
        return path;
    }

    RecManagerDouble recManager;
    AppServices services;
    apptest::FakeMainView* view = nullptr;
    std::vector<ui::MessageBoxRequest> boxes;
    plat::test::ScratchDir iniDir;
};

// Types text into the modal dialog with this template and presses OK, times over.
void AnswerModalDialog(uint32_t templateId, const std::string& text, int times) {
    QTimer::singleShot(0, [=] {
        for (QWidget* widget : QApplication::topLevelWidgets()) {
            auto* dialog = dynamic_cast<ui::Dialog*>(widget);
            if (dialog && dialog->TemplateId() == templateId && dialog->isVisible()) {
                for (int i = 0; i < times && dialog->isVisible(); ++i) {
                    dialog->SetDlgItemText(1067, text);
                    dialog->ClickButton(ui::kIdOk);
                }
                return;
            }
        }
        ADD_FAILURE() << "no dialog " << templateId;
    });
}

} // namespace

// Catches a profile INI whose settings land outside "...\Remote\7\", monitoring
// switched on without being asked, or the product title not completed.
TEST_F(AppStartup, ProfileIniMovesSettingsKey) {
    RegSetString(g_strSettingsKey, kSettingOemName, "Rero Didid III");
    CAmbrelApp app(services);
    ASSERT_TRUE(app.InitInstance({WriteIni("[Setup]\nUniqueID=7\n")}));
    EXPECT_EQ(g_strSettingsKey, "Software\\Halvent\\Remote\\7\\");
    EXPECT_EQ(g_nUniqueID, 7);
    EXPECT_EQ(g_nMonitoring, 0);
    EXPECT_EQ(g_strProductName, "Rero Didid VANTAGE");
    ASSERT_NE(app.MainFrame(), nullptr);
    EXPECT_TRUE(app.MainFrame()->isVisible());
    EXPECT_TRUE(app.MainFrame()->isMaximized());
    EXPECT_EQ(recManager.starts, 1);

    app.MainFrame()->SendMessage(WM_CLOSE);
    EXPECT_NE(RegGetIntEx(plat::HKEY_CURRENT_USER, nullptr, "Software\\Halvent\\Remote\\7\\",
                          kSettingMainFrameX, -99999),
              -99999);
    EXPECT_EQ(RegGetIntEx(plat::HKEY_CURRENT_USER, nullptr, "Software\\Halvent\\Remote\\", kSettingMainFrameX,
                          -99999),
              -99999);
    app.ExitInstance();
    EXPECT_EQ(recManager.quits, 1);
    EXPECT_EQ(recManager.waits, 1);
    EXPECT_TRUE(boxes.empty());
}

// Catches the about command stopping at the view instead of reaching the
// application, and message boxes without a caption of their own not titled
// with the product.
TEST_F(AppStartup, AboutCommandReachesTheApplication) {
    CAmbrelApp app(services);
    ASSERT_TRUE(app.InitInstance({}));
    bool aboutShown = false;
    QTimer::singleShot(0, [&] {
        for (QWidget* widget : QApplication::topLevelWidgets()) {
            auto* dialog = dynamic_cast<ui::Dialog*>(widget);
            if (dialog && dialog->TemplateId() == 100 && dialog->isVisible()) {
                aboutShown = true;
                dialog->ClickButton(ui::kIdOk);
            }
        }
    });
    app.MainFrame()->OnFrameCommand(ID_APP_ABOUT);
    EXPECT_TRUE(aboutShown);
    EXPECT_TRUE(view->commands.empty());

    ui::MessageBox(nullptr, "Disk full");
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].caption, g_strProductName);
    app.ExitInstance();
}

// Catches a second monitoring instance that starts, or a first one that keeps
// the lock after its end.
TEST_F(AppStartup, SecondMonitoringInstanceRefused) {
    const std::string ini = WriteIni("[Setup]\nMonitoring=1\n");
    SingleInstanceLock other;
    ASSERT_TRUE(other.Acquire(CAmbrelApp::kMonitoringLockName));
    {
        CAmbrelApp app(services);
        EXPECT_FALSE(app.InitInstance({ini}));
        app.ExitInstance();
    }
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, "Only one instance of application is allowed");
    EXPECT_EQ(boxes[0].caption, "Error");
    EXPECT_EQ(boxes[0].type, ui::MB_OK | ui::MB_ICONSTOP);
    other.Release();

    apptest::ResetSettings();
    CAmbrelApp app(services);
    ASSERT_TRUE(app.InitInstance({ini}));
    EXPECT_FALSE(SingleInstanceLock().Acquire(CAmbrelApp::kMonitoringLockName));
    app.ExitInstance();
    EXPECT_TRUE(SingleInstanceLock().Acquire(CAmbrelApp::kMonitoringLockName));
}

// Catches start-up that goes on after three wrong passwords, or shows the
// password dialog although "Remember" is on or absent.
TEST_F(AppStartup, PasswordDialogWhenNotRemembered) {
    {
        CAmbrelApp app(services);
        ASSERT_TRUE(app.InitInstance({}));
        app.ExitInstance();
    }
    RegSetBool(g_strSettingsKey, kSettingRemember, false);
    RegSetString(g_strSettingsKey, kSettingPassword, MakePasswordRecord("letmein"));
    {
        CAmbrelApp app(services);
        AnswerModalDialog(138, "wrong", 3);
        EXPECT_FALSE(app.InitInstance({}));
        EXPECT_EQ(app.MainFrame(), nullptr);
        app.ExitInstance();
    }
    EXPECT_EQ(boxes.size(), 3u);
    CAmbrelApp app(services);
    AnswerModalDialog(138, "letmein", 1);
    EXPECT_TRUE(app.InitInstance({}));
    app.ExitInstance();
}

// Catches a named start-up file that is missing yet start-up goes on.
TEST_F(AppStartup, MissingCommandLineFileEndsStartup) {
    CAmbrelApp app(services);
    EXPECT_FALSE(app.InitInstance({"/nonexistent/kx-startup.ini"}));
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_NE(boxes[0].text.find("/nonexistent/kx-startup.ini"), std::string::npos);
    EXPECT_EQ(g_strSettingsKey, "Software\\Halvent\\Remote\\");
    app.ExitInstance();
}

// Catches the recording manager's thread messages not reaching the progress
// dialog and the view, a scan that is over not ending the dialog at the first
// tick, and a stop notice passed on while the view is closing.
TEST_F(AppStartup, RecordingManagerThreadMessages) {
    CAmbrelApp app(services);
    ASSERT_TRUE(app.InitInstance({}));
    const plat::ThreadId uiThread = plat::MessageLoop::Current()->GetThreadId();
    recManager.percent = 100;
    recManager.over = true;
    std::string shownTitle;
    QTimer probe;
    QObject::connect(&probe, &QTimer::timeout, [&] {
        if (app.m_pRecStartDlg) {
            shownTitle = app.m_pRecStartDlg->windowTitle().toStdString();
        }
    });
    probe.start(5);
    plat::PostThreadMessage(uiThread, WTM_RECSCANNING, 2);
    plat::PostThreadMessage(uiThread, WTM_RECSTARTED, 1, 42);
    plat::PostThreadMessage(uiThread, WTM_RECSTOPPED, 0, 0);
    ASSERT_TRUE(ui::test::ProcessUntil([&] { return view->recordingStopped == 1; }));
    EXPECT_EQ(recManager.polls, 1);
    EXPECT_EQ(shownTitle, "Loading recordings.");
    EXPECT_EQ(app.m_pRecStartDlg, nullptr);
    EXPECT_EQ(view->recordingStarted, std::vector<bool>{true});

    view->closing = true;
    plat::PostThreadMessage(uiThread, WTM_RECSTOPPED, 0, 0);
    ui::test::ProcessUntil([] { return false; }, 30);
    EXPECT_EQ(view->recordingStopped, 1);
    app.ExitInstance();
}
