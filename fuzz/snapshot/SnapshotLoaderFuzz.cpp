#include "controls/snapshot/PictureCodecs.h"
#include "controls/snapshot/PictureFiles.h"

#include <QGuiApplication>

#include <cstddef>
#include <cstdint>
#include <span>

// Snapshot files and the pictures the editor opens may hold anything: the
// loader (our PCX reader, then Qt's readers by content) must refuse what it
// cannot read without reading or allocating past what the bytes describe.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static int argc = 1;
    static char name[] = "snapshot_loader_fuzz";
    static char* argv[] = {name, nullptr};
    static QGuiApplication* app = [] {
        qputenv("QT_QPA_PLATFORM", "offscreen");
        return new QGuiApplication(argc, argv);
    }();
    (void)app;
    const std::span<const uint8_t> bytes(data, size);
    if (const auto pcx = kxsnap::DecodePcx24(bytes)) {
        if (pcx->rgb.size() != static_cast<size_t>(pcx->width) * static_cast<size_t>(pcx->height) * 3) {
            __builtin_trap();
        }
        // What we read we can write and read again to the same samples.
        const auto again = kxsnap::DecodePcx24(kxsnap::EncodePcx24(*pcx));
        if (!again || again->rgb != pcx->rgb) {
            __builtin_trap();
        }
    }
    const QImage image = kxsnap::LoadPictureBytes(bytes);
    if (!image.isNull() && (image.width() > kxsnap::kMaxPictureSide || image.height() > kxsnap::kMaxPictureSide)) {
        __builtin_trap();
    }
    return 0;
}
