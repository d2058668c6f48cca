// MP4 export of 120 s of one D1 camera against ffmpeg doing the same from the
// same MJPEG stream (transcoding with the export's settings, and remuxing with
// "-c copy" as the floor); archive copy mode of 120 s of four D1 cameras
// against a plain read/write copy of the source files. Ratios > 1 mean the
// product path is faster than its anchor.
#include "client/export/ExportArchive.h"
#include "client/export/ExportMP4.h"
#include "client/export/ExportState.h"
#include "client/playback/RecExtract.h"
#include "client/recording/RecFileBuilder.h"
#include "client/recording/RecManager.h"
#include "client/core/SystemTimeUtils.h"
#include "client/video/Compress.h"
#include "client/video/DrawTimeStamp.h"
#include "platform/file/FileSystem.h"

#include <benchmark/benchmark.h>

#include <QGuiApplication>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;
// 25 pictures a second for 120 s make 3000 blocks, split into four files of 750. kSeconds has to
// stay a multiple of kSecondsPerFile, since the file count comes from an integer division.
constexpr int kFps = 25;
constexpr int kSeconds = 120;
constexpr int kSecondsPerFile = 30;
constexpr int kLoop = 50; // distinct pictures, shown in a loop: the encoder sees motion

double Seconds(Clock::duration d) {
    return std::chrono::duration<double>(d).count();
}

QGuiApplication& App() {
    // Qt keeps references to argc and argv for the life of the application object, so they are
    // static like the object itself. The first call constructs it and later calls return the same
    // one.
    static int argc = 1;
    static char name[] = "export_bench";
    static char* argv[] = {name, nullptr};
    // Set before the application is constructed, because Qt picks its platform plugin there. The
    // final 0 keeps a value already present in the environment.
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    static QGuiApplication app(argc, argv);
    return app;
}

std::string Scratch() {
    // The memory file system is tried first, to keep disk speed out of the timings; /tmp is the
    // fallback. mkdtemp writes the final name into its argument, hence the writable arrays. The
    // caller removes the folder.
    char tmpl[] = "/dev/shm/kxexportbenchXXXXXX";
    if (char* made = mkdtemp(tmpl)) {
        return made;
    }
    char fallback[] = "/tmp/kxexportbenchXXXXXX";
    return mkdtemp(fallback);
}

// One encoded picture: format is its 40-byte little-endian bitmap header, data the encoded bytes.
// Both are copies, so the pictures outlive the encoder that made them.
struct Jpeg {
    std::vector<uint8_t> format;
    std::vector<uint8_t> data;
};

// D1 pictures with a bar that moves across a gradient.
std::vector<Jpeg> MakePictures() {
    BITMAPINFOHEADER in{};
    FillBitmapInfoHeader24(in, 704, 480);
    CCompress enc(in, 10, 6500, MakeFourCC('m', 'j', 'p', 'g'));
    std::vector<Jpeg> out;
    std::vector<uint8_t> pixels(in.biSizeImage);
    for (int i = 0; i < kLoop; ++i) {
        for (int y = 0; y < 480; ++y) {
            for (int x = 0; x < 704; ++x) {
                // The index assumes rows without padding. That holds for this width: 704 * 3 =
                // 2112 bytes is already a multiple of 4. Another width may need a row stride.
                uint8_t* p = &pixels[(static_cast<size_t>(y) * 704 + static_cast<size_t>(x)) * 3];
                // The bar is 59 pixels wide and moves 14 pixels per picture: at i = 10 it covers x
                // from 111 to 169. At i = 49 its centre is 686, so its right part is cut off by
                // the edge.
                const bool bar = std::abs(x - i * 14) < 30;
                p[0] = static_cast<uint8_t>(bar ? 250 : x / 3);
                p[1] = static_cast<uint8_t>(bar ? 40 : y / 2);
                // This channel can exceed a byte and wraps: the largest value, (703 + 479 + 245) /
                // 5 = 285, is stored as 29.
                p[2] = static_cast<uint8_t>((x + y + i * 5) / 5);
            }
        }
        bool key = false;
        const uint32_t n = enc.Compress(&in, pixels, key);
        Jpeg j;
        j.format.resize(40);
        BITMAPINFOHEADER h = enc.GetOutHeader();
        // Encoded sizes differ from picture to picture, so each stored header gets the size of its
        // own picture.
        h.biSizeImage = n;
        WriteLE(h, std::span<uint8_t, 40>(j.format.data(), 40));
        j.data.assign(enc.GetEncoded().begin(), enc.GetEncoded().end());
        out.push_back(std::move(j));
    }
    return out;
}

plat::SYSTEMTIME Start() {
    // The third value is the day of the week, not the day of the month. The recording and both
    // export jobs take their times from this one start, which is what makes the job ranges match
    // the recorded blocks.
    return plat::SYSTEMTIME{2024, 3, 2, 5, 10, 0, 0, 0};
}

