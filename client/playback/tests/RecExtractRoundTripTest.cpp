#include "client/playback/RecExtract.h"
#include "client/recording/tests/RecorderTestRig.h"
#include "client/video/BitmapInfoHeader.h"
#include "client/video/CameraFrame.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <map>

using namespace rectest;

namespace {

uint8_t SoundByte(int channel, int second, size_t i) {
    return static_cast<uint8_t>(channel * 71 + second * 13 + i * 7 + i / 256);
}

plat::SYSTEMTIME Plus(plat::SYSTEMTIME t, int seconds, int ms = 0) {
    uint64_t ft = 0;
    plat::SystemTimeToFileTime(t, ft);
    ft += static_cast<uint64_t>(seconds) * 10000000 + static_cast<uint64_t>(ms) * 10000;
    plat::FileTimeToSystemTime(ft, t);
    return t;
}

} // namespace

// Catches any loss or mix-up on the way from the recorder through a rescan to the reader:
// pictures (compressed bytes and decoded pixels) and sound bytes at every second of a
// 60-second recording over several files, including a read that starts inside a record.
TEST(RecExtractRoundTrip, EverySecondComesBackAsRecorded) {
    TempDir dir;
    const plat::SYSTEMTIME t0 = Time(10, 0, 0);
    Rig rig(dir.path, t0);
    rig.manager->DriveSettings().recFileSizeMiB = 1; // rotates every ~16 s with the sound
    rig.cameras.audioCompression = 2;                // 16 kHz, 16-bit: 32000 bytes a second
    rig.recorder->SetSettings({8000, "mjpg", true});
    constexpr int kSeconds = 60;
    constexpr uint32_t kBytesPerSecond = 32000;
    std::map<std::pair<int, int>, std::vector<uint8_t>> sent; // (second, channel) -> compressed
    auto picture = [&](int second) {
        for (int c = 0; c < 4; ++c) {
            rig.cameras.SetPicture(c, 64, 48, static_cast<uint32_t>(second * 4 + c));
            rig.cameras.W(c).time = plat::GetLocalTime();
        }
    };
    auto sound = [&](int second) {
        const plat::SYSTEMTIME t = plat::GetLocalTime();
        std::vector<uint8_t> pcm(kBytesPerSecond);
        for (int c = 0; c < 2; ++c) {
            for (size_t i = 0; i < pcm.size(); ++i) {
                pcm[i] = SoundByte(c, second, i);
            }
            rig.recorder->AddSoundBlock(static_cast<uint32_t>(c), pcm.data(),
                                        static_cast<int32_t>(pcm.size()), &t);
        }
    };
    auto snapshot = [&](int second) {
        for (int c = 0; c < 4; ++c) {
            const auto enc = rig.cameras.W(c).encoder->GetEncoded();
            sent[{second, c}].assign(enc.begin(), enc.end());
        }
    };
    picture(0);
    rig.Start();
    snapshot(0);
    sound(0);
    rig.clock.Advance(1000);
    for (int s = 1; s < kSeconds; ++s) {
        picture(s);
        for (int c = 0; c < 4; ++c) {
            rig.Frame(c);
        }
        snapshot(s);
        sound(s);
        rig.clock.Advance(1000);
    }
    rig.Stop();
    rig.manager->OnScan(0); // everything rebuilt from the files

    CRecExtract reader(nullptr, *rig.manager);
    {
        std::lock_guard guard(rig.manager->GetLock());
        ASSERT_EQ(rig.manager->GetRecordingsNoLock().size(), 1u);
        ASSERT_GE(rig.manager->GetRecordingsNoLock()[0]->GetFileCount(), 3);
    }
    EXPECT_STREQ(reader.GetCameraName(2), "Camera 3");
    EXPECT_EQ(reader.GetCameraCount(), 4);
    std::vector<uint8_t> buffer(kBytesPerSecond);
    // In file order every picture comes back once, byte-equal, in the order it was taken
    // (repeated slots and a rotation's forced pictures of unchanged pixels add nothing new).
    std::array<std::vector<std::vector<uint8_t>>, 4> readBack;
    CPlayPosition walk;
    walk.SetToFirst(nullptr, *rig.manager);
    int blocks = 0;
    do {
        ++blocks;
        for (int c = 0; c < 4; ++c) {
            std::vector<uint8_t> format;
            CPlayPosition at = walk;
            std::vector<uint8_t> data = reader.GetFrame(c, at, false, &format);
            ASSERT_FALSE(data.empty()) << "block " << blocks << " channel " << c;
            if (readBack[c].empty() || readBack[c].back() != data) {
                readBack[c].push_back(std::move(data));
            }
        }
    } while (reader.MovePosition(walk, 1, 0));
    for (int c = 0; c < 4; ++c) {
        ASSERT_EQ(readBack[c].size(), static_cast<size_t>(kSeconds)) << c;
        for (int s = 0; s < kSeconds; ++s) {
            ASSERT_EQ(readBack[c][s], sent[std::make_pair(s, c)]) << "second " << s << " channel " << c;
        }
    }
    // Seeking: the block of every second, its pictures (a block collects the pictures that
    // arrive until a camera repeats, so a picture may be the next second's) and its sound.
    for (int s = 0; s < kSeconds; ++s) {
        CPlayPosition pos;
        ASSERT_TRUE(reader.FindPosition(Plus(t0, s), pos)) << s;
        plat::SYSTEMTIME bt{};
        ASSERT_TRUE(reader.GetPositionTime(bt, pos.GetRecording(), pos.GetFile(), pos.GetBlock()));
        EXPECT_EQ(bt, Plus(t0, s));
        for (int c = 0; c < 4; ++c) {
            std::vector<uint8_t> format;
            CPlayPosition at = pos;
            const std::vector<uint8_t> data = reader.GetFrame(c, at, true, &format);
            const bool now = data == sent[std::make_pair(s, c)];
            ASSERT_TRUE(now || data == sent[std::make_pair(s + 1, c)]) << "second " << s << " channel " << c;
            ASSERT_EQ(format.size(), 40u);

            const std::vector<uint8_t> dib = reader.GetFrame(c, at, false);
            ASSERT_GT(dib.size(), 40u);
            const BITMAPINFOHEADER h = ReadBitmapInfoHeaderLE(std::span<const uint8_t, 40>(dib.data(), 40));
            ASSERT_EQ(h.biWidth, 64);
            ASSERT_EQ(h.biHeight, 48);
            RigCameras ref;
            ref.SetPicture(c, 64, 48, static_cast<uint32_t>((now ? s : s + 1) * 4 + c));
            const std::vector<uint8_t>& src = ref.W(c).pixels;
            ASSERT_EQ(dib.size() - 40, src.size());
            uint64_t diff = 0;
            for (size_t i = 0; i < src.size(); ++i) {
                diff += static_cast<uint64_t>(std::abs(int{dib[40 + i]} - int{src[i]}));
            }
            EXPECT_LT(diff / src.size(), 12u) << "second " << s << " channel " << c;
        }
        for (int c = 0; c < 2; ++c) {
            uint32_t length = kBytesPerSecond;
            ASSERT_TRUE(reader.GetSoundRange(c, pos, buffer.data(), length, Plus(t0, s))) << s;
            ASSERT_EQ(length, kBytesPerSecond) << s;
            for (size_t i = 0; i < length; ++i) {
                ASSERT_EQ(buffer[i], SoundByte(c, s, i)) << "second " << s << " byte " << i;
            }
        }
        EXPECT_FALSE(reader.HasSound(2));
    }
    // From the middle of second 2's record on: its second half, then second 3.
    CPlayPosition pos;
    ASSERT_TRUE(reader.FindPosition(Plus(t0, 2), pos));
    uint32_t length = kBytesPerSecond;
    ASSERT_TRUE(reader.GetSoundRange(1, pos, buffer.data(), length, Plus(t0, 2, 500)));
    ASSERT_EQ(length, kBytesPerSecond);
    for (size_t i = 0; i < length; ++i) {
        const size_t k = i + kBytesPerSecond / 2;
        ASSERT_EQ(buffer[i], k < kBytesPerSecond ? SoundByte(1, 2, k) : SoundByte(1, 3, k - kBytesPerSecond))
            << i;
    }
    EXPECT_EQ(reader.GetSampleRate(), 16000u);
    EXPECT_EQ(reader.GetBytesPerSecond(), 32000u);

    tagCameraFrame frame;
    reader.GetCompressedFrame(3, pos, frame);
    ASSERT_NE(frame.pCompressed, nullptr);
    const std::vector<uint8_t> got(frame.pCompressed,
                                   frame.pCompressed + frame.pCompressedHeader->biSizeImage);
    EXPECT_TRUE(got == sent[std::make_pair(2, 3)] || got == sent[std::make_pair(3, 3)]);
    EXPECT_EQ(frame.dwFlags & kRecFlagPicture, kRecFlagPicture);
}
