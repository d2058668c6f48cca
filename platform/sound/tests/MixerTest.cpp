/*
 * Exercises mixers of the in-memory backend from lookup to change notices. A test finds a line by
 * its type, asks that line for its mute control, and then reads or sets the control by id through
 * an open handle. Two handles on one mixer show that a value is shared and that a change made
 * through one is reported to the other. The wave-out mute is also the program's own mute, which
 * outlives a test's backend and so has to be cleared at the end.
 */
#include "platform/sound/Mixer.h"
#include "platform/sound/AppMute.h"
#include "platform/sound/MemorySoundBackend.h"

#include <gtest/gtest.h>

#include <mutex>
#include <optional>
#include <vector>

using namespace plat;

namespace {

// Walks the mixer the way the product does: destination by type, then a source on it.
std::optional<MIXERLINE> FindSource(Mixer& mixer, uint32_t destinationType, uint32_t sourceType) {
    MIXERCAPS caps;
    if (mixer.GetDevCaps(caps) != MMSYSERR_NOERROR) {
        return std::nullopt;
    }
    for (uint32_t d = 0; d < caps.cDestinations; ++d) {
        MIXERLINE dst;
        // The index says nothing about the kind of line, so the type is compared; a line that
        // cannot be read is skipped and does not end the search.
        if (mixer.GetLineInfoByDestination(d, dst) != MMSYSERR_NOERROR ||
            dst.dwComponentType != destinationType) {
            continue;
        }
        // Sources are numbered from zero within their destination, so both indexes are needed to
        // name one.
        for (uint32_t s = 0; s < dst.cConnections; ++s) {
            MIXERLINE src;
            if (mixer.GetLineInfoBySource(d, s, src) == MMSYSERR_NOERROR &&
                src.dwComponentType == sourceType) {
                return src;
            }
        }
    }
    // Also the answer when the capabilities cannot be read, so callers check for a value before
    // using the line.
    return std::nullopt;
}

struct ChangeLog {
    std::mutex mutex;
    std::vector<uint32_t> controls;
    MixerCallback Callback() {
        // Keeps a pointer to the log, so the log is declared before the mixers in each test and is
        // destroyed after them.
        return [this](uint32_t message, uint32_t control) {
            // A failed ASSERT leaves just this callback, not the test; the control is then not
            // logged.
            ASSERT_EQ(message, MM_MIXM_CONTROL_CHANGE);
            std::lock_guard lock(mutex);
            controls.push_back(control);
        };
    }
};

} // namespace

// Catches the wave-out mute not being the program's own mute, or other handles not hearing of the change.
TEST(MixerTest, WaveOutMuteIsTheProgramsMuteAndOtherHandlesAreTold) {
    auto backend = std::make_shared<MemorySoundBackend>();
    ScopedSoundBackend scope(backend);
    ASSERT_EQ(Mixer::GetNumDevs(), 1u);
    ChangeLog log;
    std::unique_ptr<Mixer> writer, watcher;
    // An empty callback opens a handle that does not listen for changes.
    ASSERT_EQ(Mixer::Open(0, {}, writer), MMSYSERR_NOERROR);
    ASSERT_EQ(Mixer::Open(0, log.Callback(), watcher), MMSYSERR_NOERROR);

    auto line =
        FindSource(*writer, MIXERLINE_COMPONENTTYPE_DST_SPEAKERS, MIXERLINE_COMPONENTTYPE_SRC_WAVEOUT);
    ASSERT_TRUE(line);
    MIXERCONTROL mute;
    ASSERT_EQ(writer->GetLineControlByType(line->dwLineID, MIXERCONTROL_CONTROLTYPE_MUTE, mute),
              MMSYSERR_NOERROR);
    // A uniform control has one value for all channels, which is why a single number is passed
    // below.
    EXPECT_TRUE(mute.fdwControl & MIXERCONTROL_CONTROLF_UNIFORM);

    int32_t value = 1;
    ASSERT_EQ(writer->SetControlDetails(mute.dwControlID, 1, 1, std::span(&value, 1)), MMSYSERR_NOERROR);
    EXPECT_TRUE(IsAppMuted());
    int32_t read = 0;
    // Read through the other handle, to show the value belongs to the mixer and not to the handle
    // that set it.
    ASSERT_EQ(watcher->GetControlDetails(mute.dwControlID, 1, 1, std::span(&read, 1)), MMSYSERR_NOERROR);
    EXPECT_EQ(read, 1);
    // Comparing the whole list also catches a notice sent twice. No waiting is needed, as
    // callbacks run on the thread that makes the change.
    EXPECT_EQ(log.controls, std::vector<uint32_t>{mute.dwControlID});

    value = 0;
    writer->SetControlDetails(mute.dwControlID, 1, 1, std::span(&value, 1));
    EXPECT_FALSE(IsAppMuted());

    // A closed handle hears nothing more.
    watcher.reset();
    value = 1;
    writer->SetControlDetails(mute.dwControlID, 1, 1, std::span(&value, 1));
    // The two notices are for muting and unmuting; the third change came after the watcher was
    // gone.
    EXPECT_EQ(log.controls.size(), 2u);
    // The last change left the program muted, which would silence tests that run later in the same
    // process.
    SetAppMute(false);
}

