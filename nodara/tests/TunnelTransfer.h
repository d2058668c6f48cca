/*
 * Payload turns a seed into repeatable bytes, so a test can prepare both directions in advance and
 * compare what an exchange returns with what the other side sent. Each peer calls the exchange
 * that matches its tunnel type, and the two calls must overlap, because each one takes in what the
 * other sends. A timeout or a broken connection is not signalled separately: the returned vector
 * just comes back short. The socket stays open for the caller to close.
 */
#pragma once

// Moves a payload each way over a fresh tunnel socket at once and returns what arrived, for the
// end-to-end tunnel tests. UDP runs a small go-back-N window with acknowledgements, so that the
// check is byte-exact over datagrams; anything that is not one of its packets (a late probe) is
// dropped.

#include "nodara/types/IPEndPoint.h"

#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <thread>
#include <vector>

namespace nodaratest {

inline std::vector<uint8_t> Payload(size_t size, uint32_t seed) {
    std::vector<uint8_t> out(size);
    // Xorshift never leaves a zero state, so small seeds are spread to distant nonzero starts:
    // seed 1 begins at 2654435762.
    uint32_t x = seed * 2654435761u + 1;
    for (auto& b : out) {
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        b = static_cast<uint8_t>(x);
    }
    return out;
}

inline std::vector<uint8_t> TcpExchange(int socket, const std::vector<uint8_t>& out, size_t expected, int timeoutMs) {
    // Sending has its own thread because two peers that both wrote a large payload before reading
    // could fill the socket buffers and block each other.
    std::thread sender([&] {
        size_t sent = 0;
        while (sent < out.size()) {
            const ssize_t n = ::send(socket, out.data() + sent, out.size() - sent, MSG_NOSIGNAL);
            if (n <= 0) {
                return;
            }
            sent += static_cast<size_t>(n);
        }
    });
    std::vector<uint8_t> in;
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    uint8_t buffer[65536];
    while (in.size() < expected && std::chrono::steady_clock::now() < end) {
        pollfd p{socket, POLLIN, 0};
        if (::poll(&p, 1, 100) <= 0) {
            continue;
        }
        const ssize_t n = ::recv(socket, buffer, std::min(sizeof(buffer), expected - in.size()), 0);
        if (n <= 0) {
            break;
        }
        in.insert(in.end(), buffer, buffer + n);
    }
    sender.join();
    return in;
}

inline std::vector<uint8_t> UdpExchange(int socket, const nodaralib::IPEndPoint& remote, const std::vector<uint8_t>& out,
                                        size_t expected, int timeoutMs) {
    constexpr size_t kChunk = 1000;
    constexpr uint32_t kWindow = 48;
    const uint8_t magic[4] = {'K', 'X', 'T', '1'};
    // Rounds up: 1048576 bytes make 1049 packets, the last carrying 576 bytes.
    const uint32_t total = static_cast<uint32_t>((out.size() + kChunk - 1) / kChunk);
    const sockaddr_in to = remote.get_sockaddr_in();
    auto sendPacket = [&](uint8_t kind, uint32_t seq, const uint8_t* data, size_t n) {
        uint8_t packet[9 + kChunk];
        std::memcpy(packet, magic, 4);
        packet[4] = kind;
        std::memcpy(packet + 5, &seq, 4);
        if (n > 0) {
            std::memcpy(packet + 9, data, n);
        }
        ::sendto(socket, packet, 9 + n, MSG_NOSIGNAL, reinterpret_cast<const sockaddr*>(&to), sizeof(to));
    };
    std::vector<uint8_t> in;
    // base is the first packet not yet acknowledged, next the one to send, and expectedSeq the
    // number of packets taken in order, which is also what an acknowledgement carries.
    uint32_t base = 0;
    uint32_t next = 0;
    uint32_t expectedSeq = 0;
    auto lastProgress = std::chrono::steady_clock::now();
    auto doneSince = std::chrono::steady_clock::time_point{};
    const auto end = lastProgress + std::chrono::milliseconds(timeoutMs);
    while (std::chrono::steady_clock::now() < end) {
        const bool finished = base >= total && in.size() >= expected;
        const auto now = std::chrono::steady_clock::now();
        if (finished) {
            // Leaving at once could strand the peer: if the last acknowledgement was lost, it
            // keeps resending and only this loop can answer. 600 ms spans several of its 60 ms
            // resend rounds.
            if (doneSince == std::chrono::steady_clock::time_point{}) {
                doneSince = now;
            } else if (now - doneSince > std::chrono::milliseconds(600)) {
                break;
            }
        }
        while (next < total && next < base + kWindow) {
            const size_t offset = static_cast<size_t>(next) * kChunk;
            sendPacket('D', next, out.data() + offset, std::min(kChunk, out.size() - offset));
            ++next;
        }
        // After 60 ms without a new acknowledgement the next pass resends from base; resetting
        // lastProgress gives that round its own 60 ms.
        if (base < total && now - lastProgress > std::chrono::milliseconds(60)) {
            next = base;
            lastProgress = now;
        }
        pollfd p{socket, POLLIN, 0};
        if (::poll(&p, 1, 5) <= 0) {
            continue;
        }
        // The bound returns control to the window and the timers even when datagrams keep coming.
        for (int i = 0; i < 64; ++i) {
            uint8_t packet[9 + kChunk];
            const ssize_t n = ::recv(socket, packet, sizeof(packet), MSG_DONTWAIT);
            if (n < 9 || std::memcmp(packet, magic, 4) != 0) {
                if (n < 0) {
                    break;
                }
                continue;
            }
            uint32_t seq = 0;
            std::memcpy(&seq, packet + 5, 4);
            if (packet[4] == 'D') {
                if (seq == expectedSeq) {
                    in.insert(in.end(), packet + 9, packet + n);
                    ++expectedSeq;
                }
                // Gaps and duplicates are answered too: with 0 to 4 taken and 5 lost, packet 6 is
                // dropped and answered with 5. A repeated answer also makes up for a lost one.
                sendPacket('A', expectedSeq, nullptr, 0);
            } else if (packet[4] == 'A' && seq > base) {
                // One acknowledgement covers everything before it, so base may jump several
                // packets; stale ones do not postpone the resend.
                base = seq;
                lastProgress = std::chrono::steady_clock::now();
            }
        }
    }
    return in;
}

} // namespace nodaratest
