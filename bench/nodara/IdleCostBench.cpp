// What NodaraLib costs while nothing happens: wake-ups a second (voluntary context switches of
// all threads) and CPU share of a connection manager whose rendezvous server is down (the desk
// with nothing connected), and of one connected over TCP and over UDP to the emulated
// rendezvous server (tools/checkpoint/rendezvous_server.py). One run; the machine's load is
// printed with the figures.
#include "nodara/tests/ManagerHarness.h"

#include <chrono>
#include <cstdio>
#include <dirent.h>
#include <fstream>
#include <string>
#include <sys/resource.h>
#include <thread>

using namespace nodaralib;

namespace {

constexpr auto kSettle = std::chrono::milliseconds(1500);
constexpr auto kWindow = std::chrono::seconds(5);

uint64_t VoluntarySwitches() {
    uint64_t total = 0;
    DIR* tasks = ::opendir("/proc/self/task");
    if (tasks == nullptr) {
        return 0;
    }
    while (const dirent* task = ::readdir(tasks)) {
        if (task->d_name[0] == '.') {
            continue;
        }
        std::ifstream status(std::string("/proc/self/task/") + task->d_name + "/status");
        std::string line;
        while (std::getline(status, line)) {
            if (line.rfind("voluntary_ctxt_switches:", 0) == 0) {
                total += std::stoull(line.substr(line.find(':') + 1));
            }
        }
    }
    ::closedir(tasks);
    return total;
}

double CpuSeconds() {
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

void Measure(const char* what) {
    std::this_thread::sleep_for(kSettle);
    const uint64_t switches = VoluntarySwitches();
    const double cpu = CpuSeconds();
    const auto start = std::chrono::steady_clock::now();
    std::this_thread::sleep_for(kWindow);
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    std::printf("%-40s %8.1f wake-ups/s %6.2f %% of a core\n", what,
                static_cast<double>(VoluntarySwitches() - switches) / seconds,
                100.0 * (CpuSeconds() - cpu) / seconds);
}

} // namespace

int main() {
    double load[3] = {};
    ::getloadavg(load, 3);
    std::printf("load average %.2f %.2f %.2f, %u cores\n", load[0], load[1], load[2],
                std::thread::hardware_concurrency());
    {
        // A port where nothing listens: the session cannot open, the manager stays.
        nodaratest::Client client(IPEndPoint("127.0.0.1", 9));
        try {
            client.Open(ConnectionType::TCP);
        } catch (const std::exception&) {
        }
        Measure("rendezvous server down (nothing connected)");
    }
    nodaratest::Rendezvous server;
    for (ConnectionType type : {ConnectionType::TCP, ConnectionType::UDP}) {
        nodaratest::Client client(server.EndPoint());
        client.Open(type);
        if (!client.WaitOpened()) {
            std::printf("session over %s did not open\n", type == ConnectionType::TCP ? "TCP" : "UDP");
            continue;
        }
        Measure(type == ConnectionType::TCP ? "connected over TCP" : "connected over UDP");
    }
    return 0;
}
