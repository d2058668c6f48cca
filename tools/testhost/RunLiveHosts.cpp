// Starts live test hosts on loopback for trying the desk by hand:
//
//   kx_livehosts [--hosts N] [--cameras N] [--fps N] [--port P]
//                [--alarm-every SECONDS] [--sound-every SECONDS] [--recording-right 0|1]
//
// Hosts listen on P, P+1, ... (any free ports without --port) and accept the
// user "operator" with the password "secret". For each host one line tells the
// connection entry to make for it. The hosts run until SIGINT or SIGTERM;
// stdin is not read, so they may run in the background of a shell.
//
// While a desk watches: SIGUSR1 raises an alarm on the next camera in turn
// (all hosts, all cameras, kinds motion, no signal, dry contact, camera event
// in turn); SIGUSR2 sends one second of host sound (a GSM tone) from every
// host. --alarm-every and --sound-every do the same on a schedule.
// --recording-right 1 lets the desk record the hosts' cameras locally; --ptz-type N makes
// every camera report PTZ device type N (non-zero), so the desk's PTZ page shows its keypad.
// Every host also plays its recordings remotely (a day from 3 March 2025,
// 10:00) and builds a 4 MiB archive for the host archive download.
#include "tools/testhost/LiveHost.h"
#include "tools/testhost/RecordingServer.h"

#include <algorithm>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <exception>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <pthread.h>
#include <unistd.h>

namespace {

struct Settings {
    int hosts = 2;
    int cameras = 4;
    int fps = 25;
    int port = 0;
    int alarmEverySeconds = 0;
    int soundEverySeconds = 0;
    int recordingRight = 0;
    int ptzDeviceType = 0;
};

void Usage(const char* program) {
    std::fprintf(stderr,
                 "usage: %s [--hosts N] [--cameras 1..64] [--fps N] [--port P]\n"
                 "          [--alarm-every SECONDS] [--sound-every SECONDS] [--recording-right 0|1]\n"
                 "          [--ptz-type N]\n"
                 "Runs until SIGINT or SIGTERM. SIGUSR1: an alarm on the next camera;\n"
                 "SIGUSR2: one second of host sound from every host.\n",
                 program);
}

std::optional<int> Number(const char* text) {
    char* end = nullptr;
    const long value = std::strtol(text, &end, 10);
    if (end == text || *end != '\0' || value < 0 || value > 1000000) {
        return std::nullopt;
    }
    return static_cast<int>(value);
}

std::optional<Settings> Parse(int argc, char** argv) {
    Settings s;
    for (int i = 1; i < argc; ++i) {
        const std::string option = argv[i];
        if (i + 1 >= argc) {
            return std::nullopt;
        }
        const std::optional<int> value = Number(argv[++i]);
        if (!value) {
            return std::nullopt;
        }
        if (option == "--hosts") {
            s.hosts = *value;
        } else if (option == "--cameras") {
            s.cameras = *value;
        } else if (option == "--fps") {
            s.fps = *value;
        } else if (option == "--port") {
            s.port = *value;
        } else if (option == "--alarm-every") {
            s.alarmEverySeconds = *value;
        } else if (option == "--sound-every") {
            s.soundEverySeconds = *value;
        } else if (option == "--recording-right") {
            s.recordingRight = *value;
        } else if (option == "--ptz-type") {
            s.ptzDeviceType = *value;
        } else {
            return std::nullopt;
        }
    }
    if (s.hosts < 1 || s.cameras < 1 || s.cameras > 64 || s.fps < 1 || s.port > 65535 ||
        (s.port != 0 && s.port + s.hosts - 1 > 65535)) {
        return std::nullopt;
    }
    return s;
}

const char* KindName(testhost::LiveHost::AlarmKind kind) {
    switch (kind) {
    case testhost::LiveHost::kMotion:
        return "motion";
    case testhost::LiveHost::kNoSignal:
        return "no signal";
    case testhost::LiveHost::kDryContact:
        return "dry contact";
    case testhost::LiveHost::kCameraEvent:
        return "camera event";
    }
    return "?";
}

// Raises alarms camera after camera across the hosts, the kinds in turn.
class AlarmRound {
public:
    explicit AlarmRound(std::vector<std::unique_ptr<testhost::LiveHost>>& hosts, int cameras)
        : m_hosts(hosts), m_cameras(cameras) {}
    void Next() {
        const int total = static_cast<int>(m_hosts.size()) * m_cameras;
        const int host = m_turn % total / m_cameras;
        const int camera = m_turn % total % m_cameras;
        const auto kind = static_cast<testhost::LiveHost::AlarmKind>(1 + m_turn % 4);
        ++m_turn;
        if (m_hosts[static_cast<size_t>(host)]->RaiseAlarm(camera, kind)) {
            std::printf("alarm: host %d camera %d (%s)\n", host + 1, camera + 1, KindName(kind));
        } else {
            std::printf("alarm: host %d has no desk watching\n", host + 1);
        }
        std::fflush(stdout);
    }

private:
    std::vector<std::unique_ptr<testhost::LiveHost>>& m_hosts;
    int m_cameras;
    int m_turn = 0;
};

void SendSound(std::vector<std::unique_ptr<testhost::LiveHost>>& hosts) {
    for (size_t h = 0; h < hosts.size(); ++h) {
        if (hosts[h]->SendSound()) {
            std::printf("sound: host %zu sent one second\n", h + 1);
        } else {
            std::printf("sound: host %zu has no desk watching\n", h + 1);
        }
    }
    std::fflush(stdout);
}

} // namespace

