#include "client/audio/AudioGrabber.h"
#include "client/audio/tests/AudioTestSupport.h"
#include "client/audio/tests/FakeBoardLibrary.h"
#include "platform/file/KnownFolders.h"
#include "platform/ini/PrivateProfile.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <vector>

namespace {

struct BlockLog : IBoardAudioSink {
    void OnBoardAudio(int channel, const uint8_t* data, int byteCount, int format,
                      const plat::SYSTEMTIME* startTime) override {
        std::lock_guard lock(mutex);
        channels.push_back(channel);
        formats.push_back(format);
        sizes.push_back(byteCount);
        firstBytes.push_back(byteCount > 0 ? data[0] : -1);
        starts.push_back(*startTime);
        arrived.Add();
    }
    std::mutex mutex;
    std::vector<int> channels, formats, sizes, firstBytes;
    std::vector<plat::SYSTEMTIME> starts;
    EventCounter arrived;
};

} // namespace

// Catches channel calls going out (or the count being asked) when no library could be loaded.
TEST(AudioGrabberTest, WithoutTheLibraryNothingIsCalled) {
    CAudioGrabber grabber;
    grabber.Init("/nonexistent/libKXAudio.so");
    EXPECT_FALSE(grabber.IsBound());
    EXPECT_EQ(grabber.GetNumChannels(), -1);
    EXPECT_FALSE(grabber.OpenChannel(0, 1, -1));
    EXPECT_FALSE(grabber.CloseAllChannels());
    EXPECT_EQ(grabber.GetBoardName(), "");

    // A relative name would go through the search path: refused.
    CAudioGrabber relative;
    relative.Init("libKXAudio.so");
    EXPECT_FALSE(relative.IsBound());
}

// Catches a library that reports no device being kept and used.
TEST(AudioGrabberTest, LibraryWithoutDeviceIsLetGo) {
    FakeLibrary fake(KX_FAKE_BOARD);
    fake->present = 0x100; // true only beyond the low byte: still no device
    CAudioGrabber grabber;
    grabber.Init(KX_FAKE_BOARD);
    EXPECT_FALSE(grabber.IsBound());
    EXPECT_EQ(fake->presentCalls, 1);
    EXPECT_EQ(grabber.GetNumChannels(), -1);
    EXPECT_FALSE(grabber.OpenChannel(0, 1, -1));
    EXPECT_EQ(fake->getNumCalls + fake->setCallbackCalls + fake->openCalls, 0);
}

// Catches the callback being registered on every open, or calls not reaching the library with their
// arguments.
TEST(AudioGrabberTest, BoundLibraryGetsTheCallsOnce) {
    FakeLibrary fake(KX_FAKE_BOARD);
    fake->channels = 1;
    {
        CAudioGrabber grabber;
        grabber.Init(KX_FAKE_BOARD);
        ASSERT_TRUE(grabber.IsBound());
        EXPECT_EQ(grabber.GetBoardName(), "Windows Based Sound Board");
        EXPECT_EQ(grabber.GetNumChannels(), 1);
        EXPECT_TRUE(grabber.OpenChannel(2, 1, -1));
        EXPECT_TRUE(grabber.OpenChannel(2, 3, 40));
        EXPECT_EQ(fake->setCallbackCalls, 1);
        EXPECT_EQ(fake->callback, &AudioBoardCallback);
        EXPECT_EQ(fake->openCalls, 2);
        EXPECT_EQ(fake->lastDevice, 2);
        EXPECT_EQ(fake->lastChannel, 3);
        EXPECT_EQ(fake->lastVolume, 40);
        EXPECT_TRUE(grabber.CloseChannel(7));
        EXPECT_EQ(fake->lastChannel, 7);
        EXPECT_EQ(fake->closeCalls, 1);
    }
    // Going away closes all channels.
    EXPECT_EQ(fake->closeAllCalls, 1);
}

// Catches an operation whose export is missing being called through a null pointer.
TEST(AudioGrabberTest, MissingExportMakesItsOperationFail) {
    FakeLibrary fake(KX_FAKE_BOARD_PARTIAL);
    CAudioGrabber grabber;
    grabber.Init(KX_FAKE_BOARD_PARTIAL);
    ASSERT_TRUE(grabber.IsBound());
    EXPECT_TRUE(grabber.OpenChannel(0, 1, -1));
    EXPECT_FALSE(grabber.CloseChannel(1));
    EXPECT_FALSE(grabber.CloseAllChannels());
}

// Catches the volume file being read from a fixed drive path or the wrong key, or a wrong default.
TEST(AudioGrabberTest, InputVolumeComesFromTheConfigFolder) {
    std::string path = CAudioGrabber::VolumeFilePath();
    EXPECT_EQ(path, plat::UserConfigFolder() + "/pelto16.ini");
    std::filesystem::remove(path);
    CAudioGrabber grabber;
    EXPECT_EQ(grabber.GetInputVolume(3), 75);
    std::filesystem::create_directories(plat::UserConfigFolder());
    ASSERT_TRUE(plat::WritePrivateProfileString("InVolume", "Channel3", "40", path));
    EXPECT_EQ(grabber.GetInputVolume(3), 40);
    EXPECT_EQ(grabber.GetInputVolume(4), 75);
    std::filesystem::remove(path);
}

// Catches blocks reaching the sound manager before the view exists or after it is gone.
TEST(AudioGrabberTest, CallbackForwardsOnlyWhileASinkIsSet) {
    BlockLog log;
    uint8_t data[4] = {9, 8, 7, 6};
    plat::SYSTEMTIME t{2024, 5, 3, 10, 12, 30, 15, 250};
    AudioBoardCallback(0, 1, 4, data, &t);
    SetBoardAudioSink(&log);
    AudioBoardCallback(0, 1, 4, data, &t);
    SetBoardAudioSink(nullptr);
    AudioBoardCallback(0, 1, 4, data, &t);
    ASSERT_EQ(log.arrived.Count(), 1);
    EXPECT_EQ(log.sizes[0], 4);
    EXPECT_EQ(log.firstBytes[0], 9);
    EXPECT_EQ(log.starts[0], t);
}

// Catches the real library failing to load, bind or deliver one-second blocks (on ALSA's null device).
TEST(AudioGrabberTest, RealLibraryDeliversOneSecondBlocks) {
    setenv("KX_SOUND_NULL", "1", 1);
#ifdef __SANITIZE_ADDRESS__
    // The platform layer inside the library keeps a few objects for the life of
    // the process; once the library is unmapped the leak checker would see them
    // as lost. Under the sanitizer the library therefore stays loaded.
    static auto* keepLoaded = new plat::DynamicLibrary;
    keepLoaded->Load(KX_AUDIO_LIBRARY);
#endif
    BlockLog log;
    SetBoardAudioSink(&log);
    {
        CAudioGrabber grabber;
        grabber.Init(KX_AUDIO_LIBRARY);
        ASSERT_TRUE(grabber.IsBound());
        EXPECT_EQ(grabber.GetNumChannels(), 1);
        EXPECT_TRUE(grabber.OpenChannel(0, 1, -1));
        ASSERT_TRUE(log.arrived.WaitFor(1, std::chrono::seconds(10)));
        EXPECT_TRUE(grabber.CloseAllChannels());
    }
    SetBoardAudioSink(nullptr);
    std::lock_guard lock(log.mutex);
    EXPECT_EQ(log.channels[0], 0);
    EXPECT_EQ(log.formats[0], 1);
    EXPECT_EQ(log.sizes[0], 16000);
    EXPECT_EQ(log.firstBytes[0], 0); // the null device records silence
}
