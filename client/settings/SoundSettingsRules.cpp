/*
 * Carries sound settings from the store through a dialog state and back. InitSoundDialog turns
 * device ids into list indexes, DevicesForTest turns the indexes into ids for a sound test, and
 * ChoiceOnOk gathers the final values that WriteChoice puts into the view and the registry.
 * TestStarted, TestPlaying and TestDone move the test phase and its status text. Indexes are
 * positions in the device tables, with -1 for no device.
 */
#include "client/settings/SoundSettingsRules.h"

#include "client/audio/SoundDeviceTable.h"
#include "platform/registry/RegBatch.h"
#include "platform/registry/RegistryTypes.h"

#include <algorithm>

namespace sound_settings {

namespace {

// Keeps the table's order, so an index in the list is also an index in the table, which IndexOfId
// and IdAt rely on.
std::vector<std::string> Names(const CSoundDeviceTable& table) {
    std::vector<std::string> names;
    for (int i = 0; i < table.Count(); ++i) {
        names.push_back(table.Entry(i).strName);
    }
    return names;
}

int IndexOfId(const CSoundDeviceTable& table, int id) {
    for (int i = 0; i < table.Count(); ++i) {
        if (table.Entry(i).nId == id) {
            return i;
        }
    }
    return -1;
}

int IdAt(const CSoundDeviceTable& table, int index) {
    return index >= 0 && index < table.Count() ? table.Entry(index).nId : -1;
}

// The static empty string gives an index out of range something lasting to refer to. Otherwise the
// reference points into names and lives only as long as that vector's element.
const std::string& NameAt(const std::vector<std::string>& names, int index) {
    static const std::string none;
    return index >= 0 && index < static_cast<int>(names.size()) ? names[static_cast<size_t>(index)] : none;
}

} // namespace

SoundDialog InitSoundDialog(const ViewSettingsValues& values, const CSoundDeviceTable& inputs,
                            const CSoundDeviceTable& outputs, int inputVolume, bool viewer) {
    SoundDialog dialog;
    dialog.viewer = viewer;
    dialog.liveAudio = values.LiveAudio != 0;
    dialog.liveAudioVolume = std::clamp(values.LiveAudioVolume, 0, 100);
    dialog.storedCompression = values.AudioCompression;
    // A stored compression outside the list shows as no selection. The original number stays in
    // storedCompression, and ChoiceOnOk returns it unless a choice was made.
    dialog.compressionSelected = values.AudioCompression >= 0 && values.AudioCompression < kCompressionCount
                                     ? values.AudioCompression
                                     : -1;
    dialog.inputs = Names(inputs);
    dialog.outputs = Names(outputs);
    dialog.inputSelected = IndexOfId(inputs, values.InputDeviceId);
    dialog.outputSelected = IndexOfId(outputs, values.OutputDeviceId);
    dialog.sensitivity = inputVolume;
    return dialog;
}

TestDevices DevicesForTest(const SoundDialog& dialog, const CSoundDeviceTable& inputs,
                           const CSoundDeviceTable& outputs) {
    TestDevices devices;
    devices.input = IdAt(inputs, dialog.inputSelected);
    devices.output = IdAt(outputs, dialog.outputSelected);
    // Position 0 becomes channel -1, and position 1 becomes channel 0.
    devices.channel = dialog.channelPosition - 1;
    return devices;
}

// A viewer's test has no recording step and goes straight to Playing. Result 3 changes only the
// viewer's text; any other failure leaves phase and text as they were.
void TestStarted(SoundDialog& dialog, int result) {
    if (result == 0) {
        dialog.test = TestPhase::Recording;
        dialog.statusId = dialog.viewer ? IDS_VIEWERTEST_PLAYBACK : IDS_SOUNDTEST_RECORDING;
        if (dialog.viewer) {
            dialog.test = TestPhase::Playing;
        }
    } else if (dialog.viewer && result == 3) {
        dialog.statusId = IDS_VIEWERTEST_NOFILE;
    }
}

void TestPlaying(SoundDialog& dialog) {
    // Lets only a running recording move on: a viewer already playing keeps its own text, and a
    // call after TestDone does not restart the phase.
    if (dialog.test == TestPhase::Recording) {
        dialog.test = TestPhase::Playing;
        dialog.statusId = IDS_SOUNDTEST_PLAYBACK;
    }
}

void TestDone(SoundDialog& dialog) {
    dialog.test = TestPhase::Idle;
    dialog.statusId = 0;
}

SoundChoice ChoiceOnOk(const SoundDialog& dialog, const CSoundDeviceTable& inputs,
                       const CSoundDeviceTable& outputs) {
    SoundChoice choice;
    choice.deviceIn = NameAt(dialog.inputs, dialog.inputSelected);
    choice.deviceOut = NameAt(dialog.outputs, dialog.outputSelected);
    // Looks the id up by the chosen name, not by index, so the result follows the name even if the
    // tables passed here are ordered differently from those the dialog was filled from.
    choice.inputId = inputs.FindId(choice.deviceIn);
    choice.outputId = outputs.FindId(choice.deviceOut);
    choice.audioCompression =
        dialog.compressionSelected >= 0 ? dialog.compressionSelected : dialog.storedCompression;
    choice.liveAudio = dialog.liveAudio ? 1 : 0;
    choice.liveAudioVolume = dialog.liveAudioVolume;
    return choice;
}

// Updates the view first, so its values are already changed when a refused commit returns false.
// The device ids go only to the view; the batch stores the device names.
bool WriteChoice(const SoundChoice& choice, CViewSettings& settings, const std::string& keyPath) {
    settings.Modify([&](ViewSettingsValues& values) {
        values.SoundDeviceIn = choice.deviceIn;
        values.SoundDeviceOut = choice.deviceOut;
        values.InputDeviceId = choice.inputId;
        values.OutputDeviceId = choice.outputId;
        values.AudioCompression = choice.audioCompression;
        values.LiveAudio = choice.liveAudio;
        values.LiveAudioVolume = choice.liveAudioVolume;
    });
    plat::RegBatch batch(plat::RegRoot::CurrentUser);
    batch.SetString(keyPath, "Sound Device In", choice.deviceIn);
    batch.SetString(keyPath, "Sound Device Out", choice.deviceOut);
    // The cast wraps a negative value: a stored compression of -1 is written as 0xFFFFFFFF.
    batch.SetDword(keyPath, "Audio Compression", static_cast<uint32_t>(choice.audioCompression));
    batch.SetDword(keyPath, "LiveAudio", static_cast<uint32_t>(choice.liveAudio));
    batch.SetDword(keyPath, "LiveAudioVolume", static_cast<uint32_t>(choice.liveAudioVolume));
    return batch.Commit() == plat::ERROR_SUCCESS;
}

} // namespace sound_settings
