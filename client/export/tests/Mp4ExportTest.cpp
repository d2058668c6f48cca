#include "client/export/ExportMP4.h"
#include "client/export/ExportPicture.h"
#include "client/export/Mp4Settings.h"
#include "client/export/tests/ExportTestStore.h"
#include "client/video/DrawTimeStamp.h"
#include "platform/file/FileSystem.h"

#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QImage>

#include <sys/resource.h>

#include <csignal>
#include <cstdio>
#include <map>

using namespace exporttest;

namespace {

QGuiApplication& App() {
    static int argc = 1;
    static char name[] = "export_tests";
    static char* argv[] = {name, nullptr};
    static QGuiApplication app(argc, argv);
    return app;
}

std::string Shell(const std::string& command) {
    std::string out;
    if (FILE* p = popen(command.c_str(), "r")) {
        char buf[4096];
        for (size_t n; (n = fread(buf, 1, sizeof buf, p)) > 0;) {
            out.append(buf, n);
        }
        pclose(p);
    }
    return out;
}

// ffprobe's answers as "stream<i>.<key>" and "format.<key>".
std::map<std::string, std::string> Probe(const std::string& path) {
    const std::string text = Shell("ffprobe -v error -count_packets -count_frames -show_entries "
                                 "stream=codec_type,codec_name,width,height,r_frame_rate,sample_rate,channels,"
                                 "nb_read_packets,nb_read_frames:format=duration,nb_streams -of flat '" +
                                 path + "' 2>/dev/null");
    std::map<std::string, std::string> out;
    size_t at = 0;
    while (at < text.size()) {
        const size_t end = text.find('\n', at);
        const std::string line = text.substr(at, end - at);
        at = end == std::string::npos ? text.size() : end + 1;
        const size_t eq = line.find('=');
        if (eq == std::string::npos) {
            continue;
        }
        std::string key = line.substr(0, eq);
        for (const char* prefix : {"streams.stream.", "format."}) {
            if (key.rfind(prefix, 0) == 0) {
                key = (std::string(prefix) == "format." ? "format." : "stream") + key.substr(std::strlen(prefix));
            }
        }
        std::string value = line.substr(eq + 1);
        if (value.size() >= 2 && value.front() == '"') {
            value = value.substr(1, value.size() - 2);
        }
        out[key] = value;
    }
    return out;
}

struct Mp4Run {
    Store store;
    CRecording* recording = nullptr;
    ExportMP4Job job;
    CExportState state;

    explicit Mp4Run(const Source& source, int seconds) {
        recording = store.AddFile("00000001.kxr", MakeSource(source, rectest::Time(10, 0, 0)));
        job.path = store.dir.Sub("out.mp4");
        job.start = rectest::Time(10, 0, 0);
        // Both ends are included: the last tick falls 40 ms before the full second.
        job.end = SystemTimeAddMs(job.start, seconds * 1000.0 - 40);
        job.videoChannel = 0;
        job.soundChannel = -1;
        job.sizeChoice = 2;
        job.qualityChoice = 2;
    }
    ExportNotice Run(bool stamp = true) {
        App();
        CRecExtract reader(recording, store.manager);
        return ExportMP4(reader, job, state, stamp ? ExportStampFn(DrawTimeStamp) : ExportStampFn());
    }
};

} // namespace

// Catches a wrong output size, frame rate, duration or sound stream: one
// picture a second in the recording still makes 25 pictures a second.
TEST(Mp4Export, SixtySecondsOfFieldPicturesWithSound) {
    Source s;
    s.cameras = 1;
    s.blocks = 60;
    s.width = 704;
    s.height = 240;
    s.soundChannels = {0};
    Mp4Run run(s, 60);
    run.job.soundChannel = 0;
    EXPECT_EQ(run.Run().kind, ExportNotice::Kind::None);
    auto p = Probe(run.job.path);
    EXPECT_EQ(p["stream0.codec_name"], "h264");
    EXPECT_EQ(p["stream0.width"], "640");
    EXPECT_EQ(p["stream0.height"], "436");
    EXPECT_EQ(p["stream0.r_frame_rate"], "25/1");
    EXPECT_EQ(p["stream0.nb_read_packets"], "1500");
    // Every picture written is shown: the last one too.
    EXPECT_EQ(p["stream0.nb_read_frames"], "1500");
    EXPECT_EQ(p["stream1.codec_name"], "aac");
    EXPECT_EQ(p["stream1.channels"], "1");
    EXPECT_EQ(p["stream1.sample_rate"], "8000");
    EXPECT_NEAR(std::stod(p["format.duration"]), 60.0, 0.1);
    EXPECT_EQ(run.state.Get().percent, 100);
}