// A recording of `cameras` D1 channels at 25 pictures a second, in files of 30 s.
struct Recording {
    // The recording is handed over to manager, and recording is only the plain pointer
    // InsertRecording returned, so don't use it after this object is gone.
    std::string folder;
    CRecManager manager;
    CRecording* recording = nullptr;
    std::vector<std::string> files;

    Recording(const std::string& dir, int cameras, const std::vector<Jpeg>& pictures) : folder(dir + "/rec") {
        plat::CreateDirectories(folder);
        auto r = std::make_unique<CRecording>(folder);
        // Counts on across the files, so time has no gap at a file border: the first block of the
        // second file is number 750, at 30000 ms.
        int block = 0;
        for (int f = 0; f < kSeconds / kSecondsPerFile; ++f) {
            CRecFileBuilder b(640);
            b.Header().cameraCount = static_cast<uint8_t>(cameras);
            for (int i = 0; i < kSecondsPerFile * kFps; ++i, ++block) {
                tagRECTABLEENTRY540 e;
                e.time = SystemTimeAddMs(Start(), block * 1000.0 / kFps);
                for (int c = 0; c < cameras; ++c) {
                    // Each camera runs one picture ahead of the one before it, so the channels of
                    // a block differ. Block 49 shows picture 49 on camera 0 and picture 0 on
                    // camera 1.
                    const Jpeg& j = pictures[static_cast<size_t>((block + c) % kLoop)];
                    e.frameOffset[static_cast<size_t>(c)] = b.AddFrame(static_cast<uint8_t>(c), j.format, j.data);
                    // Every MJPEG picture decodes on its own, so each one is marked as a key
                    // picture.
                    e.flags[static_cast<size_t>(c)] = kRecFlagPicture | kRecFlagKey;
                }
                b.AddBlock(e);
            }
            const std::string path = folder + "/0000000" + std::to_string(f + 1) + ".kxr";
            const std::vector<uint8_t> bytes = b.Finish();
            // The temporary stream is closed at the end of this statement, so the file is complete
            // on disk before ReadHeader runs on it.
            std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                        static_cast<std::streamsize>(bytes.size()));
            auto file = std::make_unique<CRecFile>(path);
            file->ReadHeader();
            r->AddFile(std::move(file));
            files.push_back(path);
        }
        std::lock_guard guard(manager.GetLock());
        recording = manager.InsertRecording(std::move(r));
    }
};

double RunShell(const std::string& command) {
    const auto t0 = Clock::now();
    // The time includes starting the shell and the program. A failed command is only reported on
    // stderr and its elapsed time is still returned, so look there before using a ratio.
    if (std::system(command.c_str()) != 0) {
        std::fprintf(stderr, "failed: %s\n", command.c_str());
    }
    return Seconds(Clock::now() - t0);
}

void BM_Mp4ExportD1(benchmark::State& state) {
    App();
    const std::string dir = Scratch();
    const std::vector<Jpeg> pictures = MakePictures();
    Recording rec(dir, 1, pictures);
    // The same MJPEG stream for ffmpeg.
    const std::string mjpeg = dir + "/in.mjpeg";
    {
        // The enclosing block closes the stream, so that ffmpeg finds the whole file. The picture
        // order is the same as for camera 0 of the recording.
        std::ofstream out(mjpeg, std::ios::binary);
        for (int b = 0; b < kSeconds * kFps; ++b) {
            const Jpeg& j = pictures[static_cast<size_t>(b % kLoop)];
            out.write(reinterpret_cast<const char*>(j.data.data()), static_cast<std::streamsize>(j.data.size()));
        }
    }
    for (auto _ : state) {
        ExportMP4Job job;
        job.path = dir + "/out.mp4";
        job.start = Start();
        // 120000 - 40 = 119960 ms is the time of the last picture, block 2999 at 40 ms each.
        job.end = SystemTimeAddMs(Start(), kSeconds * 1000.0 - 40);
        job.videoChannel = 0;
        job.soundChannel = -1;
        job.sizeChoice = 2;
        job.qualityChoice = 2;
        CExportState progress;
        const auto t0 = Clock::now();
        {
            // The inner scope ends the reader before the clock is read, so its teardown counts as
            // part of the export.
            CRecExtract reader(rec.recording, rec.manager);
            ExportMP4(reader, job, progress, DrawTimeStamp);
        }
        const double product = Seconds(Clock::now() - t0);
        // A raw MJPEG stream carries no picture times, so the rate has to be given to ffmpeg.
        const std::string in = "ffmpeg -v error -y -f mjpeg -framerate 25 -i '" + mjpeg + "' ";
        const double transcode =
            RunShell(in + "-c:v libx264 -preset slow -b:v 500k -minrate 500k -maxrate 500k -bufsize 500k -bf 1 "
                          "-g 12 -pix_fmt yuv420p -vf scale=640:436:flags=bicubic '" + dir + "/ffmpeg.mp4'");
        const double copy = RunShell(in + "-c copy '" + dir + "/copy.mp4'");
        state.SetIterationTime(product);
        state.counters["product_s"] = product;
        state.counters["ffmpeg_transcode_s"] = transcode;
        state.counters["ffmpeg_copy_s"] = copy;
        state.counters["ratio_vs_transcode"] = transcode / product;
        state.counters["ratio_vs_copy"] = copy / product;
    }
    std::filesystem::remove_all(dir);
}

