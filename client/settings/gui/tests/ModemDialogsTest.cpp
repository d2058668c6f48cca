#include "client/audio/SoundDeviceTable.h"
#include "client/core/Settings.h"
#include "client/hostcomm/SerialLine.h"
#include "client/hostcomm/tests/FakeSerialLine.h"
#include "client/settings/gui/ModemDialogs.h"
#include "client/settings/gui/tests/SettingsGuiTestSupport.h"
#include "client/shell/AppGlobals.h"
#include "client/view/ViewGlobals.h"
#include "client/view/ViewSettings.h"
#include "ui/ComboBox.h"
#include "ui/ControlNotify.h"
#include "ui/SpinCtrl.h"

#include <QApplication>
#include <QTimer>

namespace {

using hostcomm_test::FakeModem;
using hostcomm_test::FakeSerialBackend;

ModemTimings Quick() {
    ModemTimings t;
    t.testWriteMs = 100;
    t.testPollMs = 1;
    t.testReadMs = 100;
    t.closeSettleMs = 0;
    return t;
}

// Presses OK on every modem test dialog once its test has ended, as an
// operator would; counts the dialogs that opened.
class TestDialogAnswerer {
public:
    TestDialogAnswerer() {
        QObject::connect(&m_timer, &QTimer::timeout, [this] {
            auto* dialog = dynamic_cast<CTestPortDlg*>(QApplication::activeModalWidget());
            if (dialog == nullptr || dialog == m_last) {
                if (dialog == nullptr) {
                    m_last = nullptr;
                }
                return;
            }
            if (dialog->IsDlgItemEnabled(ui::kIdOk)) {
                results.push_back(dialog->GetDlgItemText(CTestPortDlg::kResult));
                m_last = dialog;
                dialog->ClickButton(ui::kIdOk);
            }
        });
        m_timer.start(2);
    }
    std::vector<std::string> results;

private:
    QTimer m_timer;
    CTestPortDlg* m_last = nullptr;
};

class ModemDialogsTest : public SettingsGuiTest {
protected:
    void SetUp() override {
        SettingsGuiTest::SetUp();
        settings.Load(key, CSoundDeviceTable(), CSoundDeviceTable());
    }
    SerialLineFactory Lines() {
        return [backend = backend] { return std::make_unique<CSerialLine>(backend, Quick()); };
    }
    CRModemDlg::Services Services() {
        SerialLineFactory lines = Lines();
        return {settings, key, lines, [lines, this](QWidget* parent, const std::string& port, bool autoDetect) {
                    tried.push_back(port);
                    CTestPortDlg dialog(port, autoDetect, lines, parent, 1);
                    dialog.DoModal();
                    return dialog.ModemFound();
                }};
    }
    std::shared_ptr<FakeModem> Modem(int port, bool present) {
        auto modem = std::make_shared<FakeModem>();
        modem->SetPresent(present);
        backend->AddModem(port, modem);
        return modem;
    }
    static std::string Selected(CRModemDlg& dialog) {
        return dialog.GetDlgItemText(CRModemDlg::kPort);
    }

    std::shared_ptr<FakeSerialBackend> backend = std::make_shared<FakeSerialBackend>();
    CViewSettings settings;
    std::vector<std::string> tried;
};

} // namespace

// Catches the first port taken when none was chosen (the last is), a stored
// port not selected, and a held port left out of the list.
TEST_F(ModemDialogsTest, PortListSelection) {
    Modem(1, true);
    Modem(3, false);
    backend->AddHeld(4);
    {
        CRModemDlg dialog(Services());
        dialog.Create();
        EXPECT_EQ(dialog.Control<ui::ComboBox>(CRModemDlg::kPort)->GetCount(), 3);
        EXPECT_EQ(Selected(dialog), "COM4");
    }
    settings.Modify([](ViewSettingsValues& v) { v.ModemPort = "COM3"; });
    CRModemDlg dialog(Services());
    dialog.Create();
    EXPECT_EQ(Selected(dialog), "COM3");
    Grab(dialog, "communication-settings");
}

