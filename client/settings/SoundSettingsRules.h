#pragma once

#include "client/view/ViewSettings.h"

#include <string>
#include <vector>

class CSoundDeviceTable;

// The rules of the "Audio Settings" dialog: which devices and format it
// shows, when "Test", "OK" and "Cancel" may be pressed, and what OK writes.
namespace sound_settings {

inline constexpr const char* kCompressionNames[] = {"PCM 8 KHz Mono"};
inline constexpr int kCompressionCount = 1;
// Status texts of the test (string ids).
inline constexpr int IDS_SOUNDTEST_RECORDING = 213;
inline constexpr int IDS_SOUNDTEST_PLAYBACK = 218;
inline constexpr int IDS_VIEWERTEST_PLAYBACK = 130;
inline constexpr int IDS_VIEWERTEST_NOFILE = 133;

enum class TestPhase { Idle, Recording, Playing };

struct SoundDialog {
    std::vector<std::string> inputs;  // the input table's names in table order
    std::vector<std::string> outputs; // the output table's names
    int inputSelected = -1;
    int outputSelected = -1;
    // The stored format: kept on OK when the list has no entry for it.
    int storedCompression = 0;
    int compressionSelected = -1;
    bool liveAudio = false;
    int liveAudioVolume = 0; // 0..100
    int channelPosition = 1; // the up-down control; the test's channel is one less
    int sensitivity = 0;     // 1..100 on the track bar; the manager's input volume
    TestPhase test = TestPhase::Idle;
    int statusId = 0; // 0: the status line is empty
    bool viewer = false;

    bool TestEnabled() const { return test == TestPhase::Idle && !inputs.empty() && !outputs.empty(); }
    // OK, Cancel, Escape and closing are refused while a test runs.
    bool CanClose() const { return test == TestPhase::Idle; }
};

SoundDialog InitSoundDialog(const ViewSettingsValues& values, const CSoundDeviceTable& inputs,
                            const CSoundDeviceTable& outputs, int inputVolume, bool viewer);

// The devices of a test: table ids at the selections (-1 when none).
struct TestDevices {
    int input = -1;
    int output = -1;
    int channel = 0;
};
TestDevices DevicesForTest(const SoundDialog& dialog, const CSoundDeviceTable& inputs,
                           const CSoundDeviceTable& outputs);
// The sound manager's answer to the start of a test (0 started; the viewer's
// 3: no test sound).
void TestStarted(SoundDialog& dialog, int result);
void TestPlaying(SoundDialog& dialog);
void TestDone(SoundDialog& dialog);

// What OK writes into the view and the store.
struct SoundChoice {
    std::string deviceIn;
    std::string deviceOut;
    int inputId = -1;
    int outputId = -1;
    int audioCompression = 0;
    int liveAudio = 0;
    int liveAudioVolume = 0;
};
SoundChoice ChoiceOnOk(const SoundDialog& dialog, const CSoundDeviceTable& inputs,
                       const CSoundDeviceTable& outputs);
// Into the view's copy, and the store as one batch; false when the store refused.
bool WriteChoice(const SoundChoice& choice, CViewSettings& settings, const std::string& keyPath);

} // namespace sound_settings