int main(int argc, char** argv) {
    const std::optional<Settings> settings = Parse(argc, argv);
    if (!settings) {
        Usage(argv[0]);
        return 2;
    }
    // Every thread leaves these signals to the loop below.
    sigset_t signals;
    sigemptyset(&signals);
    for (int s : {SIGINT, SIGTERM, SIGUSR1, SIGUSR2}) {
        sigaddset(&signals, s);
    }
    pthread_sigmask(SIG_BLOCK, &signals, nullptr);

    std::vector<std::unique_ptr<testhost::LiveHost>> hosts;
    // Each host also has recordings to play remotely and archives to download.
    std::vector<std::unique_ptr<testhost::RecordingServer>> recordings;
    try {
        for (int h = 0; h < settings->hosts; ++h) {
            testhost::LiveHost::Options options;
            options.cameras = settings->cameras;
            options.framesPerSecond = settings->fps;
            options.systemId = 4711 + static_cast<uint32_t>(h);
            options.colour = h * settings->cameras;
            options.port = static_cast<uint16_t>(settings->port == 0 ? 0 : settings->port + h);
            options.recordingRight = static_cast<uint8_t>(settings->recordingRight != 0 ? 1 : 0);
            options.ptzDeviceType = static_cast<uint32_t>(std::max(settings->ptzDeviceType, 0));
            options.remoteRights = 1;
            hosts.push_back(std::make_unique<testhost::LiveHost>(options));
            testhost::RecordingServer::Options recorded;
            recorded.cameras = settings->cameras;
            recorded.recordedCameras = settings->cameras;
            recorded.framesPerSecond = settings->fps;
            recorded.archiveSize = 4u << 20;
            recorded.blockSize = 256u << 10;
            recordings.push_back(std::make_unique<testhost::RecordingServer>(hosts.back()->Host(), recorded));
        }
    } catch (const std::exception& e) {
        std::fprintf(stderr, "kx_livehosts: %s\n", e.what());
        return 1;
    }
    for (size_t h = 0; h < hosts.size(); ++h) {
        std::printf("host %zu port %u: entry name \"Test host %zu\", address 127.0.0.1, port %u, user operator, "
                    "password secret, %d cameras\n",
                    h + 1, static_cast<unsigned>(hosts[h]->Port()), h + 1, static_cast<unsigned>(hosts[h]->Port()),
                    settings->cameras);
    }
    std::printf("kx_livehosts: process %d; stop with SIGINT or SIGTERM; SIGUSR1 raises an alarm, SIGUSR2 sends "
                "sound\n",
                static_cast<int>(::getpid()));
    std::fflush(stdout);

    using Clock = std::chrono::steady_clock;
    AlarmRound alarms(hosts, settings->cameras);
    const auto start = Clock::now();
    auto nextAlarm = start + std::chrono::seconds(settings->alarmEverySeconds);
    auto nextSound = start + std::chrono::seconds(settings->soundEverySeconds);
    for (;;) {
        const timespec wait{0, 200 * 1000 * 1000};
        const int got = sigtimedwait(&signals, nullptr, &wait);
        if (got == SIGINT || got == SIGTERM) {
            break;
        }
        if (got == SIGUSR1) {
            alarms.Next();
        } else if (got == SIGUSR2) {
            SendSound(hosts);
        }
        const auto now = Clock::now();
        if (settings->alarmEverySeconds > 0 && now >= nextAlarm) {
            alarms.Next();
            nextAlarm = now + std::chrono::seconds(settings->alarmEverySeconds);
        }
        if (settings->soundEverySeconds > 0 && now >= nextSound) {
            SendSound(hosts);
            nextSound = now + std::chrono::seconds(settings->soundEverySeconds);
        }
    }
    std::printf("kx_livehosts: stopping\n");
    std::fflush(stdout);
    recordings.clear();
    hosts.clear();
    return 0;
}
