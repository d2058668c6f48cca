// The common reader on arbitrary file bytes: pictures, motion and sound of every
// block, through the same paths the player and export take.
#include "client/playback/RecExtract.h"
#include "client/recording/RecManager.h"
#include "client/video/CameraFrame.h"

extern "C" {
#include <libavutil/log.h>
}

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <unistd.h>

namespace {

std::string Folder() {
    static const std::string folder = [] {
        char tmpl[] = "/tmp/kxrecfuzzXXXXXX";
        return std::string(mkdtemp(tmpl));
    }();
    return folder;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    av_log_set_level(AV_LOG_QUIET);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string path = Folder() + "/00000001.kxr";
    if (FILE* f = std::fopen(path.c_str(), "wb")) {
        std::fwrite(data, 1, size, f);
        std::fclose(f);
    }
    static CRecManager manager;
    CRecording recording(Folder());
    auto file = std::make_unique<CRecFile>(path);
    if (!file->ReadHeader()) {
        return 0;
    }
    recording.AddFile(std::move(file));
    CRecExtract reader(&recording, manager);
    CRecFile* f = recording.GetFile(0);
    std::vector<uint8_t> sound(4096);
    const uint32_t blocks = std::min<uint32_t>(f->m_nBlocks, 64);
    for (uint32_t b = 0; b < blocks; ++b) {
        for (int c = 0; c < 4; ++c) {
            CPlayPosition p;
            p.Set(&recording, f, static_cast<int>(b));
            std::vector<uint8_t> format;
            reader.GetFrame(c, p, true, &format);
            p.Set(&recording, f, static_cast<int>(b));
            reader.GetFrame(c, p, false);
            tagCameraFrame frame;
            reader.GetCompressedFrame(c, p, frame);
            std::vector<CRect> rects;
            reader.GetMotionRects(c, p, rects, 1);
            uint32_t length = static_cast<uint32_t>(sound.size());
            plat::SYSTEMTIME t{};
            reader.GetSoundAt(c, static_cast<int>(b), sound.data(), length, t);
            length = static_cast<uint32_t>(sound.size());
            reader.GetSoundRange(c, p, sound.data(), length, t);
        }
    }
    return 0;
}
