#include <gtest/gtest.h>

#include <atomic>
#include <csignal>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <pthread.h>
#include <unistd.h>

#include "platform/net/Poll.h"
#include "platform/net/Socket.h"
#include "platform/net/SocketError.h"
#include "platform/net/tests/LoopbackHelpers.h"

namespace {

using nettest::ConnectedPair;
using nettest::Listener;
using nettest::MakeConnectedPair;

// Catches a broken connect/accept path, swapped local and peer addresses, or data
// lost between the two ends.
TEST(Socket, ConnectAcceptAndExchange) {
    Listener listener;
    plat::Socket client = plat::Socket::CreateTcp();
    ASSERT_TRUE(client.Connect(listener.address)) << plat::WsaGetLastError();
    plat::SockAddrV4 peerSeenByServer;
    plat::Socket server = listener.socket.Accept(&peerSeenByServer);
    ASSERT_TRUE(server.IsValid());

    plat::SockAddrV4 clientLocal, clientPeer;
    ASSERT_TRUE(client.LocalAddress(clientLocal));
    ASSERT_TRUE(client.PeerAddress(clientPeer));
    EXPECT_EQ(clientPeer, listener.address);
    EXPECT_EQ(peerSeenByServer, clientLocal);

    EXPECT_EQ(nettest::SendText(client, "hello host"), 10);
    ASSERT_EQ(plat::WaitReadable(server.Fd(), 5000), plat::PollResult::Ready);
    EXPECT_EQ(server.BytesAvailable(), 10);
    EXPECT_EQ(nettest::RecvText(server), "hello host");
    EXPECT_EQ(nettest::SendText(server, "answer"), 6);
    EXPECT_EQ(nettest::RecvText(client), "answer");
}

// Catches the connect failures reported with the wrong number: refused is 10061 for a
// blocking connect, for a connect with time-out and for a non-blocking one.
TEST(Socket, ConnectRefused) {
    const plat::SockAddrV4 nobody = nettest::UnusedLoopbackAddress();

    plat::Socket blocking = plat::Socket::CreateTcp();
    EXPECT_FALSE(blocking.Connect(nobody));
    EXPECT_EQ(plat::WsaGetLastError(), plat::WSAECONNREFUSED);

    plat::Socket timed = plat::Socket::CreateTcp();
    EXPECT_FALSE(timed.ConnectWithTimeout(nobody, 5000));
    EXPECT_EQ(plat::WsaGetLastError(), plat::WSAECONNREFUSED);
    EXPECT_FALSE(timed.IsNonBlocking()); // mode restored

    plat::Socket async = plat::Socket::CreateTcp();
    if (!async.ConnectNonBlocking(nobody) && plat::WsaGetLastError() == plat::WSAEWOULDBLOCK) {
        EXPECT_FALSE(async.WaitConnected(5000));
    }
    EXPECT_EQ(plat::WsaGetLastError(), plat::WSAECONNREFUSED);
}

// Catches a non-blocking connect that waits past its time-out or reports a time-out
// as something else. A listener with a full backlog drops further connection
// requests, so one of the extra connects cannot complete.
TEST(Socket, NonBlockingConnectTimesOut) {
    Listener listener(0);
    std::vector<plat::Socket> clients;
    bool sawTimeout = false;
    for (int i = 0; i < 16 && !sawTimeout; ++i) {
        plat::Socket& client = clients.emplace_back(plat::Socket::CreateTcp());
        if (client.ConnectNonBlocking(listener.address)) {
            continue;
        }
        ASSERT_EQ(plat::WsaGetLastError(), plat::WSAEWOULDBLOCK);
        if (!client.WaitConnected(200)) {
            EXPECT_EQ(plat::WsaGetLastError(), plat::WSAETIMEDOUT);
            sawTimeout = true;
        }
    }
    EXPECT_TRUE(sawTimeout);
}

// Catches non-blocking calls that block or report anything but "would block" (10035),
// which the host transport treats as the normal case.
TEST(Socket, WouldBlockIs10035) {
    ConnectedPair pair = MakeConnectedPair();
    ASSERT_TRUE(pair.client.SetNonBlocking(true));
    EXPECT_TRUE(pair.client.IsNonBlocking());
    char buffer[16];
    EXPECT_EQ(pair.client.Recv(buffer, sizeof(buffer)), plat::kSocketError);
    EXPECT_EQ(plat::WsaGetLastError(), plat::WSAEWOULDBLOCK);

    Listener listener;
    ASSERT_TRUE(listener.socket.SetNonBlocking(true));
    EXPECT_FALSE(listener.socket.Accept().IsValid());
    EXPECT_EQ(plat::WsaGetLastError(), plat::WSAEWOULDBLOCK);

    // Fill the send side until it refuses.
    ASSERT_TRUE(pair.client.SetSendBufferSize(4096));
    std::vector<char> chunk(65536, 'x');
    int result = 0;
    for (int i = 0; i < 10000 && result != plat::kSocketError; ++i) {
        result = pair.client.Send(chunk.data(), chunk.size());
    }
    EXPECT_EQ(result, plat::kSocketError);
    EXPECT_EQ(plat::WsaGetLastError(), plat::WSAEWOULDBLOCK);
}

// Catches a bind that silently shares a port in use (10048 expected).
TEST(Socket, AddressInUse) {
    Listener listener;
    plat::Socket second = plat::Socket::CreateTcp();
    EXPECT_FALSE(second.Bind(listener.address));
    EXPECT_EQ(plat::WsaGetLastError(), plat::WSAEADDRINUSE);
}

// Catches a send that kills the process with SIGPIPE, or a reset reported wrongly,
// when the peer has reset the connection.
TEST(Socket, SendAfterPeerResetFailsWithoutSignal) {
    ConnectedPair pair = MakeConnectedPair();
    ASSERT_TRUE(pair.server.SetLinger(0));
    pair.server.Close(); // RST
    ASSERT_EQ(plat::WaitReadable(pair.client.Fd(), 5000), plat::PollResult::Ready);
    int result = 0;
    for (int i = 0; i < 100 && result != plat::kSocketError; ++i) {
        result = nettest::SendText(pair.client, "still there?");
    }
    EXPECT_EQ(result, plat::kSocketError);
    EXPECT_EQ(plat::WsaGetLastError(), plat::WSAECONNRESET);
}

// Catches a gathered send that reorders or drops buffers.
TEST(Socket, SendMsgGathersBuffers) {
    ConnectedPair pair = MakeConnectedPair();
    const std::string a = "length", b = "|", c = "body bytes";
    const plat::ConstBuffer buffers[] = {
        {a.data(), a.size()}, {b.data(), b.size()}, {nullptr, 0}, {c.data(), c.size()}};
    ASSERT_EQ(pair.client.SendMsg(buffers), 17);
    std::string received;
    while (received.size() < 17) {
        ASSERT_EQ(plat::WaitReadable(pair.server.Fd(), 5000), plat::PollResult::Ready);
        received += nettest::RecvText(pair.server);
    }
    EXPECT_EQ(received, "length|body bytes");
}

// Catches datagram calls that lose the sender's address or the payload.
TEST(Socket, UdpSendToRecvFrom) {
    plat::Socket receiver = plat::Socket::CreateUdp();
    ASSERT_TRUE(receiver.Bind(plat::SockAddrV4::Loopback(0)));
    plat::SockAddrV4 receiverAddress;
    ASSERT_TRUE(receiver.LocalAddress(receiverAddress));

    plat::Socket sender = plat::Socket::CreateUdp();
    ASSERT_TRUE(sender.Bind(plat::SockAddrV4::Loopback(0)));
    plat::SockAddrV4 senderAddress;
    ASSERT_TRUE(sender.LocalAddress(senderAddress));
    ASSERT_EQ(sender.SendTo("ping", 4, receiverAddress), 4);

    const std::string tail = "+gathered";
    const plat::ConstBuffer buffers[] = {{"pong", 4}, {tail.data(), tail.size()}};
    ASSERT_EQ(sender.SendMsg(buffers, &receiverAddress), 13);

    char buffer[64] = {};
    plat::SockAddrV4 from;
    ASSERT_EQ(plat::WaitReadable(receiver.Fd(), 5000), plat::PollResult::Ready);
    ASSERT_EQ(receiver.RecvFrom(buffer, sizeof(buffer), &from), 4);
    EXPECT_EQ(std::string(buffer, 4), "ping");
    EXPECT_EQ(from, senderAddress);
    ASSERT_EQ(plat::WaitReadable(receiver.Fd(), 5000), plat::PollResult::Ready);
    ASSERT_EQ(receiver.RecvFrom(buffer, sizeof(buffer), nullptr), 13);
    EXPECT_EQ(std::string(buffer, 13), "pong+gathered");
}

// Catches option helpers that fail on valid sockets or do not take effect.
TEST(Socket, OptionHelpers) {
    plat::Socket tcp = plat::Socket::CreateTcp();
    EXPECT_TRUE(tcp.SetKeepAlive(true));
    EXPECT_TRUE(tcp.SetDontLinger());
    EXPECT_TRUE(tcp.SetLinger(5));
    EXPECT_TRUE(tcp.SetReuseAddress(true));
    EXPECT_TRUE(tcp.SetNoDelay(true));
    EXPECT_TRUE(tcp.SetTtl(32));
    EXPECT_TRUE(tcp.SetReceiveTimeout(1000));
    EXPECT_TRUE(tcp.SetReceiveBufferSize(65535));
    EXPECT_TRUE(tcp.SetSendBufferSize(65535));
    EXPECT_GE(tcp.ReceiveBufferSize(), 65535);
    EXPECT_GE(tcp.SendBufferSize(), 65535);
    EXPECT_EQ(tcp.PendingError(), 0);

    plat::Socket udp = plat::Socket::CreateUdp();
    EXPECT_TRUE(udp.SetBroadcast(true));
    EXPECT_TRUE(udp.SetMulticastLoop(true));
    EXPECT_TRUE(udp.SetMulticastTtl(4));
    EXPECT_TRUE(udp.SetMulticastInterface(0));
}

// Catches a blocking receive with SO_RCVTIMEO that hangs or reports the time-out as
// "would block" instead of 10060.
TEST(Socket, ReceiveTimeout) {
    ConnectedPair pair = MakeConnectedPair();
    ASSERT_TRUE(pair.client.SetReceiveTimeout(50));
    char buffer[8];
    EXPECT_EQ(pair.client.Recv(buffer, sizeof(buffer)), plat::kSocketError);
    EXPECT_EQ(plat::WsaGetLastError(), plat::WSAETIMEDOUT);
}

std::atomic<int> g_signalsSeen{0};
void CountSignal(int) {
    g_signalsSeen.fetch_add(1);
}

// Catches a blocking receive that gives up with 10004 when a signal interrupts it.
TEST(Socket, ReceiveSurvivesSignals) {
    struct sigaction action {};
    struct sigaction previous {};
    action.sa_handler = CountSignal; // no SA_RESTART: the call really is interrupted
    sigemptyset(&action.sa_mask);
    ASSERT_EQ(sigaction(SIGUSR1, &action, &previous), 0);

    ConnectedPair pair = MakeConnectedPair();
    std::atomic<bool> started{false};
    std::string received;
    int error = -1;
    std::thread reader([&] {
        started = true;
        received = nettest::RecvText(pair.server);
        error = plat::WsaGetLastError();
    });
    while (!started) {
        std::this_thread::yield();
    }
    g_signalsSeen = 0;
    for (int i = 0; i < 5000 && g_signalsSeen < 3; ++i) {
        pthread_kill(reader.native_handle(), SIGUSR1);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ASSERT_EQ(nettest::SendText(pair.client, "after signals"), 13);
    reader.join();
    sigaction(SIGUSR1, &previous, nullptr);
    EXPECT_GE(g_signalsSeen.load(), 3);
    EXPECT_EQ(received, "after signals");
    EXPECT_EQ(error, 0);
}

// Catches ownership faults: a moved-from socket that still closes the descriptor, a
// destructor that leaks it, or Release that closes it.
TEST(Socket, OwnershipMoveAdoptRelease) {
    plat::Socket first = plat::Socket::CreateTcp();
    const int fd = first.Fd();
    plat::Socket second = std::move(first);
    EXPECT_FALSE(first.IsValid());
    EXPECT_EQ(second.Fd(), fd);
    EXPECT_NE(::fcntl(fd, F_GETFD), -1);

    const int released = second.Release();
    EXPECT_EQ(released, fd);
    EXPECT_FALSE(second.IsValid());
    EXPECT_NE(::fcntl(fd, F_GETFD), -1); // still open
    {
        plat::Socket adopter;
        adopter.Adopt(released);
        EXPECT_EQ(adopter.Fd(), fd);
    }
    EXPECT_EQ(::fcntl(fd, F_GETFD), -1); // closed by the adopter's destructor
}

// Catches operations on an empty socket that crash or report success.
TEST(Socket, EmptySocketFailsWithNotASocket) {
    plat::Socket none;
    char buffer[4] = {};
    EXPECT_EQ(none.Send(buffer, 4), plat::kSocketError);
    EXPECT_EQ(plat::WsaGetLastError(), plat::WSAENOTSOCK);
    EXPECT_EQ(none.Recv(buffer, 4), plat::kSocketError);
    EXPECT_FALSE(none.Connect(plat::SockAddrV4::Loopback(1)));
    EXPECT_FALSE(none.Shutdown());
    EXPECT_FALSE(none.SetKeepAlive(true));
    EXPECT_EQ(none.BytesAvailable(), plat::kSocketError);
    EXPECT_EQ(plat::WsaGetLastError(), plat::WSAENOTSOCK);
}

// Catches waits that ignore their time-out, miss readiness, or mark the wrong
// descriptor ready.
TEST(Poll, WaitsAndReportsWhichIsReady) {
    ConnectedPair one = MakeConnectedPair();
    ConnectedPair two = MakeConnectedPair();
    EXPECT_EQ(plat::WaitReadable(one.server.Fd(), 20), plat::PollResult::TimedOut);
    EXPECT_EQ(plat::WsaGetLastError(), plat::WSAETIMEDOUT);
    EXPECT_EQ(plat::WaitWritable(one.client.Fd(), 1000), plat::PollResult::Ready);

    ASSERT_EQ(nettest::SendText(two.client, "x"), 1);
    plat::PollItem items[] = {{one.server.Fd(), plat::kPollRead, 0}, {two.server.Fd(), plat::kPollRead, 0}};
    ASSERT_EQ(plat::PollMany(items, 5000), plat::PollResult::Ready);
    EXPECT_EQ(items[0].ready, 0u);
    EXPECT_EQ(items[1].ready, plat::kPollRead);

    EXPECT_EQ(plat::WaitReadable(-1, 10), plat::PollResult::Failed);
    EXPECT_EQ(plat::WsaGetLastError(), plat::WSAENOTSOCK);
}

} // namespace