// Catches 16-bit sound passed to the encoder unconverted, sound written when
// none was asked for, and a missing first picture not falling back to the
// fixed size.
TEST(Mp4Export, StreamsFollowTheJob) {
    struct Case {
        const char* name;
        int soundChannel;
        uint32_t rate, bits;
        int pictureFrom;
        const char* width;
        const char* height;
        const char* streams;
    } cases[] = {
        {"16-bit sound", 0, 16000, 16, 0, "640", "436", "2"},
        {"no sound", -1, 8000, 8, 0, "640", "436", "1"},
        {"no first picture", -1, 8000, 8, 1, "640", "480", "1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Source s;
        s.cameras = 1;
        s.blocks = 3;
        s.width = 704;
        s.height = 240;
        s.pictureFrom = c.pictureFrom;
        s.soundChannels = {0};
        s.rate = c.rate;
        s.bits = c.bits;
        Mp4Run run(s, 3);
        run.job.soundChannel = c.soundChannel;
        run.job.sizeChoice = 2;
        EXPECT_EQ(run.Run().kind, ExportNotice::Kind::None);
        auto p = Probe(run.job.path);
        EXPECT_EQ(p["format.nb_streams"], c.streams);
        EXPECT_EQ(p["stream0.width"], c.width);
        EXPECT_EQ(p["stream0.height"], c.height);
        if (c.soundChannel >= 0) {
            EXPECT_EQ(p["stream1.sample_rate"], std::to_string(c.rate));
            EXPECT_NEAR(std::stod(p["format.duration"]), 3.0, 0.15);
        }
    }
}

// Catches a period that ends before the first block producing a broken file,
// and a cancelled export leaving a file without its trailer.
TEST(Mp4Export, EmptyPeriodAndCancel) {
    Source s;
    s.cameras = 1;
    s.blocks = 3;
    Mp4Run empty(s, 1);
    empty.job.end = rectest::Time(9, 0, 0);
    EXPECT_EQ(empty.Run().kind, ExportNotice::Kind::None);
    auto p = Probe(empty.job.path);
    // Header and trailer only: the container keeps no empty track, but the
    // file reads as a valid one.
    EXPECT_EQ(p["format.nb_streams"], "0");

    Mp4Run cancelled(s, 3);
    cancelled.state.RequestCancel();
    EXPECT_EQ(cancelled.Run().kind, ExportNotice::Kind::None);
    EXPECT_FALSE(plat::FileExists(cancelled.job.path));

    Mp4Run none(s, 3);
    none.job.start = rectest::Time(12, 0, 0);
    EXPECT_EQ(none.Run().kind, ExportNotice::Kind::NoRecording);
    EXPECT_FALSE(plat::FileExists(none.job.path));

    Mp4Run badPath(s, 3);
    badPath.job.path = badPath.store.dir.Sub("missing/out.mp4");
    const ExportNotice n = badPath.Run();
    EXPECT_EQ(n.kind, ExportNotice::Kind::CouldNotOpen);
    EXPECT_EQ(n.path, badPath.job.path);
    EXPECT_FALSE(n.detail.empty());
}

// Catches a write failure (full disk) reported as success and leaving a file
// without its index behind.
TEST(Mp4Export, FailedWriteEndsTheExportAndRemovesTheFile) {
    Source s;
    s.cameras = 1;
    s.blocks = 20;
    s.width = 640;
    s.height = 480;
    Mp4Run run(s, 20);
    run.job.qualityChoice = 6;
    App();
    // The disk "fills" at 16 KiB: writes past it fail with an error, as on a
    // full disk, instead of raising a signal.
    rlimit saved{};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
    const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit small = saved;
    small.rlim_cur = 16 * 1024;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    const ExportNotice n = run.Run(false);
    setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, oldHandler);
    EXPECT_EQ(n.kind, ExportNotice::Kind::WriteFailed);
    EXPECT_EQ(n.path, run.job.path);
    EXPECT_FALSE(n.detail.empty());
    EXPECT_FALSE(plat::FileExists(run.job.path));
}

