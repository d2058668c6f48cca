#pragma once

// What the desk's benches share: the processor time of this process's threads
// read from /proc, the main window a session reports to, and a connected pair
// of loopback TCP sockets.

#include "bench/support/SessionBenchSupport.h"

#include <arpa/inet.h>
#include <dirent.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <set>
#include <string>
#include <utility>

namespace benchview {

// Processor time of one thread of this process, in seconds (0 when it is gone).
inline double ThreadCpuSeconds(int tid) {
    std::ifstream in("/proc/self/task/" + std::to_string(tid) + "/schedstat");
    unsigned long long ns = 0;
    return (in >> ns) ? static_cast<double>(ns) * 1e-9 : 0.0;
}

// The ids of this process's threads now.
inline std::set<int> Threads() {
    std::set<int> tids;
    if (DIR* dir = opendir("/proc/self/task")) {
        while (const dirent* e = readdir(dir)) {
            if (e->d_name[0] != '.') {
                tids.insert(std::atoi(e->d_name));
            }
        }
        closedir(dir);
    }
    return tids;
}

inline double SumCpu(const std::set<int>& tids) {
    double sum = 0;
    for (int tid : tids) {
        sum += ThreadCpuSeconds(tid);
    }
    return sum;
}

using benchsupport::BenchMainWindow;

// Both ends of a loopback TCP connection: the connecting one and the accepted one.
inline std::pair<int, int> ConnectedLoopbackPair() {
    const int listener = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    ::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address);
    ::listen(listener, 1);
    ::getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length);
    const int connecting = ::socket(AF_INET, SOCK_STREAM, 0);
    ::connect(connecting, reinterpret_cast<sockaddr*>(&address), sizeof address);
    const int accepted = ::accept(listener, nullptr, nullptr);
    ::close(listener);
    return {connecting, accepted};
}

} // namespace benchview
