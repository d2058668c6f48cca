#pragma once

// Recordings of several cameras with real MJPEG pictures, sound and motion,
// on disk in a manager of their own; and archives read back through the
// common reader.
#include "client/export/ExportJob.h"
#include "client/export/ExportState.h"
#include "client/playback/RecExtract.h"
#include "client/playback/tests/RecExtractTestStore.h"
#include "client/recording/RecFileBuilder.h"
#include "client/core/SystemTimeUtils.h"
#include "platform/file/Path.h"

#include <cmath>
#include <memory>

namespace exporttest {

using namespace extracttest;

constexpr uint32_t kMjpg = MakeFourCC('m', 'j', 'p', 'g');

struct Source {
    int version = 640;
    const char* codec = "mjpg";
    int cameras = 8;
    int blocks = 10;
    int width = 320;
    int height = 240;
    // Every picture of a channel from this block on repeats the one before.
    int repeatFrom = 1000;
    bool repeatOddOnly = false; // the repetition only on odd channels
    // No pictures before this block.
    int pictureFrom = 0;
    // No pictures of odd channels in blocks holeFrom to holeTo - 1 (a camera gone for a while).
    int holeFrom = 1000, holeTo = 1000;
    // Pictures of 704 x 480 from this block on.
    int bigFrom = 1000;
    // Channels with one second of 8-bit sound per block.
    std::vector<int> soundChannels;
    uint32_t rate = 8000;
    uint32_t bits = 8;
    // When set: the sound is a sine of this many hertz instead of the pattern.
    double toneHz = 0;
};

// The tone's level in block b, as a share of full scale: each second of a
// source is told from the others by it.
inline double ToneLevel(int b) {
    return 0.2 + 0.06 * (b % 10);
}

// Sample j (from the source's start) of a sine of hz at block b's level, in
// the source's width: unsigned 8-bit or signed 16-bit little-endian.
inline void PutTone(std::vector<uint8_t>& pcm, size_t at, uint64_t j, int b, const Source& s) {
    const double v = ToneLevel(b) * std::sin(2 * M_PI * s.toneHz * double(j) / double(s.rate));
    if (s.bits == 8) {
        pcm[at] = static_cast<uint8_t>(128 + std::lround(127 * v));
    } else {
        const auto x = static_cast<int16_t>(std::lround(32767 * v));
        pcm[at] = static_cast<uint8_t>(x & 0xff);
        pcm[at + 1] = static_cast<uint8_t>((x >> 8) & 0xff);
    }
}

// Sound byte i of channel c in block b: a pattern the tests can check.
inline uint8_t SoundByte(int c, int b, size_t i) {
    return static_cast<uint8_t>(c * 31 + b * 7 + i % 97);
}

inline std::vector<uint8_t> MakeSource(const Source& s, plat::SYSTEMTIME start) {
    CRecFileBuilder b(s.version);
    b.Header().cameraCount = static_cast<uint8_t>(s.cameras);
    std::copy(s.codec, s.codec + 4, b.Header().codec.begin());
    for (int c = 0; c < s.cameras; ++c) {
        b.Header().cameraNames[static_cast<size_t>(c)] = "Cam " + std::to_string(c);
    }
    b.SoundInfo().rate = s.rate;
    b.SoundInfo().bits = s.bits;
    const auto small = Jpeg(s.width, s.height);
    const auto big = s.bigFrom < s.blocks ? Jpeg(704, 480) : small;
    const uint32_t bytesPerSecond = s.rate * s.bits / 8;
    tagRECTABLEENTRY540 last;
    for (int i = 0; i < s.blocks; ++i) {
        tagRECTABLEENTRY540 e;
        e.time = SystemTimeAddMs(start, i * 1000.0);
        for (int c = 0; c < s.cameras; ++c) {
            const size_t k = static_cast<size_t>(c);
            const auto& [format, data] = i >= s.bigFrom ? big : small;
            const bool inHole = c % 2 == 1 && i >= s.holeFrom && i < s.holeTo;
            if (i < s.pictureFrom || inHole) {
                continue;
            }
            if (i >= s.repeatFrom && (!s.repeatOddOnly || c % 2 == 1)) {
                e.frameOffset[k] = last.frameOffset[k];
                e.flags[k] = (last.flags[k] & 0x7) | kRecFlagRepeated;
                continue;
            }
            // Each picture its own bytes: the last data byte before the end marker.
            std::vector<uint8_t> d = data;
            d[d.size() - 3] = static_cast<uint8_t>(i + c);
            const bool first = i == s.pictureFrom || (c % 2 == 1 && i == s.holeTo);
            e.frameOffset[k] = b.AddFrame(static_cast<uint8_t>(c), format, d, first);
            e.flags[k] = kRecFlagPicture | kRecFlagKey | (first ? kRecFlagFirstOfRun : 0);
            if (c % 2 == 0) {
                const CRecFileBuilder::Rect r{c, i, c + 10, i + 10};
                e.motionOffset[k] = b.AddMotion(static_cast<uint8_t>(c), std::span(&r, 1));
                e.flags[k] |= kRecFlagMotion;
            }
        }
        for (int c : s.soundChannels) {
            std::vector<uint8_t> pcm(bytesPerSecond);
            const size_t width = s.bits / 8;
            for (size_t j = 0; j < pcm.size(); j += s.toneHz > 0 ? width : 1) {
                if (s.toneHz > 0) {
                    PutTone(pcm, j, uint64_t(i) * s.rate + j / width, i, s);
                } else {
                    pcm[j] = SoundByte(c, i, j);
                }
            }
            b.AddSound(static_cast<uint8_t>(c), pcm, e.time);
        }
        b.AddBlock(e);
        last = e;
    }
    return b.Finish();
}

// An archive part opened as a recording of its own.
struct ArchiveReader {
    CRecManager manager;
    CRecording recording;
    std::unique_ptr<CRecExtract> reader;
    CRecFile* file = nullptr;