namespace {

// The first audio track decoded to signed 16-bit mono samples at 8000 Hz.
std::vector<int16_t> DecodedSound(const std::string& path) {
    const std::string raw = Shell("ffmpeg -v error -i '" + path + "' -map 0:a:0 -f s16le -ac 1 -ar 8000 - 2>/dev/null");
    std::vector<int16_t> out(raw.size() / 2);
    for (size_t i = 0; i < out.size(); ++i) {
        out[i] = static_cast<int16_t>(uint8_t(raw[2 * i]) | (uint8_t(raw[2 * i + 1]) << 8));
    }
    return out;
}

} // namespace

// Catches sound lost, repeated or shifted across a gap between recordings, and sound of
// another format than the first file's turned into noise: every tone is heard where it was
// recorded, the gap is silent, and the track lasts as long as the pictures.
TEST(Mp4Export, SoundAcrossGapsAndFormatChangesStaysAtItsTime) {
    const struct {
        const char* name;
        int gapS;
        uint32_t rate, bits; // of the second recording
    } cases[] = {
        {"60 s gap", 60, 8000, 8},
        {"10 min gap", 600, 8000, 8},
        {"to 16-bit", 0, 8000, 16},
        {"to 16 kHz", 0, 16000, 16},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Source a;
        a.cameras = 1;
        a.blocks = 10;
        a.soundChannels = {0};
        a.toneHz = 500;
        Source b = a;
        b.rate = c.rate;
        b.bits = c.bits;
        b.toneHz = 1500;
        Mp4Run run(a, 20 + c.gapS);
        const plat::SYSTEMTIME second = rectest::Time(10, 0, 10);
        run.store.AddFile("00000001.kxr", MakeSource(b, SystemTimeAddMs(second, c.gapS * 1000.0)));
        run.recording = nullptr; // all recordings
        run.job.soundChannel = 0;
        run.job.sizeChoice = 0;
        run.job.qualityChoice = 0;
        ASSERT_EQ(run.Run(false).kind, ExportNotice::Kind::None);
        auto p = Probe(run.job.path);
        const double seconds = 20.0 + c.gapS;
        const std::vector<int16_t> pcm = DecodedSound(run.job.path);
        EXPECT_NEAR(double(pcm.size()) / 8000, seconds, 0.3);
        const Heard first = Listen(pcm, 1, 9, 500);
        EXPECT_GT(first.toneShare, 0.8);
        if (c.gapS > 0) {
            EXPECT_LT(Listen(pcm, 10.5, 10 + c.gapS - 0.5, 500).rms, 200) << "the gap is silent";
        }
        const double at = 10.0 + c.gapS;
        const Heard later = Listen(pcm, at + 1, at + 9, 1500);
        EXPECT_GT(later.toneShare, 0.8) << "rms " << later.rms;
        EXPECT_LT(Listen(pcm, at + 1, at + 9, 500).toneShare, 0.2) << "no earlier sound repeated";
        // Each tone begins where it was recorded, to a picture's time.
        EXPECT_GT(Listen(pcm, at + 0.04, at + 0.5, 1500).toneShare, 0.7);
        EXPECT_LT(Listen(pcm, at - 0.5, at - 0.04, 1500).toneShare, 0.2);
    }
}

// Catches a picture size change mid-export copying more than the new picture
// holds (the sanitizer build sees it) or ending the export.
TEST(Mp4Export, PictureSizeChangeMidExport) {
    Source s;
    s.cameras = 1;
    s.blocks = 4;
    s.bigFrom = 2;
    Mp4Run run(s, 4);
    EXPECT_EQ(run.Run().kind, ExportNotice::Kind::None);
    auto p = Probe(run.job.path);
    EXPECT_EQ(p["stream0.width"], "640");
    EXPECT_EQ(p["stream0.height"], "480");
    EXPECT_EQ(p["stream0.nb_read_packets"], "100");
}

