// The live test host as a desk meets it, through a client written from the packet layouts of the
// host protocol: u32 length (kind byte and body), u8 kind, body; a command body is its code, then
// for tagged-item commands u8 item count and items of u32 tag, u8 type, u32 length, value; all
// little-endian.
#include "tools/testhost/LiveHost.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <ctime>
#include <map>
#include <optional>
#include <stdexcept>
#include <vector>

extern "C" {
#include <gsm.h>
}

namespace {

uint32_t U32(const uint8_t* p) {
    return uint32_t{p[0]} | uint32_t{p[1]} << 8 | uint32_t{p[2]} << 16 | uint32_t{p[3]} << 24;
}
uint16_t U16(const uint8_t* p) {
    return static_cast<uint16_t>(p[0] | p[1] << 8);
}

class RawClient {
public:
    explicit RawClient(uint16_t port) {
        m_fd = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in to{};
        to.sin_family = AF_INET;
        to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        to.sin_port = htons(port);
        m_connected = ::connect(m_fd, reinterpret_cast<sockaddr*>(&to), sizeof to) == 0;
    }
    ~RawClient() { ::close(m_fd); }
    bool Connected() const { return m_connected; }

    bool SendCommand(std::vector<uint8_t> body) {
        std::vector<uint8_t> frame;
        const uint32_t length = static_cast<uint32_t>(body.size() + 1);
        for (int i = 0; i < 4; ++i) {
            frame.push_back(static_cast<uint8_t>(length >> (8 * i)));
        }
        frame.push_back(1);
        frame.insert(frame.end(), body.begin(), body.end());
        return ::send(m_fd, frame.data(), frame.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(frame.size());
    }

    // The body of the next command of that code, passing over others; nothing after timeoutMs.
    std::optional<std::vector<uint8_t>> Await(uint8_t code, int timeoutMs) {
        const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
        for (;;) {
            while (m_buffer.size() >= 5 && m_buffer.size() >= 4 + size_t{U32(m_buffer.data())}) {
                const uint32_t length = U32(m_buffer.data());
                const uint8_t kind = m_buffer[4];
                std::vector<uint8_t> body(m_buffer.begin() + 5, m_buffer.begin() + 4 + length);
                m_buffer.erase(m_buffer.begin(), m_buffer.begin() + 4 + length);
                if (kind == 1 && !body.empty() && body[0] == code) {
                    return body;
                }
            }
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - std::chrono::steady_clock::now());
            pollfd p{m_fd, POLLIN, 0};
            if (left.count() <= 0 || ::poll(&p, 1, static_cast<int>(left.count())) <= 0) {
                return std::nullopt;
            }
            uint8_t chunk[65536];
            const ssize_t n = ::recv(m_fd, chunk, sizeof chunk, 0);
            if (n <= 0) {
                return std::nullopt;
            }
            m_buffer.insert(m_buffer.end(), chunk, chunk + n);
        }
    }

private:
    int m_fd = -1;
    bool m_connected = false;
    std::vector<uint8_t> m_buffer;
};

// The items of a tagged-item command body (code, count, items) by tag.
std::map<uint32_t, std::vector<uint8_t>> Items(const std::vector<uint8_t>& body) {
    std::map<uint32_t, std::vector<uint8_t>> items;
    size_t at = 2;
    for (int i = 0; body.size() >= 2 && i < body[1] && at + 9 <= body.size(); ++i) {
        const uint32_t tag = U32(&body[at]);
        const uint32_t length = U32(&body[at + 5]);
        if (at + 9 + length > body.size()) {
            break;
        }
        items[tag].assign(body.begin() + static_cast<std::ptrdiff_t>(at + 9),
                          body.begin() + static_cast<std::ptrdiff_t>(at + 9 + length));
        at += 9 + length;
    }
    return items;
}

// A client that has asked about every camera, as the desk does before pictures come.
void WatchCameras(RawClient& client, int cameras) {
    ASSERT_TRUE(client.Connected());
    ASSERT_TRUE(client.Await(23, 20000)) << "the host speaks first: its version";
    for (int c = 0; c < cameras; ++c) {
        ASSERT_TRUE(client.SendCommand({29, 1, 7, 0, 0, 0, 1, 4, 0, 0, 0, static_cast<uint8_t>(c), 0, 0, 0}));
    }
}

uint16_t FreePort() {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof addr;
    ::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &length);
    ::close(fd);
    return ntohs(addr.sin_port);
}

} // namespace

