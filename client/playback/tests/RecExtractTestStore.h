#pragma once

// Recordings on disk in a manager of their own, and real MJPEG frames, for
// the reader's tests.
#include "client/playback/RecExtract.h"
#include "client/recording/RecBytes.h"
#include "client/recording/RecManager.h"
#include "client/recording/tests/RecTestFixture.h"
#include "client/video/Compress.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <mutex>
#include <utility>

namespace extracttest {

using namespace rectest;

inline plat::SYSTEMTIME At(int m, int s, int ms = 0) {
    return Time(10, m, s, ms);
}

// Recordings on disk, catalogued in a manager of their own.
struct Store {
    TempDir dir;
    CRecManager manager;
    int folders = 0;

    // A recording of files with `blocks` blocks each, one second apart, from start on.
    CRecording* Add(plat::SYSTEMTIME start, std::initializer_list<int> blocks, int version = 640) {
        const std::string folder = dir.Sub("rec" + std::to_string(++folders));
        std::filesystem::create_directories(folder);
        auto r = std::make_unique<CRecording>(folder);
        int n = 0;
        plat::SYSTEMTIME t = start;
        for (int b : blocks) {
            const std::string path = folder + "/0000000" + std::to_string(++n) + ".kxr";
            WriteBytes(path, MakeFile(version, b, t));
            auto f = std::make_unique<CRecFile>(path);
            EXPECT_TRUE(f->ReadHeader()) << path;
            r->AddFile(std::move(f));
            t.wSecond = static_cast<uint16_t>(t.wSecond + b);
        }
        std::lock_guard guard(manager.GetLock());
        return manager.InsertRecording(std::move(r));
    }
    CRecording* AddFile(const std::string& name, const std::vector<uint8_t>& bytes) {
        const std::string folder = dir.Sub("rec" + std::to_string(++folders));
        std::filesystem::create_directories(folder);
        auto r = std::make_unique<CRecording>(folder);
        WriteBytes(folder + "/" + name, bytes);
        auto f = std::make_unique<CRecFile>(folder + "/" + name);
        EXPECT_TRUE(f->ReadHeader());
        r->AddFile(std::move(f));
        std::lock_guard guard(manager.GetLock());
        return manager.InsertRecording(std::move(r));
    }
};

// A recording of two files with sound on channel 0 at `rate` and `bits` (0 for
// none stored). File 0: blocks 0..4 s, sound from 0 s for 5 s in ten records
// of 4000 bytes (record k holds byte k). File 1: blocks from 5 s, its sound
// starts at 4.5 s (500 ms of lead-in at 8000 bytes a second); its records
// hold 100 + k.
inline CRecording* AddSoundRecording(Store& st, const std::string& name, uint32_t rate, uint32_t bits) {
    const std::string folder = st.dir.Sub(name);
    std::filesystem::create_directories(folder);
    auto rec = std::make_unique<CRecording>(folder);
    for (int file = 0; file < 2; ++file) {
        CRecFileBuilder b;
        b.Header().cameraCount = 1;
        b.SoundInfo().rate = rate;
        b.SoundInfo().bits = bits;
        const int firstBlock = file == 0 ? 0 : 5;
        std::vector<uint8_t> pcm(4000);
        for (int k = 0; k < (file == 0 ? 10 : 4); ++k) {
            const int ms = (file == 0 ? 0 : 4500) + k * 500;
            std::fill(pcm.begin(), pcm.end(), static_cast<uint8_t>(file * 100 + k));
            b.AddSound(0, pcm, At(0, ms / 1000, ms % 1000));
        }
        for (int blk = 0; blk < 5; ++blk) {
            tagRECTABLEENTRY540 e;
            e.time = At(0, firstBlock + blk);
            b.AddBlock(e);
        }
        const std::string path = folder + "/0000000" + std::to_string(file + 1) + ".kxr";
        WriteBytes(path, b.Finish());
        auto f = std::make_unique<CRecFile>(path);
        EXPECT_TRUE(f->ReadHeader());
        rec->AddFile(std::move(f));
    }
    std::lock_guard guard(st.manager.GetLock());
    return st.manager.InsertRecording(std::move(rec));
}

inline CPlayPosition Pos(CRecording* r, int file, int block) {
    CPlayPosition p;
    p.Set(r, r->GetFile(file), block);
    return p;
}

// A real MJPEG frame of a width x height gradient and its 40-byte format.
inline std::pair<std::vector<uint8_t>, std::vector<uint8_t>> Jpeg(int width, int height) {
    BITMAPINFOHEADER in{};
    FillBitmapInfoHeader24(in, width, height);
    std::vector<uint8_t> pixels(in.biSizeImage);
    for (size_t i = 0; i < pixels.size(); ++i) {
        pixels[i] = static_cast<uint8_t>(i / 3 % static_cast<size_t>(width) * 3);
    }
    CCompress enc(in, 10, 8000, MakeFourCC('m', 'j', 'p', 'g'));
    bool key = false;
    const uint32_t n = enc.Compress(&in, pixels, key);
    EXPECT_GT(n, 0u);
    const auto data = enc.GetEncoded();
    BITMAPINFOHEADER out = enc.GetOutHeader();
    out.biSizeImage = n;
    std::vector<uint8_t> format(40);
    WriteLE(out, std::span<uint8_t, 40>(format.data(), 40));
    return {format, {data.begin(), data.end()}};
}

} // namespace extracttest
