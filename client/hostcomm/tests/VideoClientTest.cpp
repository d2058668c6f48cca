#include "client/hostcomm/VideoClient.h"

#include "client/hostcomm/tests/PtzQueueSpy.h"
#include "orqcomm/tests/EventSinkSupport.h"
#include "platform/com/ClassTable.h"
#include "platform/messages/MessageLoop.h"
#include "platform/net/Socket.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

namespace com = plat::com;

using hostcomm_test::QueuedCommand;
using hostcomm_test::RecordingQueue;

namespace {

com::ComPtr<orq::IOrqNetworkCommand> Command(int32_t code, const com::Variant& camera) {
    com::ComPtr<orq::IOrqNetworkCommand> command;
    EXPECT_EQ(com::S_OK, com::CreateInstance(orq::kProgIdNetworkCommand, command));
    command->put_Code(code);
    command->put_Param(CVideoClient::kParamPTZCode, com::Variant::I4(3));
    command->put_Param(CVideoClient::kParamHostCamera, camera);
    return command;
}

} // namespace

// Catches commands of other codes reaching the PTZ queue, and a camera number
// sent as text not being converted.
TEST(VideoClient, ReceivedQueuesOnlyPtzCommands) {
    plat::MessageLoop loop;
    RecordingQueue queue;
    SetPTZCommandQueue(&queue);
    com::ComPtr<CVideoClient> client;
    ASSERT_EQ(com::S_OK, CVideoClient::CreateInstance(client));
    EXPECT_EQ(com::S_OK, client->Received(Command(24, com::Variant::I4(1)).Get()));
    EXPECT_EQ(com::S_OK, client->Received(Command(26, com::Variant::I4(1)).Get()));
    EXPECT_EQ(com::S_OK, client->Received(Command(25, com::Variant::Text("7")).Get()));
    EXPECT_EQ(com::DISP_E_TYPEMISMATCH, client->Received(Command(25, com::Variant::Text("seven")).Get()));
    EXPECT_EQ((std::vector<QueuedCommand>{{3, 7, ""}}), queue.queued);
    SetPTZCommandQueue(nullptr);
}

// Catches a PTZ command that leaves with the wrong code or parameter types, a
// connected flag that does not follow the connection, and an address kept
// after the connection ended.
TEST(VideoClient, SendsOverTheLibraryAndTracksTheConnection) {
    plat::MessageLoop loop;
    plat::Socket listener;
    ASSERT_TRUE(listener.Create(plat::SocketType::Tcp));
    ASSERT_TRUE(listener.Bind(plat::SockAddrV4::Loopback(0)));
    ASSERT_TRUE(listener.Listen());
    plat::SockAddrV4 local;
    listener.LocalAddress(local);

    com::ComPtr<CVideoClient> client;
    CVideoClient::CreateInstance(client);
    ASSERT_EQ(com::S_OK, client->Connect("127.0.0.1", local.port))
        << "libOrqCommunication.so in the program folder?";
    EXPECT_EQ("127.0.0.1", client->GetHostAddress());
    plat::Socket peer = listener.Accept();
    ASSERT_TRUE(loop.RunUntil([&] { return client->IsConnected(); }, 10000));

    client->SendPTZCommand(12, 4, "go");
    // 4 length + 7 header + (4+2+4) * 2 + (4+2+2+4)
    std::vector<uint8_t> frame(4 + 7 + 20 + 12);
    size_t got = 0;
    while (got < frame.size()) {
        const int n = peer.Recv(frame.data() + got, frame.size() - got);
        ASSERT_GT(n, 0);
        got += static_cast<size_t>(n);
    }
    EXPECT_EQ(frame.size(), frame[0]);
    EXPECT_EQ(0x01, frame[4]);
    EXPECT_EQ(25, frame[5]);
    EXPECT_EQ(3, frame[9]);

    peer.Close();
    ASSERT_TRUE(loop.RunUntil([&] { return !client->IsConnected(); }, 10000));
    EXPECT_EQ("", client->GetHostAddress());
    EXPECT_EQ(com::S_OK, client->Disconnect());
}

using LoopbackListener = orq::testsupport::Listener;

// Catches a host switch that keeps the old channel's connected flag (PTZ
// commands then go to a channel that refuses them, and are lost instead of
// going through the session), and a Connect that leaves the old host's client
// connected and advised.
TEST(VideoClient, HostSwitchFallsBackToTheSessionUntilTheNewChannelStands) {
    plat::MessageLoop loop;
    LoopbackListener first;
    com::ComPtr<CVideoClient> client;
    CVideoClient::CreateInstance(client);
    ASSERT_EQ(com::S_OK, client->Connect("127.0.0.1", first.port));
    plat::Socket firstPeer = first.socket.Accept();
    ASSERT_TRUE(loop.RunUntil([&] { return client->IsConnected(); }, 10000));

    client->Disconnect();
    EXPECT_FALSE(client->IsConnected());
    EXPECT_EQ("", client->GetHostAddress());
    int sessionSends = 0;
    SendPTZ(client.Get(), 1, 2, "", [&] { ++sessionSends; });
    EXPECT_EQ(1, sessionSends);

    // The next host does not answer yet: its channel is connecting.
    LoopbackListener second(0);
    plat::Socket filler;
    filler.Create(plat::SocketType::Tcp);
    ASSERT_TRUE(filler.Connect(plat::SockAddrV4::Loopback(second.port)));
    ASSERT_EQ(com::S_OK, client->Connect("localhost", second.port));
    EXPECT_FALSE(client->IsConnected());
    SendPTZ(client.Get(), 1, 2, "", [&] { ++sessionSends; });
    EXPECT_EQ(2, sessionSends);

    // Switching again without Disconnect closes the connecting one too.
    LoopbackListener third;
    ASSERT_EQ(com::S_OK, client->Connect("127.0.0.1", third.port));
    plat::Socket thirdPeer = third.socket.Accept();
    ASSERT_TRUE(loop.RunUntil([&] { return client->IsConnected(); }, 10000));
    EXPECT_EQ("127.0.0.1", client->GetHostAddress());
    SendPTZ(client.Get(), 1, 2, "", [&] { ++sessionSends; });
    EXPECT_EQ(2, sessionSends);
    firstPeer.SetReceiveTimeout(5000);
    uint8_t byte = 0;
    EXPECT_EQ(0, firstPeer.Recv(&byte, 1)) << "the first host's channel is closed";
    client->Disconnect();
}