// Catches a search that goes on past the first modem or does not select it,
// and a failed search that says so more than once (or not at all).
TEST_F(ModemDialogsTest, FindStopsAtTheFirstModem) {
    Modem(1, false);
    Modem(2, true);
    Modem(3, true);
    TestDialogAnswerer answerer;
    CRModemDlg dialog(Services());
    dialog.Create();
    dialog.Control<ui::ComboBox>(CRModemDlg::kPort)->SetCurSel(0);
    const int thirdOpens = backend->opened[3];
    dialog.ClickButton(CRModemDlg::kFind);
    EXPECT_EQ(tried, (std::vector<std::string>{"COM1", "COM2"}));
    EXPECT_EQ(Selected(dialog), "COM2");
    EXPECT_EQ(backend->opened[3], thirdOpens);
    EXPECT_EQ(answerer.results, std::vector<std::string>{"Modem responded OK on COM2."});
    EXPECT_TRUE(messages.empty());

    backend = std::make_shared<FakeSerialBackend>();
    Modem(1, false);
    Modem(2, false);
    tried.clear();
    CRModemDlg none(Services());
    none.Create();
    none.ClickButton(CRModemDlg::kFind);
    EXPECT_EQ(tried.size(), 2u);
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0], ui::LoadString(332));
}

// Catches values kept only in the dialog (or reverted by the view's next
// save), globals not following, and the audio flag never written.
TEST_F(ModemDialogsTest, OkStoresTheValuesForTheNextStart) {
    Modem(1, true);
    Modem(2, true);
    CRModemDlg dialog(Services());
    dialog.Create();
    dialog.SetDlgItemText(CRModemDlg::kRemoteName, "Gate House");
    dialog.Control<ui::ComboBox>(CRModemDlg::kPort)->SetCurSel(0);
    dialog.Control<ui::SpinCtrl>(CRModemDlg::kRetry)->SetPos(7);
    dialog.Control<ui::SpinCtrl>(CRModemDlg::kReconnect)->SetPos(120);
    dialog.CheckDlgButton(CRModemDlg::kHighAudio, ui::BST_CHECKED);
    dialog.ClickButton(ui::kIdOk);
    EXPECT_EQ(g_strRemoteName, "Gate House");
    EXPECT_EQ(g_nRetry.load(), 7u);

    settings.Save(key); // the view's own save at exit keeps them
    CViewSettings restarted;
    restarted.Load(key, CSoundDeviceTable(), CSoundDeviceTable());
    const ViewSettingsValues v = restarted.Get();
    EXPECT_EQ(v.RemoteName, "Gate House");
    EXPECT_EQ(v.ModemPort, "COM1");
    EXPECT_EQ(v.Retry, 7u);
    EXPECT_EQ(v.ReconnectTime, 120u);
    EXPECT_TRUE(v.HighQualityAudioForHost);
    EXPECT_TRUE(RegGetBool(key, "HighQualityAudioForHost", false));
}

// Catches results shown with the wrong text, a detection run that waits for
// OK on a port without a modem, and a test dialog that closes while testing.
TEST_F(ModemDialogsTest, TestDialogShowsEachResult) {
    Modem(1, true);
    Modem(2, false);
    backend->AddHeld(7);
    struct Case {
        const char* port;
        bool autoDetect;
        std::string text;
        bool found;
    } cases[] = {
        {"COM1", false, "Modem responded OK on COM1.", true},
        {"COM2", false, "Error communicating with COM2", false},
        {"COM7", false, "Access to COM7 is denied.", false},
        {"COM9", false, "COM9 not found.", false},
        {"COM2", true, "Error communicating with COM2", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.port);
        CTestPortDlg dialog(c.port, c.autoDetect, Lines(), nullptr, 1);
        dialog.Create();
        EXPECT_EQ(dialog.GetDlgItemText(CTestPortDlg::kPort), std::string("Test Modem on ") + c.port);
        EXPECT_FALSE(dialog.IsDlgItemEnabled(ui::kIdOk));
        dialog.reject(); // refused while the test runs
        EXPECT_TRUE(dialog.isVisible());
        ASSERT_TRUE(ui::test::ProcessUntil([&] { return dialog.IsDlgItemEnabled(ui::kIdOk); }));
        EXPECT_EQ(dialog.GetDlgItemText(CTestPortDlg::kResult), c.text);
        EXPECT_EQ(dialog.ModemFound(), c.found);
        EXPECT_EQ(dialog.isVisible(), !c.autoDetect);
        if (c.found) {
            Grab(dialog, "test-modem-port");
        }
    }
    EXPECT_EQ(CTestPortDlg::ResultText(CSerialLine::kAnswerWithoutOk, "COM3"), "No modem connected to COM3.");
}
