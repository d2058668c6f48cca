/*
 * Checks the GSM code against sox, an independent program, because an encoder and decoder that
 * share one mistake would still agree with each other. One test has sox write a GSM WAV file and
 * compares our decoding of it with sox's own. The other encodes a sweep here, writes it with
 * CWaveFile and lets sox decode it. Both exchange data with sox through files in the fixture's
 * folder and compare raw 16-bit little-endian samples, reduced to 8 bits where the manager's
 * decoder is tested.
 */
#include "client/audio/SoundMgr.h"
#include "client/audio/WaveFile.h"
#include "platform/acm/AcmStream.h"
#include "platform/bytes/LittleEndian.h"
#include "platform/file/FileSystem.h"
#include "platform/file/KnownFolders.h"
#include "platform/sound/MemorySoundBackend.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>

#include <cmath>
#include <filesystem>
#include <numbers>

extern char** environ;

namespace {

// Runs sox with the arguments; true when it exited with 0.
bool Sox(std::vector<std::string> args) {
    args.insert(args.begin(), "sox");
    std::vector<char*> argv;
    for (std::string& a : args) {
        // These pointers reach into the strings of args, so args must not change from here until
        // the spawn.
        argv.push_back(a.data());
    }
    // posix_spawnp finds the end of the arguments by this null pointer.
    argv.push_back(nullptr);
    posix_spawn_file_actions_t quiet;
    posix_spawn_file_actions_init(&quiet);
    // Only standard output is discarded; sox's error messages still show up in the test log.
    posix_spawn_file_actions_addopen(&quiet, 1, "/dev/null", O_WRONLY, 0);
    pid_t pid = 0;
    int spawned = posix_spawnp(&pid, "sox", &quiet, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&quiet);
    if (spawned != 0) {
        return false;
    }
    int status = 0;
    // A sox killed by a signal counts as failure too, since WIFEXITED is false then.
    return waitpid(pid, &status, 0) == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

std::vector<uint8_t> ReadBytes(const std::string& path) {
    std::vector<uint8_t> bytes;
    // Reads at most 16 MiB. A failure is recorded but does not stop the caller, so callers check
    // the size before indexing.
    EXPECT_TRUE(plat::ReadFileBytes(path, 0, 1 << 24, bytes)) << path;
    return bytes;
}

// A sweep through the speech band at 8 kHz, 16-bit.
std::vector<uint8_t> Sweep(size_t samples) {
    std::vector<uint8_t> bytes(samples * 2);
    double phase = 0;
    for (size_t i = 0; i < samples; ++i) {
        double hz = 200 + 3000 * static_cast<double>(i) / static_cast<double>(samples);
        // Summing the phase step by step keeps the wave continuous while the pitch moves from 200
        // Hz towards 3200 Hz; halfway it is 1700 Hz.
        phase += 2 * std::numbers::pi * hz / 8000;
        plat::StoreU16(bytes.data() + 2 * i,
                       static_cast<uint16_t>(static_cast<int16_t>(9000 * std::sin(phase))));
    }
    return bytes;
}

class GsmInteropTest : public ::testing::Test {
protected:
    void SetUp() override {
        // A fatal failure here keeps the test body from running, so a missing sox fails the test
        // rather than skipping it.
        ASSERT_TRUE(Sox({"--version"})) << "sox is needed (scripts/install-deps installs it)";
        std::filesystem::create_directories(folder);
    }

    std::string Path(const char* name) const { return folder + "/" + name; }

    std::string folder = plat::AppDataFolder() + "/gsm";
    std::shared_ptr<plat::MemorySoundBackend> backend = std::make_shared<plat::MemorySoundBackend>();
    // Declared after backend and before mgr: the manager is built with the scope in place and
    // destroyed before it ends.
    plat::ScopedSoundBackend scope{backend};
    CSoundMgr mgr;
};

} // namespace

// Catches our GSM framing or decoder differing from another program's: a file made by sox must decode to
// exactly the samples sox decodes it to (8-bit through the manager, 16-bit through its stream).
TEST_F(GsmInteropTest, DecodesAWav49FileMadeBySoxExactlyAsSoxDoes) {
    // 2.04 s at 8000 Hz is 16320 samples, exactly 51 blocks of 320, so no padded last block blurs
    // the comparison.
    ASSERT_TRUE(Sox({"-n", "-r", "8000", "-c", "1", "-b", "16", Path("source.wav"), "synth", "2.04", "sine",
                     "200:3200", "vol", "0.6"}));
    ASSERT_TRUE(Sox({Path("source.wav"), "-e", "gsm-full-rate", Path("gsm.wav")}));
    ASSERT_TRUE(
        Sox({Path("gsm.wav"), "-t", "raw", "-e", "signed-integer", "-b", "16", "-L", Path("sox.raw")}));

    CWaveFile file;
    ASSERT_EQ(file.Open(Path("gsm.wav"), nullptr, WAVEFILE_READ), S_OK);
    const plat::WAVEFORMATEX& format = *file.GetFormat();
    EXPECT_EQ(format.wFormatTag, plat::WAVE_FORMAT_GSM610);
    EXPECT_EQ(format.nBlockAlign, 65);
    EXPECT_EQ(plat::GsmSamplesPerBlock(format), 320);
    file.Close();

    std::optional<std::vector<uint8_t>> gsm = CWaveFile::LoadData(Path("gsm.wav"));
    ASSERT_TRUE(gsm);
    std::vector<uint8_t> soxPcm = ReadBytes(Path("sox.raw"));
    size_t blocks = gsm->size() / 65;
    ASSERT_EQ(blocks, 51u);
    ASSERT_EQ(soxPcm.size(), blocks * 320 * 2);

    std::vector<uint8_t> ours8(blocks * 320);
    EXPECT_EQ(mgr.DecodeGsm(ours8.data(), static_cast<int>(ours8.size()), gsm->data(),
                            static_cast<int>(gsm->size())),
              static_cast<int>(ours8.size()));
    std::vector<uint8_t> sox8(blocks * 320);
    for (size_t i = 0; i < sox8.size(); ++i) {
        // Keeps the high byte and moves silence to 128: 0x1234 gives 0x92, and -256 gives 127.
        sox8[i] =
            static_cast<uint8_t>((static_cast<int16_t>(plat::LoadU16(soxPcm.data() + 2 * i)) >> 8) + 128);
    }
    EXPECT_EQ(ours8, sox8);

    std::unique_ptr<plat::AcmStream> decode;
    ASSERT_EQ(plat::AcmStream::Open(plat::MakeGsm610Format(), plat::MakePcmFormat(8000, 16), decode),
              plat::MMSYSERR_NOERROR);
    std::vector<uint8_t> ours16(soxPcm.size());
    uint32_t used = 0;
    uint32_t wrote = 0;
    ASSERT_EQ(decode->Convert(*gsm, ours16, used, wrote), plat::MMSYSERR_NOERROR);
    EXPECT_EQ(ours16, soxPcm);
}

// Catches GSM that we encode and write being unreadable, or read differently, by another program.
TEST_F(GsmInteropTest, SoxDecodesOurEncodingAsWeDo) {
    std::vector<uint8_t> pcm = Sweep(16000);
    std::vector<uint8_t> gsm(2 * kGsmSecondBytes);
    ASSERT_EQ(mgr.EncodeGsmFrom16(gsm.data(), static_cast<int>(gsm.size()), pcm.data(),
                                  static_cast<int>(pcm.size())),
              2 * kGsmSecondBytes);
    CWaveFile file;
    const plat::WAVEFORMATEX format = plat::MakeGsm610Format();
    ASSERT_EQ(file.Open(Path("ours.wav"), &format, WAVEFILE_WRITE), S_OK);
    uint32_t wrote = 0;
    ASSERT_EQ(file.Write(static_cast<uint32_t>(gsm.size()), gsm.data(), &wrote), S_OK);
    // sox opens the file next, so it must be complete by now.
    ASSERT_EQ(file.Close(), S_OK);
    ASSERT_TRUE(
        Sox({Path("ours.wav"), "-t", "raw", "-e", "signed-integer", "-b", "16", "-L", Path("sox.raw")}));

    std::vector<uint8_t> ours8(16000);
    ASSERT_EQ(mgr.DecodeGsm(ours8.data(), 16000, gsm.data(), static_cast<int>(gsm.size())), 16000);
    std::vector<uint8_t> soxPcm = ReadBytes(Path("sox.raw"));
    // 16000 samples of two bytes; the loop below relies on this size.
    ASSERT_EQ(soxPcm.size(), 32000u);
    for (size_t i = 0; i < ours8.size(); ++i) {
        ASSERT_EQ(ours8[i], (static_cast<int16_t>(plat::LoadU16(soxPcm.data() + 2 * i)) >> 8) + 128) << i;
    }
}
