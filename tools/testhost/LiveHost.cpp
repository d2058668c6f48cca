/*
 * Runs a complete test host that streams prepared pictures to one client after another. A
 * background thread waits for a connection, sends the version, lets the session answer login and
 * questions, and starts the stream once enough camera requests have come. Alarms and sound are
 * sent from the caller's thread and are accepted only while the stream runs, which an atomic flag
 * tells. The destructor stops the thread and waits for it.
 */
#include "tools/testhost/LiveHost.h"

#include "tools/testhost/GsmTone.h"
#include "tools/testhost/JpegFrames.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <ctime>

namespace testhost {

namespace {

constexpr uint8_t kCmdGetCameraInfo = 29;
constexpr uint8_t kCmdAlarmDetected = 8;
constexpr uint8_t kCmdAccessSettings = 61;
constexpr uint8_t kCmdVideoFrame = 71;
constexpr uint8_t kCmdSoundBlock = 107;
constexpr uint32_t kSoundFormatGsm = 3;

// Now as a SYSTEMTIME of local time: year, month, day of the week, day, hour,
// minute, second, milliseconds, each u16 little-endian.
std::array<uint8_t, 16> PictureTime() {
    const auto now = std::chrono::system_clock::now();
    const std::time_t seconds = std::chrono::system_clock::to_time_t(now);
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count() % 1000;
    std::tm local{};
    localtime_r(&seconds, &local);
    // tm counts years from 1900 and months from 0, so both are shifted; the day of the week starts
    // with Sunday as 0 in both forms.
    const uint16_t fields[8] = {static_cast<uint16_t>(local.tm_year + 1900), static_cast<uint16_t>(local.tm_mon + 1),
                                static_cast<uint16_t>(local.tm_wday),        static_cast<uint16_t>(local.tm_mday),
                                static_cast<uint16_t>(local.tm_hour),        static_cast<uint16_t>(local.tm_min),
                                static_cast<uint16_t>(local.tm_sec),         static_cast<uint16_t>(ms)};
    std::array<uint8_t, 16> bytes{};
    for (size_t i = 0; i < 8; ++i) {
        bytes[i * 2] = static_cast<uint8_t>(fields[i] & 0xFF);
        bytes[i * 2 + 1] = static_cast<uint8_t>(fields[i] >> 8);
    }
    return bytes;
}

// Clearly different colours, so that tiles can be told apart at a glance.
constexpr uint8_t kColours[][3] = {
    {200, 60, 40}, {40, 160, 60}, {40, 60, 200}, {20, 180, 200},
    {180, 40, 180}, {200, 200, 40}, {120, 120, 120}, {40, 100, 160},
};

} // namespace

LiveHost::LiveHost(Options options)
    : m_options(options), m_host(TestHost::Options{.port = options.port, .address = options.address}),
      m_session(m_host, HostSession::Script{.cameraCount = options.cameras,
                                            .systemId = options.systemId,
                                            .ptzDeviceType = options.ptzDeviceType}) {
    for (int c = 0; c < m_options.cameras; ++c) {
        // Colours repeat after the eighth: start colour 6 and camera 3 give index 9, which wraps
        // to 1.
        const auto& colour = kColours[static_cast<size_t>(m_options.colour + c) % std::size(kColours)];
        m_pictures.push_back(
            MakeJpegFrame(m_options.width, m_options.height, colour[0], colour[1], colour[2], 75));
    }
    m_sound = MakeGsmToneSecond(440.0);
    // Started last, because the thread reads the pictures without a lock.
    m_thread = std::thread([this] { Run(); });
}

LiveHost::~LiveHost() {
    // The flag must be set before the join, as the thread's loops end only when they see it.
    m_stop = true;
    m_thread.join();
}

void LiveHost::Run() {
    int served = 0;
    while (!m_stop.load()) {
        if (!m_host.WaitForClient(100)) {
            continue;
        }
        const int connection = m_host.ConnectionCount();
        if (connection == served) {
            // Still the client that went: wait for the next one.
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
            continue;
        }
        // Marked before the exchange, so a connection gets one attempt: if the version or the wait
        // fails, nothing more is tried until the count changes.
        served = connection;
        if (m_session.SendHostVersion() && WaitForCameraQuestions(connection)) {
            m_streaming = true;
            Stream(connection);
            m_streaming = false;
        }
    }
}

bool LiveHost::WaitForCameraQuestions(int connection) {
    // The steady clock keeps the ten seconds right even when the system time is changed.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!m_stop.load() && m_host.ConnectionCount() == connection &&
           std::chrono::steady_clock::now() < deadline) {
        const std::vector<HostFrame> frames = m_host.ReceivedFrames();
        const auto asked = std::count_if(frames.begin(), frames.end(),
                                         [](const HostFrame& f) { return f.Code() == kCmdGetCameraInfo; });
        // Requests are counted, not distinct cameras: with 4 cameras, any 4 requests are enough.
        if (asked >= m_options.cameras) {
            return true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return false;
}

void LiveHost::Stream(int connection) {
    // 25 frames per second give 40000 microseconds. A rate of zero or less is taken as 1, which
    // avoids a division by zero.
    const auto period = std::chrono::microseconds(1000000 / std::max(1, m_options.framesPerSecond));
    if (m_options.recordingRight != 0 || m_options.remoteRights != 0) {
        ItemWriter access;
        if (m_options.recordingRight != 0) {
            access.Byte(311, m_options.recordingRight);
        }
        if (m_options.remoteRights != 0) {
            // Any non-zero remoteRights sends both items as 1; the value itself is not sent.
            access.Byte(293, 1).Byte(309, 1);
        }
        if (!m_host.SendItems(kCmdAccessSettings, access)) {
            return;
        }
    }
    auto next = std::chrono::steady_clock::now();
    while (!m_stop.load() && m_host.ConnectionCount() == connection) {
        for (int c = 0; c < m_options.cameras; ++c) {
            const std::vector<uint8_t>& picture = m_pictures[static_cast<size_t>(c)];
            ItemWriter items;
            items.Int(7, c)
                .SixteenBytes(312, PictureTime())
                .Binary(288, PictureHeader(m_options.width, m_options.height, static_cast<uint32_t>(picture.size())))
                .Binary(334, picture);
            // A failed send ends the stream, and Run goes back to waiting for a client.
            if (!m_host.SendItems(kCmdVideoFrame, items)) {
                return;
            }
            // Counts single pictures, so a round over 4 cameras adds 4.
            ++m_framesSent;
        }
        // Counted on from the previous due time, not from now, so the time spent sending does not
        // slow the rate. After a delay the sleep returns at once until the stream has caught up.
        next += period;
        std::this_thread::sleep_until(next);
    }
}

bool LiveHost::RaiseAlarm(int camera, AlarmKind kind) {
    // Refused before streaming starts, so an alarm cannot land in the middle of the login, and for
    // cameras outside 0 to cameras - 1.
    if (!m_streaming.load() || camera < 0 || camera >= m_options.cameras) {
        return false;
    }
    const uint8_t data[2] = {static_cast<uint8_t>(camera), kind};
    return m_host.SendCommand(kCmdAlarmDetected, data);
}

bool LiveHost::SendSound() {
    // The sound is empty when the encoder could not be created. Otherwise each call sends the same
    // whole second, 1625 bytes, with its length repeated in item 343.
    if (!m_streaming.load() || m_sound.empty()) {
        return false;
    }
    ItemWriter items;
    items.Binary(342, m_sound).Dword(343, static_cast<uint32_t>(m_sound.size())).Dword(359, kSoundFormatGsm);
    return m_host.SendItems(kCmdSoundBlock, items);
}

} // namespace testhost