// Catches pictures without their time (or with another one), alarms and sound that never reach a
// watching client or leave in another layout, sound that is not one second of a GSM tone, and
// alarms or sound reported as sent with nobody watching.
TEST(LiveHostTest, PicturesCarryTheirTimeAndAlarmsAndSoundReachTheWatchingClient) {
    testhost::LiveHost host({.cameras = 2, .framesPerSecond = 25});
    EXPECT_FALSE(host.RaiseAlarm(0, testhost::LiveHost::kMotion)) << "nobody watches yet";
    EXPECT_FALSE(host.SendSound()) << "nobody watches yet";

    RawClient client(host.Port());
    WatchCameras(client, 2);
    const std::optional<std::vector<uint8_t>> frame = client.Await(71, 20000);
    ASSERT_TRUE(frame);
    const auto items = Items(*frame);
    ASSERT_EQ(items.count(312), 1u);
    ASSERT_EQ(items.at(312).size(), 16u);
    const uint8_t* t = items.at(312).data();
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    EXPECT_EQ(U16(t), local.tm_year + 1900);
    EXPECT_EQ(U16(t + 2), local.tm_mon + 1);
    EXPECT_EQ(U16(t + 6), local.tm_mday);
    const int seconds = U16(t + 8) * 3600 + U16(t + 10) * 60 + U16(t + 12);
    EXPECT_LE(std::abs(seconds - (local.tm_hour * 3600 + local.tm_min * 60 + local.tm_sec)), 5);
    EXPECT_LT(U16(t + 14), 1000);
    ASSERT_EQ(items.count(288), 1u);
    EXPECT_EQ(U32(items.at(288).data() + 4), 704u);
    ASSERT_GE(items.at(334).size(), 2u);
    EXPECT_EQ(items.at(334)[0], 0xFF);
    EXPECT_EQ(items.at(334)[1], 0xD8);

    ASSERT_TRUE(host.IsStreaming());
    struct AlarmCase {
        int camera;
        testhost::LiveHost::AlarmKind kind;
        bool sent;
    };
    const AlarmCase alarms[] = {
        {1, testhost::LiveHost::kDryContact, true},
        {0, testhost::LiveHost::kMotion, true},
        {2, testhost::LiveHost::kMotion, false}, // the host has two cameras
    };
    for (const AlarmCase& a : alarms) {
        ASSERT_EQ(host.RaiseAlarm(a.camera, a.kind), a.sent) << "camera " << a.camera;
        if (a.sent) {
            const auto alarm = client.Await(8, 20000);
            ASSERT_TRUE(alarm) << "camera " << a.camera;
            EXPECT_EQ(*alarm, (std::vector<uint8_t>{8, static_cast<uint8_t>(a.camera), a.kind}));
        }
    }

    ASSERT_TRUE(host.SendSound());
    const auto sound = client.Await(107, 20000);
    ASSERT_TRUE(sound);
    const auto soundItems = Items(*sound);
    ASSERT_EQ(soundItems.at(342).size(), 1625u);
    EXPECT_EQ(U32(soundItems.at(343).data()), 1625u);
    EXPECT_EQ(U32(soundItems.at(359).data()), 3u);
    // 25 blocks of 65 bytes, each two frames of 160 samples: a 440 Hz tone changes sign 880
    // times a second.
    gsm decoder = gsm_create();
    int on = 1;
    gsm_option(decoder, GSM_OPT_WAV49, &on);
    std::vector<gsm_signal> samples(8000);
    std::vector<uint8_t> block = soundItems.at(342);
    size_t at = 0;
    for (int f = 0; f < 50; ++f) {
        ASSERT_EQ(gsm_decode(decoder, block.data() + at, samples.data() + f * 160), 0) << "frame " << f;
        at += f % 2 == 0 ? 33 : 32; // read as 33 then 32 bytes, written as 32 then 33
    }
    gsm_destroy(decoder);
    // Sign changes counted past +-2000, so that the coder's noise near zero does not count.
    int crossings = 0;
    int peak = 0;
    int sign = 0;
    for (size_t i = 400; i < samples.size(); ++i) {
        const int v = samples[i];
        const int now = v > 2000 ? 1 : v < -2000 ? -1 : sign;
        crossings += sign != 0 && now != sign ? 1 : 0;
        sign = now;
        peak = std::max(peak, std::abs(v));
    }
    EXPECT_NEAR(crossings, 880 * 7600 / 8000, 40);
    EXPECT_GT(peak, 3000);
}

// Catches a host that does not take the port it is given, two hosts sharing one, and a port that
// stays taken after its host went (a host stopped and started again must come back on it).
TEST(LiveHostTest, AGivenPortIsTakenAndFreeAgainWhenTheHostGoes) {
    const uint16_t port = FreePort();
    {
        testhost::LiveHost first({.cameras = 1, .port = port});
        EXPECT_EQ(first.Port(), port);
        EXPECT_THROW(testhost::LiveHost({.cameras = 1, .port = port}), std::runtime_error);
        RawClient client(port);
        WatchCameras(client, 1);
        ASSERT_TRUE(client.Await(71, 20000));
    }
    testhost::LiveHost again({.cameras = 1, .port = port});
    EXPECT_EQ(again.Port(), port);
    RawClient client(port);
    WatchCameras(client, 1);
    EXPECT_TRUE(client.Await(71, 20000)) << "pictures again on the same port";
}