// Takes a copy because it sorts. An even count averages the middle two: 1, 2, 3, 4 gives 2.5. An
// empty list gives 0.
double Median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    const size_t n = v.size();
    return n == 0 ? 0 : (n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2);
}

// One iteration = one archive copy and one plain copy of the source files, in
// alternating order, so load on a shared machine falls on both alike. Neither
// side syncs. "ratio_vs_plain_copy" is the plain copy's median time over the
// archive copy's median (the target compares typical wall time); the ratio of
// the minimums, the closest to the uncontended cost, is shown beside it.
void BM_ArchiveCopyFourD1(benchmark::State& state) {
    const std::string dir = Scratch();
    const std::vector<Jpeg> pictures = MakePictures();
    Recording rec(dir, 4, pictures);
    std::vector<double> products;
    std::vector<double> plains;
    uint64_t bytes = 0;
    std::vector<char> buffer(1 << 20);
    const auto archiveCopy = [&] {
        ExportArchiveJob job;
        job.path = dir + "/out.kxa";
        job.start = Start();
        // The last block starts at 119960 ms, so this end takes in all 3000 blocks.
        job.end = SystemTimeAddMs(Start(), kSeconds * 1000.0);
        for (size_t c = 0; c < 4; ++c) {
            job.selection[c] = true;
        }
        job.codec = MakeFourCC('m', 'j', 'p', 'g');
        CExportState progress;
        const auto t0 = Clock::now();
        {
            CRecExtract reader(rec.recording, rec.manager);
            ExportArchive(reader, job, progress);
        }
        products.push_back(Seconds(Clock::now() - t0));
        // Removed after the time is stored, so deletion is not measured; the plain copy does the
        // same with its files.
        std::filesystem::remove(job.path);
    };
    // Plain copy of the source files, 1 MiB at a time.
    const auto plainCopy = [&] {
        const auto p0 = Clock::now();
        // Reset on each run, so the MB counter shows the size of one copy rather than the sum over
        // all iterations.
        bytes = 0;
        for (size_t i = 0; i < rec.files.size(); ++i) {
            std::ifstream in(rec.files[i], std::ios::binary);
            std::ofstream out(dir + "/plain" + std::to_string(i), std::ios::binary);
            // A short last read puts the stream in a failed state but still delivers bytes, so
            // gcount decides whether to go on. A file of 2.5 MiB takes two full reads and one of
            // half a MiB; the next yields 0 and ends the loop.
            while (in.read(buffer.data(), static_cast<std::streamsize>(buffer.size())) || in.gcount() > 0) {
                out.write(buffer.data(), in.gcount());
                bytes += static_cast<uint64_t>(in.gcount());
            }
        }
        plains.push_back(Seconds(Clock::now() - p0));
        for (size_t i = 0; i < rec.files.size(); ++i) {
            std::filesystem::remove(dir + "/plain" + std::to_string(i));
        }
    };
    for (auto _ : state) {
        // Each iteration adds one entry to both lists, so the parity of either size switches the
        // order.
        if (products.size() % 2 == 0) {
            archiveCopy();
            plainCopy();
        } else {
            plainCopy();
            archiveCopy();
        }
        state.SetIterationTime(products.back());
    }
    const double product = Median(products);
    const double plain = Median(plains);
    state.counters["product_s"] = product;
    state.counters["plain_copy_s"] = plain;
    state.counters["MB"] = static_cast<double>(bytes) / 1e6;
    state.counters["ratio_vs_plain_copy"] = plain / product;
    // Taking the minimum needs at least one entry in each list, which the fixed iteration count
    // provides.
    state.counters["ratio_min"] =
        *std::min_element(plains.begin(), plains.end()) / *std::min_element(products.begin(), products.end());
    std::filesystem::remove_all(dir);
}

} // namespace

BENCHMARK(BM_Mp4ExportD1)->Unit(benchmark::kSecond)->Iterations(1)->UseManualTime();
// With 61 iterations the median is a measured value, the 31st in order, and the archive copy goes
// first 31 times against 30.
BENCHMARK(BM_ArchiveCopyFourD1)->Unit(benchmark::kMillisecond)->Iterations(61)->UseManualTime();
