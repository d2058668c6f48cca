/*
 * Checks the sound settings rules on plain values, without showing a dialog. Each test fills
 * device tables from in-memory devices, builds a SoundDialog from settings values, and then reads
 * back the choice that OK would make or walks the dialog through the phases of a sound test. The
 * first test also loads the settings from a registry key and writes the choice back, so it runs on
 * the registry fixture; the other two start from DefaultViewSettings.
 */
#include "client/settings/SoundSettingsRules.h"

#include "client/audio/SoundDeviceTable.h"
#include "client/audio/SoundFormats.h"
#include "client/core/Settings.h"
#include "platform/registry/tests/RegistryFixture.h"
#include "platform/sound/MemorySoundBackend.h"

#include <gtest/gtest.h>

namespace {

using namespace sound_settings;

// Device tables as the sound manager fills them, from in-memory devices.
struct Tables {
    // The backend scope ends with this constructor, so both tables must be filled inside it;
    // afterwards the tests work from the tables. Either list may be empty, for a machine without
    // such devices.
    Tables(std::vector<std::string> in, std::vector<std::string> out) {
        plat::MemorySoundBackend::Options options;
        options.waveInDevices = std::move(in);
        options.waveOutDevices = std::move(out);
        plat::ScopedSoundBackend scope(std::make_shared<plat::MemorySoundBackend>(std::move(options)));
        CSoundFormats formats;
        inputs.FillInputs(formats.Pcm16());
        outputs.FillOutputs(formats.Pcm8());
    }
    CSoundDeviceTable inputs;
    CSoundDeviceTable outputs;
};

class SoundRulesTest : public plat::test::RegistryTest {
protected:
    const std::string key = "Software\\KxSoundTest\\";
};

} // namespace

// Catches OK without changes writing other names, ids or values than were loaded.
TEST_F(SoundRulesTest, OkWithoutChangesWritesWhatWasLoaded) {
    Tables t({"Mic A", "Line In"}, {"Speakers", "Headset"});
    CViewSettings settings;
    RegSetString(key, "Sound Device In", "Line In");
    RegSetString(key, "Sound Device Out", "Headset");
    RegSetInt(key, "LiveAudio", 1);
    RegSetInt(key, "LiveAudioVolume", 42);
    settings.Load(key, t.inputs, t.outputs);
    // A copy of the values, so the comparison after WriteChoice is against the state before it.
    const ViewSettingsValues loaded = settings.Get();

    const SoundDialog dialog = InitSoundDialog(loaded, t.inputs, t.outputs, 0, false);
    EXPECT_EQ(dialog.inputs, (std::vector<std::string>{"Mic A", "Line In"}));
    // Both stored names stand second in their lists, so a selection that merely falls back to the
    // first entry, 0, would fail here.
    EXPECT_EQ(dialog.inputSelected, 1);
    EXPECT_EQ(dialog.outputSelected, 1);
    EXPECT_TRUE(dialog.TestEnabled());
    const SoundChoice choice = ChoiceOnOk(dialog, t.inputs, t.outputs);
    ASSERT_TRUE(WriteChoice(choice, settings, key));

    const ViewSettingsValues after = settings.Get();
    EXPECT_EQ(after.SoundDeviceIn, "Line In");
    EXPECT_EQ(after.SoundDeviceOut, "Headset");
    EXPECT_EQ(after.InputDeviceId, loaded.InputDeviceId);
    EXPECT_EQ(after.OutputDeviceId, loaded.OutputDeviceId);
    EXPECT_EQ(after.LiveAudio, 1);
    EXPECT_EQ(after.LiveAudioVolume, 42);
    EXPECT_EQ(RegGetString(key, "Sound Device Out", ""), "Headset");
    EXPECT_EQ(RegGetInt(key, "LiveAudioVolume", 0), 42);
    // The key held no compression value before OK. The default of -5 tells a written 0 from a
    // value that was not written.
    EXPECT_EQ(RegGetInt(key, "Audio Compression", -5), 0);
}

// Catches a stored format with no list entry being overwritten (with -1) on
// OK, and an empty device selection mapping to a real device.
TEST(SoundDialogTest, UnknownFormatIsKeptAndNoSelectionIsTheDefaultDevice) {
    Tables t({"Mic"}, {"Speakers"});
    ViewSettingsValues values = DefaultViewSettings();
    values.AudioCompression = 4;
    // With one device in each table no entry has id 99, so neither list gets a selection.
    values.InputDeviceId = 99;
    values.OutputDeviceId = 99;
    const SoundDialog dialog = InitSoundDialog(values, t.inputs, t.outputs, 0, false);
    EXPECT_EQ(dialog.compressionSelected, -1);
    EXPECT_EQ(dialog.inputSelected, -1);
    const SoundChoice choice = ChoiceOnOk(dialog, t.inputs, t.outputs);
    EXPECT_EQ(choice.audioCompression, 4);
    EXPECT_EQ(choice.deviceIn, "");
    EXPECT_EQ(choice.inputId, -1);
    EXPECT_EQ(choice.outputId, -1);
}

// Catches a test that can start without devices, or a dialog that can be
// closed while a test records or plays.
TEST(SoundDialogTest, TestPhasesGateTheButtons) {
    // One missing side is enough: an output without an input still leaves the test disabled.
    Tables none({}, {"Speakers"});
    EXPECT_FALSE(InitSoundDialog(DefaultViewSettings(), none.inputs, none.outputs, 0, false).TestEnabled());

    Tables t({"Mic"}, {"Speakers"});
    SoundDialog dialog = InitSoundDialog(DefaultViewSettings(), t.inputs, t.outputs, 0, false);
    dialog.channelPosition = 3;
    // Position 3 has to come out as channel 2, one less.
    EXPECT_EQ(DevicesForTest(dialog, t.inputs, t.outputs).channel, 2);
    TestStarted(dialog, 0);
    EXPECT_EQ(dialog.statusId, IDS_SOUNDTEST_RECORDING);
    EXPECT_FALSE(dialog.CanClose());
    EXPECT_FALSE(dialog.TestEnabled());
    TestPlaying(dialog);
    EXPECT_EQ(dialog.statusId, IDS_SOUNDTEST_PLAYBACK);
    EXPECT_FALSE(dialog.CanClose());
    TestDone(dialog);
    EXPECT_TRUE(dialog.CanClose());
    EXPECT_TRUE(dialog.TestEnabled());
    EXPECT_EQ(dialog.statusId, 0);

    SoundDialog viewer = InitSoundDialog(DefaultViewSettings(), t.inputs, t.outputs, 0, true);
    // The result 3 reports a failed start: its message is shown and the dialog stays free to
    // close. The same dialog can then start again with 0.
    TestStarted(viewer, 3);
    EXPECT_EQ(viewer.statusId, IDS_VIEWERTEST_NOFILE);
    EXPECT_TRUE(viewer.CanClose());
    TestStarted(viewer, 0);
    EXPECT_EQ(viewer.statusId, IDS_VIEWERTEST_PLAYBACK);
    EXPECT_FALSE(viewer.CanClose());
}
