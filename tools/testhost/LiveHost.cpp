#include "tools/testhost/LiveHost.h"

#include "tools/testhost/JpegFrames.h"

#include <algorithm>
#include <chrono>

namespace testhost {

namespace {

constexpr uint8_t kCmdGetCameraInfo = 29;

// Clearly different colours, so that tiles can be told apart at a glance.
constexpr uint8_t kColours[][3] = {
    {200, 60, 40}, {40, 160, 60}, {40, 60, 200}, {20, 180, 200},
    {180, 40, 180}, {200, 200, 40}, {120, 120, 120}, {40, 100, 160},
};

} // namespace

LiveHost::LiveHost(Options options)
    : m_options(options),
      m_session(m_host, HostSession::Script{.cameraCount = options.cameras, .systemId = options.systemId}) {
    for (int c = 0; c < m_options.cameras; ++c) {
        const auto& colour = kColours[static_cast<size_t>(m_options.colour + c) % std::size(kColours)];
        m_pictures.push_back(
            MakeJpegFrame(m_options.width, m_options.height, colour[0], colour[1], colour[2], 75));
    }
    m_thread = std::thread([this] { Run(); });
}

LiveHost::~LiveHost() {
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
        served = connection;
        if (m_session.SendHostVersion() && WaitForCameraQuestions(connection)) {
            Stream(connection);
        }
    }
}

bool LiveHost::WaitForCameraQuestions(int connection) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!m_stop.load() && m_host.ConnectionCount() == connection &&
           std::chrono::steady_clock::now() < deadline) {
        const std::vector<HostFrame> frames = m_host.ReceivedFrames();
        const auto asked = std::count_if(frames.begin(), frames.end(),
                                         [](const HostFrame& f) { return f.Code() == kCmdGetCameraInfo; });
        if (asked >= m_options.cameras) {
            return true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return false;
}

void LiveHost::Stream(int connection) {
    const auto period = std::chrono::microseconds(1000000 / std::max(1, m_options.framesPerSecond));
    auto next = std::chrono::steady_clock::now();
    while (!m_stop.load() && m_host.ConnectionCount() == connection) {
        for (int c = 0; c < m_options.cameras; ++c) {
            if (!m_host.StreamFrames(1, c, static_cast<uint32_t>(m_options.width),
                                     static_cast<uint32_t>(m_options.height), m_pictures[static_cast<size_t>(c)])) {
                return;
            }
            ++m_framesSent;
        }
        next += period;
        std::this_thread::sleep_until(next);
    }
}

} // namespace testhost
