#include "platform/sound/MixerSwitch.h"
#include "platform/sound/AppMute.h"
#include "platform/sound/MemorySoundBackend.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace {

struct FakeButton : CMixerSwitch::Button {
    bool HasWindow() const override { return hasWindow; }
    void Enable(bool enable) override { enables.push_back(enable); }
    void SetCheck(bool value) override { checks.push_back(value); }
    bool hasWindow = true;
    std::vector<bool> enables;
    std::vector<bool> checks;
};

// Counts the change notices an independent mixer handle hears.
struct ChangeWatcher {
    ChangeWatcher() {
        plat::Mixer::Open(
            0, [this](uint32_t, uint32_t) { ++changes; }, mixer);
    }
    std::unique_ptr<plat::Mixer> mixer;
    int changes = 0;
};

class MixerSwitchTest : public ::testing::Test {
protected:
    void Use(plat::MemorySoundBackend::Options options) {
        scope.reset();
        backend = std::make_shared<plat::MemorySoundBackend>(options);
        scope = std::make_unique<plat::ScopedSoundBackend>(backend);
    }
    void TearDown() override { plat::SetAppMute(false); }

    std::shared_ptr<plat::MemorySoundBackend> backend;
    std::unique_ptr<plat::ScopedSoundBackend> scope;
};

} // namespace

// Catches a second mute toggling the line back on.
TEST_F(MixerSwitchTest, MutingTwiceStaysMuted) {
    Use({});
    ChangeWatcher watcher;
    SetWaveOutMute(true);
    SetWaveOutMute(true);
    EXPECT_TRUE(plat::IsAppMuted());
    EXPECT_EQ(watcher.changes, 1);
    SetWaveOutMute(false);
    SetWaveOutMute(false);
    EXPECT_FALSE(plat::IsAppMuted());
    EXPECT_EQ(watcher.changes, 2);
}

// Catches muting touching anything when there is no mixer or no wave-out line on the speakers.
TEST_F(MixerSwitchTest, NoMixerOrNoWaveOutLineChangesNothing) {
    plat::MemorySoundBackend::Options noMixer;
    noMixer.mixer = false;
    plat::MemorySoundBackend::Options noWaveOut;
    noWaveOut.waveOutSource = false;
    for (const auto& options : {noMixer, noWaveOut}) {
        Use(options);
        SetWaveOutMute(true);
        EXPECT_FALSE(plat::IsAppMuted());
        EXPECT_FALSE(backend->LineInMuted());
    }
}

// Catches a bound switch not showing the value, not following changes made elsewhere, or a click not
// toggling.
TEST_F(MixerSwitchTest, BoundSwitchShowsTogglesAndFollows) {
    Use({});
    FakeButton button;
    CMixerSwitch sw(&button);
    ASSERT_TRUE(sw.Init(plat::MIXERLINE_COMPONENTTYPE_DST_SPEAKERS, plat::MIXERLINE_COMPONENTTYPE_SRC_LINE,
                        plat::MIXERCONTROL_CONTROLTYPE_MUTE, 0, true));
    EXPECT_EQ(button.enables, (std::vector<bool>{false, true}));
    EXPECT_EQ(button.checks, std::vector<bool>{false});
    EXPECT_EQ(sw.GetLineName(), "Line In");
    EXPECT_EQ(sw.GetDestinationName(), "Speakers");

    backend->SetLineInMuted(true);
    EXPECT_EQ(sw.GetState(), 1);
    EXPECT_EQ(button.checks.back(), true);

    sw.OnClicked();
    EXPECT_FALSE(backend->LineInMuted());
    EXPECT_EQ(sw.GetState(), 0);
    EXPECT_EQ(button.checks.back(), false);

    sw.OnDestroy();
    sw.OnClicked();
    EXPECT_FALSE(backend->LineInMuted());
}

// Catches Init accepting what it must refuse, and leaving the mixer open after a refusal.
TEST_F(MixerSwitchTest, InitRefusals) {
    Use({});
    struct Case {
        const char* name;
        bool hasWindow;
        uint32_t destination;
        uint32_t control;
        bool bind;
    };
    const Case cases[] = {
        {"bound without a window", false, plat::MIXERLINE_COMPONENTTYPE_DST_SPEAKERS,
         plat::MIXERCONTROL_CONTROLTYPE_MUTE, true},
        {"not a switch or list control", true, plat::MIXERLINE_COMPONENTTYPE_DST_SPEAKERS, 0x50030001, false},
        {"no such destination", true, 5, plat::MIXERCONTROL_CONTROLTYPE_MUTE, false},
        {"no such control on the line", true, plat::MIXERLINE_COMPONENTTYPE_DST_SPEAKERS, 0x20010003, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FakeButton button;
        button.hasWindow = c.hasWindow;
        CMixerSwitch sw(&button);
        EXPECT_FALSE(sw.Init(c.destination, plat::MIXERLINE_COMPONENTTYPE_SRC_WAVEOUT, c.control, 0, c.bind));
        EXPECT_FALSE(sw.IsOpen());
        EXPECT_TRUE(button.checks.empty());
    }
}

// Catches the no-source form walking source lines instead of using the destination line itself.
TEST_F(MixerSwitchTest, NoSourceUsesTheDestinationLine) {
    Use({});
    CMixerSwitch sw;
    // The speakers line itself has no controls in this mixer.
    EXPECT_FALSE(sw.Init(plat::MIXERLINE_COMPONENTTYPE_DST_SPEAKERS, MIXER_NO_SOURCE,
                         plat::MIXERCONTROL_CONTROLTYPE_MUTE, 0, false));
}
