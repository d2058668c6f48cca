#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "platform/net/Socket.h"

namespace nettest {

// A listening TCP socket on 127.0.0.1 with a port the system picked.
struct Listener {
    plat::Socket socket;
    plat::SockAddrV4 address;

    explicit Listener(int backlog = 16) {
        EXPECT_TRUE(socket.Create(plat::SocketType::Tcp));
        EXPECT_TRUE(socket.Bind(plat::SockAddrV4::Loopback(0)));
        EXPECT_TRUE(socket.Listen(backlog));
        EXPECT_TRUE(socket.LocalAddress(address));
    }
};

// Both ends of one loopback TCP connection, connected with blocking calls.
struct ConnectedPair {
    plat::Socket client;
    plat::Socket server;
};

inline ConnectedPair MakeConnectedPair() {
    Listener listener;
    ConnectedPair pair;
    EXPECT_TRUE(pair.client.Create(plat::SocketType::Tcp));
    EXPECT_TRUE(pair.client.Connect(listener.address));
    pair.server = listener.socket.Accept();
    EXPECT_TRUE(pair.server.IsValid());
    return pair;
}

// A loopback port on which nothing listens (taken and let go again).
inline plat::SockAddrV4 UnusedLoopbackAddress() {
    plat::Socket probe = plat::Socket::CreateTcp();
    EXPECT_TRUE(probe.Bind(plat::SockAddrV4::Loopback(0)));
    plat::SockAddrV4 address;
    EXPECT_TRUE(probe.LocalAddress(address));
    return address;
}

inline int SendText(plat::Socket& socket, const std::string& text) {
    return socket.Send(text.data(), text.size());
}

inline std::string RecvText(plat::Socket& socket, std::size_t maxBytes = 4096) {
    std::string buffer(maxBytes, '\0');
    const int n = socket.Recv(buffer.data(), buffer.size());
    return n > 0 ? buffer.substr(0, static_cast<std::size_t>(n)) : std::string();
}

} // namespace nettest
