#pragma once

#include "client/recording/RecManager.h"
#include "client/recording/Recorder.h"
#include "client/recording/tests/RecTestFixture.h"
#include "client/video/BmpLock.h"
#include "client/video/Compress.h"
#include "platform/time/WallClock.h"

#include <array>
#include <map>
#include <memory>
#include <random>
#include <tuple>
#include <vector>

// A recorder on real files in a temporary drive, with synthetic camera
// pictures and a clock the test moves.
namespace rectest {

// Only 'C' exists, mapped to the test's folder. The space figures are fixed fields, so files
// written there do not lower the free space.
struct RigDrives : IRecDrives {
    std::string root;
    uint64_t totalMB = 100000, freeMB = 50000;
    std::string Root(char l) const override { return l == 'C' ? root : std::string(); }
    RecDriveType Type(char l) const override { return l == 'C' ? RecDriveType::Fixed : RecDriveType::None; }
    bool SpaceMB(char l, uint64_t& total, uint64_t& free) const override {
        total = l == 'C' ? totalMB : 0;
        free = l == 'C' ? freeMB : 0;
        return l == 'C';
    }
};

struct RigCameras : IRecCameraSource {
    struct Window {
        bool present = true;
        bool allowed = true;
        // Tests that set this to 2 in every window expect the start to be refused with result 3.
        int kind = 0;
        std::string name;
        plat::SYSTEMTIME time{};
        std::unique_ptr<CBmpLock> lock = std::make_unique<CBmpLock>("BmpLock", 1000);
        BITMAPINFOHEADER header{};
        std::vector<uint8_t> pixels;
        std::unique_ptr<CCompress> encoder;
    };
    bool view = true;
    int count = 4;
    int audioCompression = 0;
    std::array<Window, kRecMaxChannels> windows;

    RigCameras() {
        for (int i = 0; i < kRecMaxChannels; ++i) {
            windows[static_cast<size_t>(i)].name = "Camera " + std::to_string(i + 1);
            SetPicture(i, 64, 48, static_cast<uint32_t>(i));
        }
    }
    // A picture that differs per seed; noise makes large compressed frames.
    void SetPicture(int i, int width, int height, uint32_t seed, bool noise = false) {
        Window& w = windows[static_cast<size_t>(i)];
        FillBitmapInfoHeader24(w.header, width, height);
        // Rows are stored without padding. Widths 64 and 704 give 192 and 2112 bytes, both already
        // multiples of four as bitmap rows require.
        w.pixels.resize(static_cast<size_t>(width) * static_cast<size_t>(height) * 3);
        std::mt19937 rng(seed);
        for (size_t p = 0; p < w.pixels.size(); ++p) {
            // Without noise, all three bytes of a pixel get one value from its column, wrapped to
            // 8 bits: column 50 with seed 2 gives 200 + 74 = 274, stored as 18.
            w.pixels[p] = noise ? static_cast<uint8_t>(rng())
                                : static_cast<uint8_t>((p / 3 % static_cast<size_t>(width)) * 4 + seed * 37);
        }
    }
    Window& W(int i) { return windows[static_cast<size_t>(i)]; }
    const Window& W(int i) const { return windows[static_cast<size_t>(i)]; }

    bool HasView() const override { return view; }
    int GetCameraCount() const override { return count; }
    bool HasWindow(int i) const override { return W(i).present; }
    int GetCameraKind(int i) const override { return W(i).kind; }
    bool IsRecordingAllowed(int i) const override { return W(i).allowed; }
    std::string GetCameraName(int i) const override { return W(i).name; }
    plat::SYSTEMTIME GetFrameTime(int i) const override { return W(i).time; }
    CBmpLock* GetBmpLock(int i) override { return W(i).lock.get(); }
    const BITMAPINFOHEADER* GetPictureHeader(int i) const override { return &W(i).header; }
    std::span<const uint8_t> GetPicturePixels(int i) const override { return W(i).pixels; }
    // Returned by reference so the caller can fill or replace the encoder while the window keeps
    // owning it.
    std::unique_ptr<CCompress>& EncoderSlot(int i) override { return W(i).encoder; }
    int GetSoundInputDevice() const override { return 0; }
    int GetAudioCompression() const override { return audioCompression; }
};

struct RigSound : IRecSoundCapture {
    bool capturing = false;
    int starts = 0, stops = 0;
    bool IsCapturing() const override { return capturing; }
    void StartCapture(int) override {
        capturing = true;
        ++starts;
    }
    void StopCapture() override {
        capturing = false;
        ++stops;
    }
};

struct Rig {
    using Posted = std::tuple<plat::UINT, plat::WPARAM, plat::LPARAM>;

    explicit Rig(const std::string& root, plat::SYSTEMTIME start = Time(10, 0, 0))
        : clock(start), manager(std::make_unique<CRecManager>()) {
        drives.root = root;
        CRecManager::Services s;
        s.drives = &drives;
        manager->SetServices(s);
        manager->DriveSettings().driveCount = 1;
        manager->DriveSettings().drives[0] = {'C', 100};
        CRecorder::Services rs;
        rs.cameras = &cameras;
        rs.sound = &sound;
        // The callback captures this, so the rig must stay at one address while the recorder
        // lives.
        rs.postToApp = [this](plat::UINT m, plat::WPARAM w, plat::LPARAM l) { posted.emplace_back(m, w, l); };
        recorder = std::make_unique<CRecorder>(*manager, rs);
        // The recorder needs the manager to be constructed, so the manager gets its services
        // twice, the second time with the recorder.
        s.recorder = recorder.get();
        manager->SetServices(s);
    }
    ~Rig() {
        // A failed ASSERT can leave a test while still recording. Stopping here lets the last
        // message reach the posted list, which is destroyed before the recorder.
        if (recorder->IsRecording()) {
            recorder->StopRecording(true, 0);
        }
    }

    // One picture of window i at the current clock.
    void Frame(int i) {
        cameras.W(i).time = plat::GetLocalTime();
        std::lock_guard guard(manager->GetLock());
        recorder->OnFrame(i, false);
    }
    // A block: every window delivers once, then the clock moves on.
    void Block(uint64_t stepMs = 1000) {
        for (int i = 0; i < cameras.count; ++i) {
            Frame(i);
        }
        // Advancing only after the loop gives all pictures of a block the same time: 10:00:00 for
        // the first, 10:00:01 for the next.
        clock.Advance(stepMs);
    }
    void Start(plat::LPARAM cookie = 7) {
        std::lock_guard guard(manager->GetLock());
        recorder->StartRecording(0, cookie);
    }
    void Stop(plat::LPARAM cookie = 8) {
        std::lock_guard guard(manager->GetLock());
        recorder->StopRecording(false, cookie);
    }

    // Declaration order matters: the clock override is set first and removed last, and the
    // recorder goes before the manager it refers to.
    plat::ScopedClockOverride clock;
    RigDrives drives;
    RigCameras cameras;
    RigSound sound;
    std::unique_ptr<CRecManager> manager;
    std::unique_ptr<CRecorder> recorder;
    std::vector<Posted> posted;
};

} // namespace rectest