    explicit ArchiveReader(const std::string& path) : recording(plat::FolderOfAnySep(path)) {
        auto f = std::make_unique<CRecFile>(path);
        EXPECT_TRUE(f->ReadHeader()) << path;
        file = recording.AddFile(std::move(f));
        reader = std::make_unique<CRecExtract>(&recording, manager);
        reader->OpenFile(&recording, file);
    }
    CPlayPosition At(int block) {
        CPlayPosition p;
        p.Set(&recording, file, block);
        return p;
    }
    tagRECTABLEENTRY540 Entry(int block) {
        tagRECTABLEENTRY540 e;
        EXPECT_TRUE(reader->ReadRecordEntry(static_cast<uint32_t>(block), e));
        return e;
    }
};

inline std::vector<uint8_t> CompressedAt(CRecExtract& reader, CPlayPosition pos, int channel) {
    std::vector<uint8_t> format;
    return reader.GetFrame(channel, pos, false, &format);
}

inline double Psnr(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b) {
    if (a.size() != b.size() || a.size() <= 40) {
        return 0;
    }
    double se = 0;
    for (size_t i = 40; i < a.size(); ++i) {
        const double d = double(a[i]) - double(b[i]);
        se += d * d;
    }
    const double mse = se / double(a.size() - 40);
    return mse == 0 ? 99 : 10 * std::log10(255.0 * 255.0 / mse);
}

struct Heard {
    double rms = 0;       // full scale 32768
    double toneShare = 0; // 1 for a pure sine of the frequency, near 0 for anything else
};

// What the window [fromS, toS) of sound at rate holds at hz.
inline Heard Listen(const std::vector<int16_t>& pcm, double fromS, double toS, double hz, double rate = 8000) {
    const size_t a = static_cast<size_t>(fromS * rate), b = std::min(pcm.size(), static_cast<size_t>(toS * rate));
    Heard h;
    if (b <= a) {
        return h;
    }
    double re = 0, im = 0, sq = 0;
    for (size_t n = a; n < b; ++n) {
        const double x = pcm[n];
        re += x * std::cos(2 * M_PI * hz * double(n) / rate);
        im += x * std::sin(2 * M_PI * hz * double(n) / rate);
        sq += x * x;
    }
    const double count = double(b - a);
    h.rms = std::sqrt(sq / count);
    const double amplitude = 2 * std::hypot(re, im) / count;
    h.toneShare = h.rms > 0 ? amplitude / (h.rms * std::sqrt(2.0)) : 0;
    return h;
}

// Recorded sound bytes as signed 16-bit samples.
inline std::vector<int16_t> Samples(std::span<const uint8_t> bytes, uint32_t bits) {
    std::vector<int16_t> out;
    if (bits == 8) {
        for (uint8_t b : bytes) {
            out.push_back(static_cast<int16_t>((int(b) - 128) * 256));
        }
    } else {
        for (size_t i = 0; i + 1 < bytes.size(); i += 2) {
            out.push_back(static_cast<int16_t>(bytes[i] | (bytes[i + 1] << 8)));
        }
    }
    return out;
}

} // namespace exporttest