// Catches the time stamp missing from the pictures: the first picture, decoded
// and saved as PNG, differs from an unstamped export only in its bottom-right corner.
TEST(Mp4Export, DecodedPictureShowsTheStamp) {
    Source s;
    s.cameras = 1;
    s.blocks = 3;
    s.width = 640;
    s.height = 480;
    Mp4Run stamped(s, 1), plain(s, 1);
    stamped.job.qualityChoice = plain.job.qualityChoice = 6;
    ASSERT_EQ(stamped.Run(true).kind, ExportNotice::Kind::None);
    ASSERT_EQ(plain.Run(false).kind, ExportNotice::Kind::None);
    const std::string png = (std::filesystem::current_path() / "export-mp4-stamp.png").string();
    const std::string plainPng = plain.store.dir.Sub("plain.png");
    Shell("ffmpeg -v error -y -i '" + stamped.job.path + "' -frames:v 1 '" + png + "'");
    Shell("ffmpeg -v error -y -i '" + plain.job.path + "' -frames:v 1 '" + plainPng + "'");
    const QImage a(QString::fromStdString(png)), b(QString::fromStdString(plainPng));
    ASSERT_FALSE(a.isNull());
    ASSERT_EQ(a.size(), b.size());
    auto diff = [&](int x0, int y0, int x1, int y1) {
        long sum = 0;
        for (int y = y0; y < y1; ++y) {
            for (int x = x0; x < x1; ++x) {
                sum += std::abs(qGray(a.pixel(x, y)) - qGray(b.pixel(x, y)));
            }
        }
        return double(sum) / ((x1 - x0) * (y1 - y0));
    };
    EXPECT_GT(diff(a.width() - 120, a.height() - 18, a.width(), a.height()), 20.0) << "stamp in the corner";
    EXPECT_LT(diff(0, 0, a.width() / 2, a.height() / 2), 3.0) << "the rest is the picture";
}

// Catches output sizes that lose the picture's proportions, odd heights, or
// unknown choices not falling back to the first row.
TEST(Mp4Export, OutputSizesAndBitRates) {
    const struct {
        int choice, w, h, wantW, wantH;
    } cases[] = {
        {2, 704, 240, 640, 436}, {2, 704, 480, 640, 436}, {2, 704, 481, 640, 438}, {0, 320, 240, 320, 240},
        {3, 352, 240, 704, 480}, {9, 704, 480, 320, 218}, {2, 0, 0, 640, 480},    {1, 0, 0, 352, 240},
        {-1, 0, 0, 320, 240},
    };
    for (const auto& c : cases) {
        BITMAPINFOHEADER h{};
        FillBitmapInfoHeader24(h, c.w, c.h);
        const Mp4VideoSize size = Mp4OutputSize(c.choice, c.w ? &h : nullptr);
        EXPECT_EQ(size.width, c.wantW) << c.choice << " " << c.w << "x" << c.h;
        EXPECT_EQ(size.height, c.wantH) << c.choice << " " << c.w << "x" << c.h;
    }
    const int64_t rates[] = {180000, 300000, 500000, 850000, 1000000, 1250000, 1500000};
    for (int q = 0; q < 7; ++q) {
        EXPECT_EQ(Mp4BitRate(q), rates[q]);
    }
    EXPECT_EQ(Mp4BitRate(7), 300000);
    EXPECT_EQ(Mp4BitRate(-1), 300000);
}

// Catches a picture whose header claims more than the block holds being read
// past its end.
TEST(Mp4Export, PictureLoadingChecksTheHeader) {
    auto block = [](int w, int h, int bits, size_t pixels) {
        std::vector<uint8_t> b(40 + pixels);
        BITMAPINFOHEADER header{};
        FillBitmapInfoHeader24(header, w, h);
        header.biBitCount = static_cast<uint16_t>(bits);
        WriteLE(header, std::span<uint8_t, 40>(b.data(), 40));
        return b;
    };
    const struct {
        const char* name;
        std::vector<uint8_t> bytes;
        bool ok;
    } cases[] = {
        {"exact", block(4, 2, 24, 24), true},
        {"more than enough", block(4, 2, 24, 30), true},
        {"one byte short", block(4, 2, 24, 23), false},
        {"no width", block(0, 2, 24, 24), false},
        {"negative height", block(4, -2, 24, 24), false},
        {"too wide", block(4097, 1, 24, 4097 * 3), false},
        {"32 bits", block(4, 2, 32, 32), false},
        {"header cut", std::vector<uint8_t>(39), false},
    };
    for (auto c : cases) {
        ExportPicture p;
        EXPECT_EQ(LoadExportPicture(c.bytes, p), c.ok) << c.name;
        if (c.ok) {
            EXPECT_EQ(p.pixels.size(), size_t(4 * 2 * 3)) << c.name;
        }
    }
}
