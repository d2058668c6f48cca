#pragma once

#include "client/hostcomm/CommandCode.h"
#include "tools/testhost/TestHost.h"

#include <algorithm>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace hostcomm_test {

inline std::vector<uint8_t> U32(uint32_t v) {
    return {static_cast<uint8_t>(v), static_cast<uint8_t>(v >> 8), static_cast<uint8_t>(v >> 16),
            static_cast<uint8_t>(v >> 24)};
}
inline std::vector<uint8_t> Prefixed(uint32_t length, const std::vector<uint8_t>& bytes) {
    std::vector<uint8_t> out = U32(length);
    out.insert(out.end(), bytes.begin(), bytes.end());
    return out;
}

// An update server from the exchange's byte table, on a free loopback port:
// it accepts the login (twice, as some servers do), sends the version list,
// and serves the file in blocks of 400 bytes, T = blocks - 1. Its handlers run
// on the host's reader thread; what they record is read through the lock, and
// they are gone (none running) once the server is.
class UpdateServer {
public:
    explicit UpdateServer(testhost::TestHost& host, std::string versions, std::vector<uint8_t> file)
        : m_host(host), m_versions(std::move(versions)), m_file(std::move(file)) {
        host.OnCommand(CMD_LOGIN, [](testhost::TestHost& h, const testhost::HostFrame&) {
            h.SendCommand(CMD_LOGINACCEPTED);
            h.SendCommand(CMD_LOGINACCEPTED);
        });
        host.OnCommand(CMD_GETREADME, [this](testhost::TestHost& h, const testhost::HostFrame&) {
            h.SendCommand(CMD_GETREADME, Prefixed(static_cast<uint32_t>(m_versions.size()),
                                                  std::vector<uint8_t>(m_versions.begin(), m_versions.end())));
        });
        host.OnCommand(CMD_GETFILE, [this](testhost::TestHost& h, const testhost::HostFrame& f) {
            if (f.body.size() >= 5) {
                const uint32_t n = f.body[1] | f.body[2] << 8 | f.body[3] << 16 | static_cast<uint32_t>(f.body[4]) << 24;
                std::lock_guard lock(m_lock);
                m_requestedName.assign(f.body.begin() + 5,
                                       f.body.begin() + 5 + std::min<size_t>(n, f.body.size() - 5));
            }
            h.SendCommand(CMD_BLOCKNUMBER, U32(blockCountOverride ? *blockCountOverride : Blocks() - 1));
        });
        host.OnCommand(CMD_BLOCKNUMBER, [this](testhost::TestHost& h, const testhost::HostFrame& f) {
            const uint32_t block = f.body[1] | f.body[2] << 8 | f.body[3] << 16 | static_cast<uint32_t>(f.body[4]) << 24;
            {
                std::lock_guard lock(m_lock);
                m_requested.push_back(block);
            }
            const size_t start = std::min<size_t>((block - 1) * 400, m_file.size());
            const std::vector<uint8_t> chunk(m_file.begin() + static_cast<long>(start),
                                             m_file.begin() + static_cast<long>(std::min(start + 400, m_file.size())));
            h.SendCommand(CMD_GETFILE, Prefixed(lieAboutLength ? 100000 : static_cast<uint32_t>(chunk.size()), chunk));
        });
    }
    ~UpdateServer() {
        for (const uint8_t code : {CMD_LOGIN, CMD_GETREADME, CMD_GETFILE, CMD_BLOCKNUMBER}) {
            m_host.OnCommand(code, {}); // waits for a handler of the code that is running
        }
    }
    UpdateServer(const UpdateServer&) = delete;
    UpdateServer& operator=(const UpdateServer&) = delete;

    uint32_t Blocks() const { return static_cast<uint32_t>((m_file.size() + 399) / 400); }
    // The blocks the client asked for, in order, and the file name it asked for.
    std::vector<uint32_t> Requested() const {
        std::lock_guard lock(m_lock);
        return m_requested;
    }
    std::string RequestedName() const {
        std::lock_guard lock(m_lock);
        return m_requestedName;
    }

    // Set before the client connects.
    std::optional<uint32_t> blockCountOverride;
    bool lieAboutLength = false;

private:
    mutable std::mutex m_lock;
    std::vector<uint32_t> m_requested;
    std::string m_requestedName;
    testhost::TestHost& m_host;
    std::string m_versions;
    std::vector<uint8_t> m_file;
};

} // namespace hostcomm_test
