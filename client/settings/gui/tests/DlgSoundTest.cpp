#include "client/settings/gui/DlgSound.h"
#include "client/audio/tests/SoundMgrTestSupport.h"
#include "client/core/Settings.h"
#include "client/settings/gui/tests/SettingsGuiTestSupport.h"
#include "platform/file/tests/TestSupport.h"
#include "platform/registry/Registry.h"
#include "ui/ControlNotify.h"
#include "ui/MessageBox.h"
#include "ui/StringTable.h"
#include "ui/tests/QtTestEnvironment.h"

#include <QDir>
#include <QTest>

#include <cstdlib>
#include <filesystem>

namespace {

plat::MemorySoundBackend::Options TwoAndTwo() {
    plat::MemorySoundBackend::Options options;
    options.waveInDevices = {"Desk Microphone", "Line In"};
    options.waveOutDevices = {"Speakers", "Headset"};
    return options;
}

// The sound dialog over a sound manager on two in-memory inputs and two
// outputs, with a registry and program folder of the test's own.
class DlgSoundTest : public SoundMgrFixture {
protected:
    DlgSoundTest()
        : SoundMgrFixture(TwoAndTwo()), m_registry("KX_REGISTRY_DIR", m_dir / "registry"),
          m_program("KX_PROGRAM_DIR", m_dir / "program") {
        std::filesystem::create_directories(m_dir / "program");
        plat::RegistryResetForTests();
        ui::test::App();
        ui::Strings().Load(ui::KXClientStringsText());
        RegSetString(key, "Sound Device In", "Line In");
        RegSetString(key, "Sound Device Out", "Speakers");
        RegSetInt(key, "LiveAudioVolume", 35);
        settings.Load(key, mgr->GetInputDevices(), mgr->GetOutputDevices());
    }
    ~DlgSoundTest() override { plat::RegistryResetForTests(); }

    CDlgSound::Services Services(bool viewer = false) { return {*mgr, settings, key, viewer, {}}; }
    static std::string Status(const CDlgSound& dialog) { return dialog.GetDlgItemText(CDlgSound::kStatus); }
    static bool Closable(const CDlgSound& dialog) {
        return dialog.IsDlgItemEnabled(ui::kIdOk) && dialog.IsDlgItemEnabled(ui::kIdCancel);
    }
    // Every way of closing a dialog; true when it is still open afterwards.
    static bool RefusesToClose(CDlgSound& dialog) {
        dialog.accept();
        dialog.reject();
        QTest::keyClick(&dialog, Qt::Key_Escape);
        dialog.close();
        QCoreApplication::processEvents();
        return dialog.isVisible();
    }

    plat::test::ScratchDir m_dir;
    plat::test::ScopedEnv m_registry;
    plat::test::ScopedEnv m_program;
    const std::string key = "Software\\KxSoundDlgTest\\";
    CViewSettings settings;
};

} // namespace

// Catches a test that does not go through the sound manager's devices, a
// dialog that can be closed while the test records or plays, or one that
// stays locked after the test's end.
TEST_F(DlgSoundTest, TestRunsThroughTheSoundManagerAndLocksTheDialog) {
    CDlgSound dialog(Services());
    dialog.Create();
    EXPECT_EQ(dialog.GetDlgItemText(CDlgSound::kRecording), "Line In");
    EXPECT_EQ(dialog.GetDlgItemText(CDlgSound::kPlayback), "Speakers");
    EXPECT_EQ(dialog.GetDlgItemText(CDlgSound::kCompression), "PCM 8 KHz Mono");
    EXPECT_FALSE(dialog.IsDlgItemEnabled(CDlgSound::kProperties)); // no mixer program given
    ASSERT_TRUE(dialog.IsDlgItemEnabled(CDlgSound::kTest));

    dialog.ClickButton(CDlgSound::kTest);
    EXPECT_TRUE(mgr->IsTestMode());
    EXPECT_EQ(Status(dialog), "Recording ...");
    GrabToGallery(dialog, "sound-testing");
    EXPECT_FALSE(Closable(dialog));
    EXPECT_FALSE(dialog.IsDlgItemEnabled(CDlgSound::kTest));
    EXPECT_TRUE(RefusesToClose(dialog));

    for (int16_t i = 1; i <= 5; ++i) {
        Capture(SOUND_FORMAT_PCM16, Pcm16Block(8000, static_cast<int16_t>(i * 100)));
    }
    ASSERT_TRUE(
        ui::test::ProcessUntil([&] { return Status(dialog) == "Finish Record. Playback ..."; }, 5000));
    EXPECT_TRUE(RefusesToClose(dialog));

    backend->AdvanceMs(5000);
    ASSERT_TRUE(ui::test::ProcessUntil([&] { return Closable(dialog); }, 5000));
    EXPECT_EQ(Status(dialog), "");
    EXPECT_TRUE(dialog.IsDlgItemEnabled(CDlgSound::kTest));
    EXPECT_FALSE(mgr->IsTestMode());
    // Played on the chosen output (table entry 0, "Speakers").
    EXPECT_FALSE(backend->Played(0).empty());
    EXPECT_TRUE(backend->Played(1).empty());
    dialog.reject();
    EXPECT_FALSE(dialog.isVisible());
}

