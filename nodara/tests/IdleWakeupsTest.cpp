// What a connected connection manager costs while nothing happens: its threads must sleep until
// their next deadline instead of polling.

#include "nodara/tests/ManagerHarness.h"

#include <gtest/gtest.h>

#include <chrono>
#include <dirent.h>
#include <fstream>
#include <string>
#include <thread>

using namespace nodaralib;
using nodaratest::Client;
using nodaratest::Rendezvous;

namespace {

// Voluntary context switches of every thread of this process: each wake-up of a thread that
// then sleeps again counts one.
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

} // namespace

// Catches manager, dispatcher or handshake threads that wake every millisecond or so while
// idle (about 1,600 to 2,600 wake-ups a second before they waited for their deadlines).
TEST(IdleWakeups, ConnectedManagerSleepsOverTcpAndUdp) {
    Rendezvous server;
    for (ConnectionType type : {ConnectionType::TCP, ConnectionType::UDP}) {
        SCOPED_TRACE(type == ConnectionType::TCP ? "TCP" : "UDP");
        Client client(server.EndPoint());
        client.Open(type);
        ASSERT_TRUE(client.WaitOpened());
        // The checks after login (STUN, port control) come and go first.
        std::this_thread::sleep_for(std::chrono::milliseconds(1500));
        const uint64_t before = VoluntarySwitches();
        const auto start = std::chrono::steady_clock::now();
        std::this_thread::sleep_for(std::chrono::seconds(3));
        const double seconds =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        const double perSecond = static_cast<double>(VoluntarySwitches() - before) / seconds;
        std::printf("idle wake-ups over %s: %.1f/s\n", type == ConnectionType::TCP ? "TCP" : "UDP", perSecond);
        EXPECT_LE(perSecond, 20.0);
        EXPECT_EQ(ConnectionManagerStatus::Connected, client.manager->GetStatus());
    }
}
