#pragma once

#include "tools/testhost/TestHost.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace testhost {

// A host's recordings as a client plays them remotely or downloads them as an
// archive, served through a TestHost's command handlers:
//
// - remote playback: 36 starts (titles 41 of every camera and mode 42 follow),
//   37 stops, 42 sets mode and speed (answered with the mode taken), 40 picks
//   the one camera of an old host, 86 the set of cameras, 43 goes to a time
//   (a time outside the recorded day is answered with 44 and the nearest
//   recorded time). While playing, 39 frames of the chosen cameras go out at
//   the frame rate, the recording's clock moving by the speed (backwards in
//   mode 3); cameras from `recordedCameras` on have no picture.
// - archive: 45 is answered with progress 46 and 47, then 49 (the size, or
//   the error code set); 50 with 51; each 52 with one 53 of the block size at
//   the offset asked for. On demand it misbehaves: a wrong length item, an
//   extra block nobody asked for before each right one, no answer after the
//   first block (a stall), or a closed connection.
//
// Thread-safe; handlers run on the host's reader thread, frames on a thread
// of this server's own.
class RecordingServer {
public:
    struct Options {
        int cameras = 4;
        int recordedCameras = 4;
        int width = 704;
        int height = 480;
        int framesPerSecond = 25;
        // The recording's first second (year, month, day, hour, minute, second);
        // one day is recorded from there.
        std::array<uint16_t, 6> recordingStart{2025, 3, 3, 10, 0, 0};
        std::vector<uint8_t> archive; // empty: archiveSize bytes of a pattern
        uint32_t archiveSize = 923;
        uint32_t blockSize = 400;
        int archiveError = 0; // 49's item 301
        uint32_t speedTestBytes = 65536;
    };

    enum class Fault { None, WrongLength, UnaskedBlock, Stall, Close };

    RecordingServer(TestHost& host, Options options);
    ~RecordingServer();
    RecordingServer(const RecordingServer&) = delete;
    RecordingServer& operator=(const RecordingServer&) = delete;

    void SetFault(Fault fault);
    void SetArchiveError(int code);
    const std::vector<uint8_t>& Archive() const { return m_archive; }

    // What the client asked for.
    int Mode() const { return m_mode.load(); }
    int Speed() const { return m_speed.load(); }
    bool IsPlaying() const { return m_playing.load(); }
    std::vector<uint32_t> RequestedOffsets() const;
    uint64_t FramesSent() const { return m_framesSent.load(); }
    // 45's items: start and end (16 bytes each), cameras (64), sound, codec.
    struct ArchiveRequest {
        std::vector<uint8_t> start, end, cameras;
        uint8_t sound = 0;
        uint32_t codec = 0;
        bool seen = false;
    };
    ArchiveRequest LastArchiveRequest() const;

    // Sends a title (41) or frames (39) as the host would.
    bool SendTitle(int32_t camera, const std::string& title);
    bool SendFrame(int32_t camera, bool picture);

private:
    void OnStart(TestHost& host);
    void OnMode(TestHost& host, const HostFrame& frame);
    void OnGoTime(TestHost& host, const HostFrame& frame);
    void OnGenerate(TestHost& host, const HostFrame& frame);
    void OnBlock(TestHost& host, const HostFrame& frame);
    void Stream();
    std::array<uint8_t, 16> ClockBytes() const;

    TestHost& m_host;
    Options m_options;
    std::vector<uint8_t> m_archive;
    std::vector<std::vector<uint8_t>> m_pictures;
    // The block frame being sent; used by OnBlock only (the host's reader thread).
    std::vector<uint8_t> m_blockFrame;

    mutable std::mutex m_lock; // guards what follows
    std::array<bool, 64> m_shown{};
    int64_t m_clock = 0; // milliseconds into the recorded day
    Fault m_fault = Fault::None;
    int m_archiveError = 0;
    std::vector<uint32_t> m_offsets;
    ArchiveRequest m_request;
    bool m_newFormat = true;

    std::atomic<int> m_mode{0};
    std::atomic<int> m_speed{1};
    std::atomic<bool> m_playing{false};
    std::atomic<bool> m_stop{false};
    std::atomic<uint64_t> m_framesSent{0};
    std::thread m_thread;
};

} // namespace testhost