// Catches bad lookups answering with some other line or control instead of an error.
TEST(MixerTest, LookupsOfMissingThingsFail) {
    MemorySoundBackend::Options options;
    // Leaves wave-out as the one source on the speakers, so source index 1 below is just past the
    // end.
    options.lineInSource = false;
    auto backend = std::make_shared<MemorySoundBackend>(options);
    ScopedSoundBackend scope(backend);
    std::unique_ptr<Mixer> mixer;
    ASSERT_EQ(Mixer::Open(0, {}, mixer), MMSYSERR_NOERROR);
    EXPECT_FALSE(FindSource(*mixer, MIXERLINE_COMPONENTTYPE_DST_SPEAKERS, MIXERLINE_COMPONENTTYPE_SRC_LINE));
    // The same walk finds wave-out, so the empty result above means a missing line and not a
    // broken search.
    auto wave = FindSource(*mixer, MIXERLINE_COMPONENTTYPE_DST_SPEAKERS, MIXERLINE_COMPONENTTYPE_SRC_WAVEOUT);
    ASSERT_TRUE(wave);
    MIXERCONTROL control;
    EXPECT_EQ(mixer->GetLineControlByType(wave->dwLineID, 0x50030001 /* volume */, control),
              MIXERR_INVALCONTROL);
    // The control type is valid here and the line id is not, so the error must name the line.
    EXPECT_EQ(mixer->GetLineControlByType(0x00090000, MIXERCONTROL_CONTROLTYPE_MUTE, control),
              MIXERR_INVALLINE);
    // Room for two values, so the refusal of a count of 2 below cannot be blamed on a short
    // buffer.
    int32_t v[2] = {};
    EXPECT_EQ(mixer->GetControlDetails(99, 1, 1, v), MIXERR_INVALCONTROL);
    ASSERT_EQ(mixer->GetLineControlByType(wave->dwLineID, MIXERCONTROL_CONTROLTYPE_MUTE, control),
              MMSYSERR_NOERROR);
    EXPECT_EQ(mixer->GetControlDetails(control.dwControlID, 1, 2, v), MMSYSERR_INVALPARAM);
    // The reverse case: the counts are right, but there is nowhere to put the value.
    EXPECT_EQ(mixer->GetControlDetails(control.dwControlID, 1, 1, std::span<int32_t>()), MMSYSERR_INVALPARAM);
    MIXERLINE line;
    // The speakers are destination 0 and the only one, so 1 is the first index out of range.
    EXPECT_EQ(mixer->GetLineInfoByDestination(1, line), MMSYSERR_INVALPARAM);
    EXPECT_EQ(mixer->GetLineInfoBySource(0, 1, line), MMSYSERR_INVALPARAM);
}

// Catches a line-in switch changed elsewhere going unnoticed by open mixers.
TEST(MixerTest, LineInChangedElsewhereIsReported) {
    auto backend = std::make_shared<MemorySoundBackend>();
    ScopedSoundBackend scope(backend);
    ChangeLog log;
    std::unique_ptr<Mixer> mixer;
    ASSERT_EQ(Mixer::Open(0, log.Callback(), mixer), MMSYSERR_NOERROR);
    auto line = FindSource(*mixer, MIXERLINE_COMPONENTTYPE_DST_SPEAKERS, MIXERLINE_COMPONENTTYPE_SRC_LINE);
    ASSERT_TRUE(line);
    MIXERCONTROL mute;
    ASSERT_EQ(mixer->GetLineControlByType(line->dwLineID, MIXERCONTROL_CONTROLTYPE_MUTE, mute),
              MMSYSERR_NOERROR);
    // Changes the switch on the backend itself, without a mixer handle, as another program would.
    // The notice has to arrive before this call returns, since the log is read right after it.
    backend->SetLineInMuted(true);
    EXPECT_EQ(log.controls, std::vector<uint32_t>{mute.dwControlID});
    int32_t read = 0;
    mixer->GetControlDetails(mute.dwControlID, 1, 1, std::span(&read, 1));
    EXPECT_EQ(read, 1);
}

// Catches a backend without mixer still offering one.
TEST(MixerTest, NoMixer) {
    MemorySoundBackend::Options options;
    options.mixer = false;
    ScopedSoundBackend scope(std::make_shared<MemorySoundBackend>(options));
    EXPECT_EQ(Mixer::GetNumDevs(), 0u);
    std::unique_ptr<Mixer> mixer;
    // With no mixers even id 0 is out of range.
    EXPECT_EQ(Mixer::Open(0, {}, mixer), MMSYSERR_BADDEVICEID);
    EXPECT_EQ(mixer, nullptr);
}
