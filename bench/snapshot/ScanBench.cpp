// A folder of 1,000 snapshots (704 x 480, 24-bit bitmaps as the control
// writes them). Measured over the same files: the manager's scan when it is
// made (list the folder in name order, load each file by content, make its
// thumbnail, list it) against loading each file with QImage alone. The
// figure is the ratio of the two times (QImage alone / scan); 1 means the
// scan costs nothing over loading.
#include "controls/snapshot/PictureFiles.h"
#include "controls/snapshot/SnapshotManager.h"

#include <QApplication>
#include <QDir>
#include <QImage>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>
#include <string>

namespace {

constexpr int kSnapshots = 1000;

QApplication& App() {
    static int argc = 1;
    static char name[] = "snapshot_scan_bench";
    static char* argv[] = {name, nullptr};
    static QApplication* app = [] {
        qputenv("QT_QPA_PLATFORM", "offscreen");
        return new QApplication(argc, argv);
    }();
    return *app;
}

// The folder, filled once and removed when the program ends.
const QTemporaryDir& Folder() {
    static QTemporaryDir dir;
    static const bool filled = [] {
        QImage picture(704, 480, QImage::Format_RGB888);
        for (int i = 0; i < kSnapshots; ++i) {
            picture.fill(QColor::fromHsv(i % 360, 200, 100 + i % 100));
            const std::string path = dir.path().toStdString() + "/Cam " + std::to_string(i % 16) + "_2024_05_01 10_" +
                                     std::to_string(i) + ".kx3";
            kxsnap::SavePictureFile(picture, path, kxsnap::PictureFormat::Bmp, 0);
        }
        return true;
    }();
    (void)filled;
    return dir;
}

double Seconds(std::chrono::steady_clock::duration d) {
    return std::chrono::duration<double>(d).count();
}

void BM_ScanAgainstQImage(benchmark::State& state) {
    App();
    const std::string folder = Folder().path().toStdString() + "/";
    const QStringList files = QDir(Folder().path()).entryList({"*.kx3"}, QDir::Files, QDir::Name | QDir::IgnoreCase);
    double plain = 0;
    double scan = 0;
    for (auto _ : state) {
        auto t0 = std::chrono::steady_clock::now();
        int loaded = 0;
        for (const QString& f : files) {
            loaded += QImage(Folder().path() + "/" + f).isNull() ? 0 : 1;
        }
        auto t1 = std::chrono::steady_clock::now();
        auto manager = std::make_unique<kxsnap::SnapshotManager>([&] { return folder; });
        auto t2 = std::chrono::steady_clock::now();
        if (loaded != kSnapshots || manager->ItemCount() != kSnapshots) {
            state.SkipWithError("not every snapshot was read");
            return;
        }
        plain += Seconds(t1 - t0);
        scan += Seconds(t2 - t1);
    }
    state.counters["qimage_s"] = plain / static_cast<double>(state.iterations());
    state.counters["scan_s"] = scan / static_cast<double>(state.iterations());
    state.counters["ratio"] = plain / scan;
}
BENCHMARK(BM_ScanAgainstQImage)->Iterations(3)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
