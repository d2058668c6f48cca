#include "client/core/LogFile.h"
#include "client/hostcomm/CommClient.h"
#include "client/hostcomm/CommProtocol.h"
#include "client/hostcomm/CommandCode.h"
#include "client/hostcomm/IPProtocol.h"
#include "client/hostcomm/InfoCmd.h"
#include "client/hostcomm/WindowMessages.h"
#include "client/hostcomm/tests/TestSupport.h"
#include "tools/testhost/TestHost.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <fstream>
#include <mutex>
#include <sstream>
#include <stdexcept>
#include <thread>
#include <utility>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

using hostcomm_test::Hex;
using hostcomm_test::MainWindowSpy;
using hostcomm_test::RecordingClient;
using testhost::MakeFrame;
using testhost::TestHost;

namespace {

using Clock = std::chrono::steady_clock;

int64_t MsSince(Clock::time_point start) {
    return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
}

// A listening socket on a free loopback port and the port; -1 when the
// system refuses one.
std::pair<int, uint16_t> ListenOnLoopback() {
    const int listener = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (listener < 0 || ::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(listener, 1) != 0 || ::getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        if (listener >= 0) {
            ::close(listener);
        }
        return {-1, 0};
    }
    return {listener, ntohs(address.sin_port)};
}

// Both ends of a loopback TCP connection: ours and the peer's (-1 on failure).
std::pair<int, int> ConnectedLoopbackPair() {
    const auto [listener, port] = ListenOnLoopback();
    if (listener < 0) {
        return {-1, -1};
    }
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(port);
    const int ours = ::socket(AF_INET, SOCK_STREAM, 0);
    const bool connected = ours >= 0 && ::connect(ours, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    const int peer = connected ? ::accept(listener, nullptr, nullptr) : -1;
    ::close(listener);
    return {ours, peer};
}

// The user-interface thread of a test: a loop, the main window, a host.
class TcpEngine : public ::testing::Test {
protected:
    // Connects `client` to the host and waits for the connect notification.
    void ConnectTo(RecordingClient& client, TestHost& to) {
        ASSERT_TRUE(client.Connect("127.0.0.1", 0, to.Port(), false));
        ASSERT_TRUE(loop.RunUntil([&] { return client.connected.load(); }, 5000));
        ASSERT_TRUE(to.WaitForClient(5000));
    }
    bool WaitForMessage(plat::UINT message, uint32_t timeoutMs = 5000) {
        return loop.RunUntil([&] { return spy.Has(message); }, timeoutMs);
    }
    const plat::Message* Find(plat::UINT message) const {
        for (const plat::Message& m : spy.messages) {
            if (m.message == message) {
                return &m;
            }
        }
        return nullptr;
    }
    static plat::LPARAM Param(const CCommClient& client) { return client.ClientParam(); }

    plat::MessageLoop loop;
    MainWindowSpy spy;
    TestHost host;
};

int GetIntOption(int fd, int option) {
    int value = 0;
    socklen_t length = sizeof value;
    getsockopt(fd, SOL_SOCKET, option, &value, &length);
    return value;
}

} // namespace

// Catches a missing or malformed keep-alive, or one sent before the line has
// been idle for the full time.
TEST_F(TcpEngine, IdleConnectionGetsKeepAliveAfterFiveSeconds) {
    RecordingClient client;
    const auto start = Clock::now();
    ConnectTo(client, host);
    ASSERT_TRUE(loop.RunUntil([&] { return !host.ReceivedBytes().empty(); }, 8000));
    EXPECT_GE(MsSince(start), 4900);
    loop.RunUntil([] { return false; }, static_cast<uint32_t>(std::max<int64_t>(0, 5200 - MsSince(start))));
    EXPECT_EQ(Hex(host.ReceivedBytes()), "03 00 00 00 01 26 00");
    EXPECT_EQ(client.GetSentTotal(), 7u);
}

// Catches a frame dispatched before it is complete, twice, or lost when it
// trickles in one byte per receive.
TEST_F(TcpEngine, FrameArrivingByteByByteIsDispatchedOnce) {
    RecordingClient client;
    ConnectTo(client, host);
    const std::vector<uint8_t> frame =
        MakeFrame(1, std::vector<uint8_t>{CMD_HOSTVERSION, 0xAE, 0x47, 0xE1, 0x7A, 0x14, 0xAE, 0x15, 0x40});
    std::atomic<bool> sent{false};
    std::thread sender([&] {
        host.SendBytesOneByOne(frame);
        sent = true;
    });
    EXPECT_TRUE(loop.RunUntil([&] { return sent.load() && !client.Packets().empty(); }, 10000));
    sender.join();
    loop.RunFor(100);
    const auto packets = client.Packets();
    ASSERT_EQ(packets.size(), 1u);
    EXPECT_EQ(Hex(packets[0].bytes), "17 AE 47 E1 7A 14 AE 15 40");
}

// Catches a receive pause that no longer waits while a packet is still arriving
// in pieces, or one that holds back packets already waiting whole (a busy
// stream would then be read no faster than one step per pause).
TEST_F(TcpEngine, ReceivePauseWaitsOnlyForPacketsStillArriving) {
    RecordingClient client;
    ConnectTo(client, host);
    CCommProtocol* engine = client.GetProtocol();

    // 200 whole packets in one write: every step finds its packet waiting. Only a
    // step woken after the last one was already read may find nothing and wait,
    // and on a busy machine a step may catch the write half-way. A pause before
    // every step would be at least four (64 packets a step).
    loop.RunFor(50);
    const uint64_t atStart = engine->GetReceivePauseCount();
    std::vector<uint8_t> burst;
    for (int i = 0; i < 200; ++i) {
        const std::vector<uint8_t> frame = MakeFrame(1, std::vector<uint8_t>{CMD_LOGINACCEPTED});
        burst.insert(burst.end(), frame.begin(), frame.end());
    }
    ASSERT_TRUE(host.SendBytes(burst));
    ASSERT_TRUE(loop.RunUntil([&] { return client.Packets().size() >= 200; }, 10000));
    loop.RunFor(50);
    EXPECT_LE(engine->GetReceivePauseCount() - atStart, 2u);

    // One packet in three pieces well apart: the step woken by the middle piece
    // finds the rest missing and waits.
    const uint64_t before = engine->GetReceivePauseCount();
    const std::vector<uint8_t> frame = MakeFrame(1, std::vector<uint8_t>(30, CMD_CAMERAINFO));
    ASSERT_TRUE(host.SendBytes(std::span(frame).first(10)));
    loop.RunFor(100);
    ASSERT_TRUE(host.SendBytes(std::span(frame).subspan(10, 10)));
    loop.RunFor(100);
    ASSERT_TRUE(host.SendBytes(std::span(frame).subspan(20)));
    ASSERT_TRUE(loop.RunUntil([&] { return client.Packets().size() >= 201; }, 5000));
    EXPECT_GE(engine->GetReceivePauseCount(), before + 1);
    EXPECT_EQ(client.Packets().back().bytes, std::vector<uint8_t>(30, CMD_CAMERAINFO));
}

// Catches frames torn or merged when the largest allowed frame arrives in many
// socket reads, and byte totals that miss part of them.
TEST_F(TcpEngine, LargestFrameAndNextFrameArriveIntact) {
    RecordingClient client;
    ConnectTo(client, host);
    std::vector<uint8_t> body(500000 - 1);
    for (size_t i = 0; i < body.size(); ++i) {
        body[i] = static_cast<uint8_t>(i * 7);
    }
    const std::vector<uint8_t> big = MakeFrame(1, body);
    const std::vector<uint8_t> small = MakeFrame(1, std::vector<uint8_t>{CMD_LOGINACCEPTED});
    std::thread sender([&] {
        host.SendBytes(big);
        host.SendBytes(small);
    });
    EXPECT_TRUE(loop.RunUntil([&] { return client.Packets().size() >= 2; }, 20000));
    sender.join();
    const auto packets = client.Packets();
    ASSERT_EQ(packets.size(), 2u);
    EXPECT_TRUE(packets[0].bytes == body);
    EXPECT_EQ(Hex(packets[1].bytes), "05");
    EXPECT_EQ(client.GetReceivedTotal(), big.size() + small.size());
}

// Catches an oversized length word that is read (or dispatched, or shown to the
// user) instead of ending the connection.
TEST_F(TcpEngine, OversizedLengthWordEndsConnection) {
    RecordingClient client;
    ConnectTo(client, host);
    const auto textsBefore = client.StatusTexts();
    host.SendLengthWord(500001);
    host.SendBytes(std::vector<uint8_t>(64, 1));
    ASSERT_TRUE(WaitForMessage(WTM_DISCONNECT));
    const plat::Message* m = Find(WTM_DISCONNECT);
    EXPECT_EQ(m->wParam, 0u);
    EXPECT_EQ(m->lParam, Param(client));
    EXPECT_TRUE(client.Packets().empty());
    EXPECT_EQ(client.StatusTexts(), textsBefore); // nothing for the user
    EXPECT_TRUE(host.WaitForClientGone(5000));
    EXPECT_TRUE(client.GetProtocol()->IsEnded());
}

// Catches Close that leaves the worker running, reports the wrong transport or
// client, or acts twice.
TEST_F(TcpEngine, CloseEndsWorkerAndReportsOnce) {
    RecordingClient client;
    ConnectTo(client, host);
    client.Close(client.GetProtocol());
    client.Close(nullptr);
    ASSERT_TRUE(WaitForMessage(WTM_DISCONNECT));
    EXPECT_EQ(client.closingCalls.load(), 1);
    EXPECT_EQ(Find(WTM_DISCONNECT)->wParam, 0u);
    EXPECT_EQ(Find(WTM_DISCONNECT)->lParam, Param(client));
    EXPECT_TRUE(host.WaitForClientGone(5000));
    loop.RunFor(50);
    EXPECT_EQ(spy.messages.size(), 1u);
}

// Catches a host that ends the connection (in order or with a reset) in the
// middle of a frame: the client must close in turn and never dispatch the
// unfinished frame.
TEST_F(TcpEngine, HostEndingMidFrameClosesSessionWithoutPartialFrame) {
    for (bool reset : {false, true}) {
        spy.messages.clear();
        RecordingClient client;
        ConnectTo(client, host);
        const std::vector<uint8_t> whole = MakeFrame(1, std::vector<uint8_t>{CMD_LOGINACCEPTED});
        const std::vector<uint8_t> next = MakeFrame(1, std::vector<uint8_t>(40, CMD_CAMERAINFO));
        host.SendBytes(whole);
        host.SendBytes(std::span(next).first(20));
        ASSERT_TRUE(loop.RunUntil([&] { return !client.Packets().empty(); }, 5000));
        if (reset) {
            host.ResetClient();
        } else {
            host.CloseClient();
        }
        ASSERT_TRUE(WaitForMessage(WTM_DISCONNECT)) << reset;
        EXPECT_EQ(client.closingCalls.load(), 1);
        EXPECT_EQ(client.Packets().size(), 1u);
    }
}

// Catches a reader that stalls or drops frames when many wait in the socket
// at once, as live video does.
TEST_F(TcpEngine, StreamOfLiveFramesIsDispatchedInFull) {
    RecordingClient client;
    ConnectTo(client, host);
    const std::vector<uint8_t> picture(100 * 1024, 0x77);
    std::thread sender([&] { host.StreamFrames(40, 3, 704, 480, picture); });
    EXPECT_TRUE(loop.RunUntil([&] { return client.Packets().size() >= 40; }, 30000));
    sender.join();
    const auto packets = client.Packets();
    ASSERT_EQ(packets.size(), 40u);
    const auto& last = packets.back().bytes;
    EXPECT_EQ(last[0], CMD_VIDEOFRAME);
    CInfoCmd frame(last.data() + 1, static_cast<uint32_t>(last.size() - 1));
    int32_t camera = -1;
    EXPECT_TRUE(frame.GetItem(7, INFO_TYPE_INT, &camera, sizeof camera));
    EXPECT_EQ(camera, 3);
    EXPECT_EQ(frame.GetItemLength(288), 40u);
    EXPECT_EQ(frame.GetItemLength(334), picture.size());
}

// Catches a test host whose scripted answers differ from what a host sends:
// the version command with its double, and the two login answers.
TEST_F(TcpEngine, TestHostScriptedAnswers) {
    RecordingClient client;
    host.OnCommand(CMD_USERLOGIN, [](TestHost& h, const testhost::HostFrame& frame) {
        if (frame.body.size() > 2 && frame.body[2] == 1) {
            h.SendLoginAccepted();
        } else {
            h.SendLoginRejected(2);
        }
    });
    ConnectTo(client, host);
    host.SendHostVersion(5.42);
    for (uint8_t flag : {1, 0}) {
        const uint8_t login[] = {CMD_USERLOGIN, 0, flag};
        client.SendCmd(1, login, sizeof login);
    }
    ASSERT_TRUE(loop.RunUntil([&] { return client.Packets().size() >= 3; }, 5000));
    const auto packets = client.Packets();
    EXPECT_EQ(Hex(packets[0].bytes), "17 AE 47 E1 7A 14 AE 15 40");
    EXPECT_EQ(Hex(packets[1].bytes), "05");
    EXPECT_EQ(Hex(packets[2].bytes), "06 02");
}

// Catches a receive step that runs ahead of a pending send (the send step must
// win when both are signalled).
TEST_F(TcpEngine, SendStepRunsBeforeReceiveStep) {
    RecordingClient client;
    plat::Event release(true, false);
    std::atomic<int> seen{0};
    std::atomic<long> queuedAtSecond{-1};
    client.onCommand = [&](CCommProtocol* engine, const uint8_t*, uint32_t) {
        if (++seen == 1) {
            release.Wait(10000); // keeps the worker busy while both events get set
        } else {
            queuedAtSecond = static_cast<long>(engine->GetSendQueueSize());
        }
    };
    ConnectTo(client, host);
    host.SendCommand(CMD_LOGINACCEPTED);
    ASSERT_TRUE(loop.RunUntil([&] { return seen.load() == 1; }, 5000));
    host.SendCommand(CMD_LOGINACCEPTED);
    ASSERT_TRUE(loop.RunUntil([&] { return client.GetProtocol()->GetReceiveEvent().IsSet(); }, 5000));
    const uint8_t body[] = {CMD_BOOST, 1};
    client.SendCmd(1, body, sizeof body);
    release.Set();
    ASSERT_TRUE(loop.RunUntil([&] { return queuedAtSecond.load() >= 0; }, 5000));
    EXPECT_EQ(queuedAtSecond.load(), 0);
    EXPECT_TRUE(host.WaitForFrames(1, 5000));
}

// Catches a receive handler's exception that kills the worker instead of
// being logged and survived.
TEST_F(TcpEngine, DispatchExceptionIsLoggedAndSurvived) {
    RecordingClient client;
    std::atomic<bool> thrown{false};
    client.onCommand = [&](CCommProtocol*, const uint8_t* cmd, uint32_t) {
        if (cmd[0] == CMD_ERROR) {
            thrown = true;
            throw std::runtime_error("bad frame");
        }
    };
    ConnectTo(client, host);
    host.SendCommand(CMD_ERROR);
    ASSERT_TRUE(loop.RunUntil([&] { return thrown.load(); }, 5000));
    host.SendCommand(CMD_LOGINACCEPTED);
    ASSERT_TRUE(loop.RunUntil([&] { return !client.Packets().empty(); }, 5000));
    EXPECT_EQ(Hex(client.Packets().back().bytes), "05");
    EXPECT_FALSE(client.GetProtocol()->IsEnded());

    std::ifstream log(g_ExceptionsLog.GetPath());
    std::stringstream text;
    text << log.rdbuf();
    EXPECT_NE(text.str().find("Exception in COMMUNICATION ClientThread Processing RECEIVE - bad frame"),
              std::string::npos);
}

// Catches a write that waits for ever (or gives up early) on a host that no
// longer reads: it must fail after 102 waits of 100 ms within the packet.
TEST_F(TcpEngine, PeerThatStopsReadingFailsTheWriteAfterTenSeconds) {
    RecordingClient client;
    ConnectTo(client, host);
    host.StopReading();
    std::vector<uint8_t> lots(32 * 1024 * 1024, 0x33);
    const auto start = Clock::now();
    client.SendRaw(lots.data(), static_cast<uint32_t>(lots.size()));
    CCommProtocol* engine = client.GetProtocol();
    ASSERT_TRUE(loop.RunUntil([&] { return engine->IsSendFailed(); }, 45000));
    const int64_t elapsed = MsSince(start);
    EXPECT_GE(elapsed, 10100);
    EXPECT_LT(elapsed, 40000);
    EXPECT_TRUE(WaitForMessage(WTM_DISCONNECT, 5000));
}

// Catches packets still queued at deletion that are leaked or sent anyway.
TEST_F(TcpEngine, PacketsQueuedAtDeletionAreFreedNotSent) {
    auto client = std::make_unique<RecordingClient>();
    ConnectTo(*client, host);
    host.StopReading();
    std::vector<uint8_t> lots(32 * 1024 * 1024, 0x44);
    client->SendRaw(lots.data(), static_cast<uint32_t>(lots.size()));
    // Not the keep-alive's code: on a slow machine the idle engine may have
    // sent a keep-alive before the raw data, and that one is not in question.
    for (int i = 0; i < 3; ++i) {
        client->SendInfoCmd(CInfoCmd(CMD_GETSYSINFO));
    }
    ASSERT_TRUE(loop.RunUntil([&] { return client->GetProtocol()->GetSendQueueSize() == 3; }, 5000));
    client.reset(); // the worker is inside the raw write: the commands are still queued
    host.ResumeReading();
    EXPECT_TRUE(host.WaitForClientGone(5000));
    EXPECT_LT(host.ReceivedBytes().size(), lots.size() + 9);
    for (const testhost::HostFrame& frame : host.ReceivedFrames()) {
        EXPECT_NE(frame.Code(), CMD_GETSYSINFO);
    }
    loop.RunFor(20);
    EXPECT_FALSE(spy.Has(WTM_DISCONNECT)); // its client is gone: nothing to report
}

// Catches buffers fixed at 65535 bytes where the system sizes them to the
// connection: the kernel then keeps them at twice that and grows them no
// more, which held each host to a 64 KiB window.
TEST_F(TcpEngine, BuffersAreLeftToASystemThatSizesThem) {
    if (!plat::Socket::SystemSizesTcpBuffers()) {
        GTEST_SKIP() << "this system does not size TCP buffers itself";
    }
    RecordingClient client;
    ConnectTo(client, host);
    const int fd = client.GetProtocol()->GetIPTransport()->GetSocket();
    for (int option : {SO_RCVBUF, SO_SNDBUF}) {
        EXPECT_NE(GetIntOption(fd, option), 2 * CIPProtocol::kSocketBufferBytes) << option;
    }
}

// Catches an adopted socket that misses the options or the notifications of a
// socket the transport connected itself.
TEST_F(TcpEngine, AdoptedSocketBehavesLikeConnectedOne) {
    RecordingClient own;
    ConnectTo(own, host);
    TestHost second;
    plat::Socket socket = plat::Socket::CreateTcp();
    ASSERT_TRUE(socket.Connect(plat::SockAddrV4::Loopback(second.Port())));
    ASSERT_TRUE(second.WaitForClient(5000));

    RecordingClient adopted;
    adopted.AttachSocket(socket.Release());
    EXPECT_TRUE(adopted.connected.load());
    const int ownFd = own.GetProtocol()->GetIPTransport()->GetSocket();
    const int adoptedFd = adopted.GetProtocol()->GetIPTransport()->GetSocket();
    for (int option : {SO_KEEPALIVE, SO_RCVBUF, SO_SNDBUF}) {
        EXPECT_EQ(GetIntOption(adoptedFd, option), GetIntOption(ownFd, option)) << option;
    }
    EXPECT_EQ(GetIntOption(adoptedFd, SO_KEEPALIVE), 1);

    second.SendCommand(CMD_LOGINACCEPTED);
    EXPECT_TRUE(loop.RunUntil([&] { return !adopted.Packets().empty(); }, 5000));
    second.CloseClient();
    EXPECT_TRUE(WaitForMessage(WTM_DISCONNECT));
    EXPECT_EQ(Find(WTM_DISCONNECT)->lParam, Param(adopted));
}

// Catches a refused connect that is not reported, shows its text when quiet,
// or starts the keep-alive without a connection.
TEST_F(TcpEngine, RefusedConnectIsReportedAndNeverKeptAlive) {
    plat::Socket probe = plat::Socket::CreateTcp();
    ASSERT_TRUE(probe.Bind(plat::SockAddrV4::Loopback(0)));
    plat::SockAddrV4 unused;
    ASSERT_TRUE(probe.LocalAddress(unused));
    probe.Close(); // nobody listens there now

    RecordingClient loud;
    RecordingClient quiet;
    ASSERT_TRUE(loud.Connect("127.0.0.1", 0, unused.port, false));
    ASSERT_TRUE(quiet.Connect("127.0.0.1", 0, unused.port, true));
    ASSERT_TRUE(loop.RunUntil(
        [&] {
            int failed = 0;
            for (const plat::Message& m : spy.messages) {
                failed += m.message == WTM_CONNECTFAILED ? 1 : 0;
            }
            return failed == 2;
        },
        5000));
    EXPECT_EQ(loud.StatusTexts(), (std::vector<std::string>{"Calling to server...", "Failed to connect."}));
    EXPECT_TRUE(quiet.StatusTexts().empty());
    EXPECT_FALSE(loud.connected.load());

    loop.RunFor(5500);
    EXPECT_EQ(loud.GetProtocol()->GetSendQueueSize(), 0u);
    EXPECT_FALSE(loud.GetProtocol()->IsSendFailed()); // nothing was even tried
    EXPECT_FALSE(loud.GetProtocol()->GetIPTransport()->IsConnected());
    EXPECT_FALSE(spy.Has(WTM_DISCONNECT)); // the engine stays until the client is closed
}

// Catches a connect that fails at once on the worker but leaves it running,
// or reports the two messages out of order.
TEST_F(TcpEngine, ImmediateConnectFailurePostsConnectFailedThenDisconnect) {
    RecordingClient client;
    // TCP to the broadcast address is refused by the system at once.
    ASSERT_TRUE(client.Connect("255.255.255.255", 0, 80, true));
    ASSERT_TRUE(WaitForMessage(WTM_DISCONNECT));
    EXPECT_EQ(spy.Codes(), (std::vector<plat::UINT>{WTM_CONNECTFAILED, WTM_DISCONNECT}));
    for (const plat::Message& m : spy.messages) {
        EXPECT_EQ(m.wParam, 0u);
        EXPECT_EQ(m.lParam, Param(client));
    }
    EXPECT_TRUE(client.GetProtocol()->IsEnded());
    EXPECT_TRUE(client.StatusTexts().empty()); // quiet
}

// Catches the answer to a request that the host answers at once (an archive
// block) read only once the user-interface thread has passed the socket's
// notice on: each block of a download then waits for that thread's turn.
// The loop does not run while the answer is awaited, so only the worker that
// sent the request can read it. The answer is on the line before the request
// goes out: the worker waits for it only a few milliseconds, and on a loaded
// machine a host's reply may take longer (it then comes through the loop).
TEST_F(TcpEngine, AnswerToARequestIsReadWithoutTheUserInterfaceThread) {
    RecordingClient client;
    std::mutex mutex;
    std::condition_variable changed;
    int answers = 0;
    client.onCommand = [&](CCommProtocol*, const uint8_t* cmd, uint32_t length) {
        if (length > 0 && cmd[0] == CMD_ARCBLOCK) {
            std::lock_guard lock(mutex);
            ++answers;
            changed.notify_all();
        }
    };
    ConnectTo(client, host);
    loop.RunFor(50);
    const std::vector<uint8_t> block = {1, 2, 3};
    for (int round = 1; round <= 3; ++round) {
        host.SendItems(CMD_ARCBLOCK, testhost::ItemWriter().Dword(305, 0).Dword(306, 3).Binary(307, block));
        client.SendInfoCmd(CInfoCmd(CMD_GETARCBLOCK), true);
        std::unique_lock lock(mutex);
        ASSERT_TRUE(changed.wait_for(lock, std::chrono::seconds(20), [&] { return answers == round; }))
            << "answer " << round << " not read";
    }
}

// Catches a request that a handler makes waiting in the queue until the
// handler has returned: the download writes a block in that time, and the
// next block should be on its way meanwhile. The answer is then read too.
TEST_F(TcpEngine, ARequestAHandlerMakesLeavesBeforeTheHandlerReturns) {
    RecordingClient client;
    std::mutex mutex;
    std::condition_variable changed;
    int requests = 0;
    int answers = 0;
    bool arrivedDuringHandler = false;
    host.OnCommand(CMD_GETARCBLOCK, [&](TestHost& h, const testhost::HostFrame&) {
        {
            std::lock_guard lock(mutex);
            ++requests;
            changed.notify_all();
        }
        const std::vector<uint8_t> block = {1, 2, 3};
        h.SendItems(CMD_ARCBLOCK, testhost::ItemWriter().Dword(305, 0).Dword(306, 3).Binary(307, block));
    });
    client.onCommand = [&](CCommProtocol*, const uint8_t* cmd, uint32_t length) {
        if (length == 0 || cmd[0] != CMD_ARCBLOCK) {
            return;
        }
        std::unique_lock lock(mutex);
        ++answers;
        changed.notify_all();
        if (answers == 1) {
            lock.unlock();
            client.SendInfoCmd(CInfoCmd(CMD_GETARCBLOCK), true);
            lock.lock();
            arrivedDuringHandler = changed.wait_for(lock, std::chrono::seconds(20), [&] { return requests == 2; });
        }
    };
    ConnectTo(client, host);
    client.SendInfoCmd(CInfoCmd(CMD_GETARCBLOCK), true);
    // The loop runs meanwhile: on a loaded machine an answer can come after
    // the worker's short wait for it, and then reaches it through the loop.
    ASSERT_TRUE(loop.RunUntil(
        [&] {
            std::lock_guard lock(mutex);
            return answers == 2;
        },
        20000));
    std::lock_guard lock(mutex);
    EXPECT_TRUE(arrivedDuringHandler);
}

// Catches a request that a handler makes sent while the line has no room: the
// handler may hold a lock the user-interface thread takes (the archive
// wizard's), and the send would wait there for a host that does not read,
// until it gives up and ends the connection. Queued instead, it leaves once
// the host reads again, after everything before it.
TEST_F(TcpEngine, ARequestAHandlerMakesWaitsInTheQueueWhenTheLineIsFull) {
    const auto [listener, port] = ListenOnLoopback();
    ASSERT_GE(listener, 0);
    const int small = 4096;
    ::setsockopt(listener, SOL_SOCKET, SO_RCVBUF, &small, sizeof small);

    RecordingClient client;
    std::atomic<bool> handlerReturned{false};
    client.onCommand = [&](CCommProtocol*, const uint8_t* cmd, uint32_t size) {
        if (size > 0 && cmd[0] == CMD_ARCBLOCK) {
            client.SendInfoCmd(CInfoCmd(CMD_GETARCBLOCK), true);
            handlerReturned = true;
        }
    };
    ASSERT_TRUE(client.Connect("127.0.0.1", 0, port, false));
    ASSERT_TRUE(loop.RunUntil([&] { return client.connected.load(); }, 5000));
    const int peer = ::accept(listener, nullptr, nullptr);
    ::close(listener);
    ASSERT_GE(peer, 0);

    // The host stops reading, and the client's side of the line fills up.
    const int ours = client.GetProtocol()->GetIPTransport()->GetSocket();
    ::setsockopt(ours, SOL_SOCKET, SO_SNDBUF, &small, sizeof small);
    // Filled until the line stays without room: bytes in the client's buffer
    // move on to the host's until its window closes.
    const std::vector<uint8_t> junk(4096, 0xEE);
    size_t filled = 0;
    for (;;) {
        const ssize_t n = ::send(ours, junk.data(), junk.size(), MSG_DONTWAIT | MSG_NOSIGNAL);
        if (n > 0) {
            filled += static_cast<size_t>(n);
            continue;
        }
        pollfd room{ours, POLLOUT, 0};
        if (::poll(&room, 1, 200) == 0) {
            break;
        }
    }
    // Not reported writable is not yet full: a few bytes may still go in.
    while (::send(ours, junk.data(), 1, MSG_DONTWAIT | MSG_NOSIGNAL) == 1) {
        ++filled;
    }
    ASSERT_GT(filled, 0u);

    const std::vector<uint8_t> block = MakeFrame(1, std::vector<uint8_t>{CMD_ARCBLOCK});
    ASSERT_EQ(::send(peer, block.data(), block.size(), 0), static_cast<ssize_t>(block.size()));
    ASSERT_TRUE(loop.RunUntil([&] { return handlerReturned.load(); }, 20000));

    // The host reads again: the filler, then the request, and the line stays up.
    std::vector<uint8_t> got;
    const auto deadline = Clock::now() + std::chrono::seconds(20);
    while (got.size() < filled + 6 && Clock::now() < deadline) {
        pollfd ready{peer, POLLIN, 0};
        if (::poll(&ready, 1, 100) == 1) {
            uint8_t chunk[65536];
            const ssize_t n = ::recv(peer, chunk, sizeof chunk, 0);
            if (n <= 0) {
                break;
            }
            got.insert(got.end(), chunk, chunk + n);
        }
        loop.RunFor(0);
    }
    ASSERT_GE(got.size(), filled + 6) << "the request never came";
    EXPECT_EQ(got[filled + 4], 1) << "a command frame";
    EXPECT_EQ(got[filled + 5], CMD_GETARCBLOCK);
    EXPECT_FALSE(spy.Has(WTM_DISCONNECT));
    ::close(peer);
}

// Catches an answer, or the host's close right behind it, lost when both
// reach the worker while it reads the answer itself with the receive notice
// left unarmed: the answer must be dispatched and the session must end.
TEST_F(TcpEngine, HostClosingAfterAnAnswerReadByTheWorkerIsNoticed) {
    const auto [listener, port] = ListenOnLoopback();
    ASSERT_GE(listener, 0);

    RecordingClient client;
    std::atomic<int> answers{0};
    client.onCommand = [&](CCommProtocol*, const uint8_t* cmd, uint32_t size) {
        answers += size > 0 && cmd[0] == CMD_ARCBLOCK ? 1 : 0;
    };
    ASSERT_TRUE(client.Connect("127.0.0.1", 0, port, false));
    ASSERT_TRUE(loop.RunUntil([&] { return client.connected.load(); }, 5000));
    const int peer = ::accept(listener, nullptr, nullptr);
    ::close(listener);
    ASSERT_GE(peer, 0);

    client.SendInfoCmd(CInfoCmd(CMD_GETARCBLOCK), true);
    pollfd ready{peer, POLLIN, 0};
    ASSERT_EQ(::poll(&ready, 1, 5000), 1);
    uint8_t request[64];
    ASSERT_GT(::recv(peer, request, sizeof request, 0), 0);
    const std::vector<uint8_t> answer = MakeFrame(1, std::vector<uint8_t>{CMD_ARCBLOCK});
    ASSERT_EQ(::send(peer, answer.data(), answer.size(), 0), static_cast<ssize_t>(answer.size()));
    ::close(peer);
    EXPECT_TRUE(loop.RunUntil([&] { return answers.load() == 1 && spy.Has(WTM_DISCONNECT); }, 20000))
        << "answers " << answers.load();
}

// Catches a receive pause taken between frames with nothing waiting: the
// worker then sits out the whole pause while the request it has queued (one
// the host waits for before it sends again) stays unsent.
TEST_F(TcpEngine, ReceivePauseDoesNotWaitBetweenFrames) {
    const auto [ours, peer] = ConnectedLoopbackPair();
    ASSERT_GE(ours, 0);
    ASSERT_GE(peer, 0);

    CIPProtocol transport(nullptr);
    ASSERT_TRUE(transport.AttachSocket(ours));
    const auto start = Clock::now();
    EXPECT_FALSE(transport.PauseBeforeReceive(60000)) << "nothing read, nothing waiting";
    // A whole frame read leaves the reader between frames again.
    const std::vector<uint8_t> frame = MakeFrame(1, std::vector<uint8_t>(30, CMD_CAMERAINFO));
    ASSERT_EQ(::send(peer, frame.data(), frame.size(), 0), static_cast<ssize_t>(frame.size()));
    pollfd ready{ours, POLLIN, 0};
    ASSERT_EQ(::poll(&ready, 1, 5000), 1);
    ASSERT_EQ(transport.ReceivePacket(), 0);
    EXPECT_FALSE(transport.PauseBeforeReceive(60000)) << "a frame read, nothing waiting";
    EXPECT_LT(MsSince(start), 30000);
    // Half a length word read: the rest is on its way, and the pause waits for it.
    ASSERT_EQ(::send(peer, frame.data(), 2, 0), 2);
    ASSERT_EQ(::poll(&ready, 1, 5000), 1);
    ASSERT_EQ(transport.ReceivePacket(), 0);
    EXPECT_TRUE(transport.PauseBeforeReceive(1));
    ::close(peer);
}

// Catches a receive pause that waits out its whole time whenever a frame is
// larger than what the socket buffers before it is read: the bytes it waits
// for cannot all be queued, so one block of a large download per pause.
TEST_F(TcpEngine, ReceivePauseEndsForFrameLargerThanTheSocketBuffer) {
    const auto [ours, peer] = ConnectedLoopbackPair();
    ASSERT_GE(ours, 0);
    ASSERT_GE(peer, 0);

    CIPProtocol transport(nullptr);
    ASSERT_TRUE(transport.AttachSocket(ours));
    // A frame near the largest allowed: its length word and a first piece,
    // read by one step, leave it half read.
    constexpr uint32_t kFrameBytes = 450000;
    std::vector<uint8_t> frame = MakeFrame(1, std::vector<uint8_t>(kFrameBytes - 1, CMD_CAMERAINFO));
    ASSERT_EQ(::send(peer, frame.data(), 1004, 0), 1004);
    pollfd ready{ours, POLLIN, 0};
    ASSERT_EQ(::poll(&ready, 1, 5000), 1);
    ASSERT_EQ(transport.ReceivePacket(), 0);

    // The rest comes in one write, far more than the socket queues unread.
    std::thread writer([&] {
        for (size_t sent = 1004; sent < frame.size();) {
            const ssize_t n = ::send(peer, frame.data() + sent, frame.size() - sent, MSG_NOSIGNAL);
            if (n <= 0) {
                return;
            }
            sent += static_cast<size_t>(n);
        }
    });
    const auto start = Clock::now();
    EXPECT_TRUE(transport.PauseBeforeReceive(60000));
    EXPECT_LT(MsSince(start), 30000);
    // Shutting the peer down ends a write still waiting for room.
    ::shutdown(peer, SHUT_RDWR);
    writer.join();
    ::close(peer);
}
