// The PTZ command channel against an independent peer written in Python from
// the byte tables of the command stream and its frames.

#include "client/hostcomm/VideoClient.h"
#include "client/hostcomm/tests/PtzQueueSpy.h"
#include "platform/messages/MessageLoop.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <sys/wait.h>
#include <vector>

using hostcomm_test::QueuedCommand;
using hostcomm_test::RecordingQueue;

namespace {

std::string ReadLine(FILE* from) {
    std::string line;
    for (int c = fgetc(from); c != EOF && c != '\n'; c = fgetc(from)) {
        line.push_back(static_cast<char>(c));
    }
    return line;
}

} // namespace

// Catches a command stream or frame that only our own reader understands: a
// PTZ command must decode in a reader written from the byte tables alone, and
// the peer's answer, text beyond ASCII included, must reach the PTZ queue.
TEST(PtzPeer, CommandsBothWaysWithAnIndependentPeer) {
    if (std::system("command -v python3 >/dev/null 2>&1") != 0) {
        GTEST_SKIP() << "python3 is not installed";
    }
    const std::string command =
        std::string("PYTHONUTF8=1 python3 ") + KX_PTZ_PEER_SCRIPT + " 33 9 'tour \xc3\xa9t\xc3\xa9'";
    FILE* peer = popen(command.c_str(), "r");
    ASSERT_NE(nullptr, peer);
    const int port = std::atoi(ReadLine(peer).c_str());
    ASSERT_GT(port, 0);

    plat::MessageLoop loop;
    RecordingQueue queue;
    SetPTZCommandQueue(&queue);
    plat::com::ComPtr<CVideoClient> client;
    ASSERT_EQ(plat::com::S_OK, CVideoClient::CreateInstance(client));
    ASSERT_EQ(plat::com::S_OK, client->Connect("127.0.0.1", static_cast<uint16_t>(port)));
    ASSERT_TRUE(loop.RunUntil([&] { return client->IsConnected(); }, 20000));
    client->SendPTZCommand(12, 4, "go \xe2\x86\x92 left");
    EXPECT_EQ("received 12 4 go \xe2\x86\x92 left", ReadLine(peer));
    ASSERT_TRUE(loop.RunUntil([&] { return !queue.queued.empty(); }, 20000));
    EXPECT_EQ((std::vector<QueuedCommand>{{33, 9, "tour \xc3\xa9t\xc3\xa9"}}), queue.queued);

    client->Disconnect();
    const int status = pclose(peer);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    SetPTZCommandQueue(nullptr);
}
