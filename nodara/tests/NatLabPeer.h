#pragma once

// Pieces shared by the end-to-end handshake tests that run each peer inside a NetLab namespace
// against the emulated handshake server (tools/handshake/handshake_server.py on 192.0.2.10:7000).

#include "nodara/handshake/HandshakeWorker.h"
#include "nodara/types/Guid.h"

#include <fcntl.h>
#include <sched.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <string>

namespace nodaratest {

// Moves the calling thread into the named namespace; the threads it starts afterwards inherit it.
inline bool EnterNamespace(const std::string& ns) {
    const int fd = ::open(("/run/netns/" + ns).c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0 || ::setns(fd, CLONE_NEWNET) != 0) {
        if (fd >= 0) {
            ::close(fd);
        }
        return false;
    }
    ::close(fd);
    return true;
}

// A request to the lab's handshake server.
inline nodaralib::HandshakeRequest LabRequest(const nodaralib::Guid& handshakeId, int sessionToken, int type,
                                              int role) {
    nodaralib::HandshakeRequest request;
    request.handshakeEndPoint = nodaralib::IPEndPoint("192.0.2.10", 7000);
    request.handshakeId = handshakeId;
    request.sessionToken = sessionToken;
    request.transactionId = nodaralib::Guid::NewGuid();
    request.connectionType = type;
    request.role = role;
    return request;
}

// The server's events in order, relay lines left out, e.g. "intro;intro;env;...". With
// countEnvPorts an environment report shows how many ports it carried: "env(6);".
inline std::string ServerEvents(bool countEnvPorts = false) {
    std::ifstream log("/run/lab/hs.log");
    std::string line;
    std::string out;
    while (std::getline(log, line)) {
        if (line.rfind("relay", 0) == 0) {
            continue;
        }
        out += line.substr(0, line.find(' '));
        if (countEnvPorts && line.rfind("env", 0) == 0) {
            out += "(" + std::to_string(std::count(line.begin(), line.end(), ',') + 1) + ")";
        }
        out += ";";
    }
    return out;
}

} // namespace nodaratest