// Catches OK writing names without their ids (or ids of another table), or
// not writing them to the store.
TEST_F(DlgSoundTest, OkWritesNamesAndIds) {
    CDlgSound dialog(Services());
    dialog.Create();
    dialog.Control<ui::ComboBox>(CDlgSound::kPlayback)->SetCurSel(1);
    dialog.Control<ui::ComboBox>(CDlgSound::kRecording)->SetCurSel(0);
    dialog.ClickButton(ui::kIdOk);
    EXPECT_EQ(dialog.result(), ui::IDOK);
    const ViewSettingsValues values = settings.Get();
    EXPECT_EQ(values.SoundDeviceOut, "Headset");
    EXPECT_EQ(values.OutputDeviceId, mgr->GetOutputDeviceId("Headset"));
    EXPECT_EQ(values.SoundDeviceIn, "Desk Microphone");
    EXPECT_EQ(values.InputDeviceId, mgr->GetInputDeviceId("Desk Microphone"));
    EXPECT_NE(values.InputDeviceId, -1);
    EXPECT_EQ(RegGetString(key, "Sound Device Out", ""), "Headset");
    EXPECT_EQ(RegGetString(key, "Sound Device In", ""), "Desk Microphone");
    EXPECT_EQ(RegGetInt(key, "LiveAudioVolume", -1), 35);
    EXPECT_EQ(RegGetInt(key, "Audio Compression", -1), 0);
}

// Catches the viewer's test not playing the stored sound, or a missing
// sound file leaving the dialog locked or silent about it.
TEST_F(DlgSoundTest, ViewerPlaysTheStoredSound) {
    {
        CDlgSound dialog(Services(true));
        dialog.Create();
        dialog.ClickButton(CDlgSound::kTest);
        EXPECT_EQ(Status(dialog), "Error to open test audio file ...");
        EXPECT_TRUE(Closable(dialog));
        EXPECT_TRUE(dialog.IsDlgItemEnabled(CDlgSound::kTest));
        dialog.reject();
    }
    const std::string sounds = m_dir / "program/Sounds";
    std::filesystem::create_directories(sounds);
    const std::string command = "sox -n -r 8000 -b 8 -c 1 -e unsigned-integer '" + sounds +
                                "/test.wav' synth 0.5 sine 440 >/dev/null 2>&1";
    ASSERT_EQ(std::system(command.c_str()), 0) << "sox is needed (scripts/install-deps installs it)";
    std::filesystem::rename(sounds + "/test.wav", sounds + "/test.kxs");

    CDlgSound dialog(Services(true));
    dialog.Create();
    dialog.ClickButton(CDlgSound::kTest);
    EXPECT_EQ(Status(dialog), "Playback ...");
    EXPECT_TRUE(RefusesToClose(dialog));
    ASSERT_TRUE(ui::test::ProcessUntil(
        [&] {
            backend->AdvanceMs(1000);
            return Closable(dialog);
        },
        5000));
    EXPECT_EQ(Status(dialog), "");
    EXPECT_EQ(backend->Played(0).size(), 4000u);
    dialog.reject();
}
