#include "client/hostcomm/CommClient.h"
#include "client/hostcomm/CommProtocol.h"
#include "client/hostcomm/CommandCode.h"
#include "client/hostcomm/InfoCmd.h"
#include "client/hostcomm/WindowMessages.h"
#include "client/hostcomm/tests/TestSupport.h"
#include "platform/sync/WaitResult.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <thread>

using hostcomm_test::FakeModemSupport;
using hostcomm_test::MainWindowSpy;
using hostcomm_test::RecordingClient;

namespace {

// Waits on the calling thread (an engine's worker) until the engine is
// closing; false when it did not begin within five seconds.
bool WaitUntilClosing(const CCommProtocol& engine) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (!engine.IsClosing()) {
        if (std::chrono::steady_clock::now() > until) {
            return false;
        }
        std::this_thread::yield();
    }
    return true;
}

} // namespace

// Catches an owner that lets go of its engine before the engine's worker has
// ended, so that a handler still running on the worker sends through a pointer
// that is being cleared (or finds no engine at all).
TEST(EngineTeardown, TheOwnersEngineStaysUntilItsWorkerIsJoined) {
    plat::MessageLoop loop;
    MainWindowSpy spy;
    FakeModemSupport support;
    auto client = std::make_unique<RecordingClient>(TRANSPORT_MODEM, "COM1");
    ASSERT_TRUE(client->Connect("5551234", 0, 0, false));
    ASSERT_NE(support.last, nullptr);
    CCommProtocol* const engine = client->GetProtocol();

    plat::Event inHandler(true, false);
    std::atomic<bool> closingSeen{false};
    std::atomic<CCommProtocol*> seenByHandler{nullptr};
    support.last->onSend = [&, owner = client.get()](CCommProtocol* sending) {
        if (inHandler.IsSet()) {
            return;
        }
        inHandler.Set();
        closingSeen = WaitUntilClosing(*sending);
        seenByHandler = owner->GetProtocol();
    };
    client->SendInfoCmd(CInfoCmd(CMD_TESTCONNECTION));
    ASSERT_EQ(plat::WaitForSingle(inHandler, 5000), plat::WAIT_OBJECT_0);

    client.reset();
    EXPECT_TRUE(closingSeen.load());
    EXPECT_EQ(seenByHandler.load(), engine);
}

// Catches a send step that goes on through the queue after closing began: a
// command queued behind the one on the line must not go out any more.
TEST(EngineTeardown, NothingQueuedGoesOutOnceClosingBegan) {
    plat::MessageLoop loop;
    MainWindowSpy spy;
    FakeModemSupport support;
    RecordingClient client{TRANSPORT_MODEM, "COM1"};
    ASSERT_TRUE(client.Connect("5551234", 0, 0, false));
    hostcomm_test::FakeModemMedia* media = support.last;
    ASSERT_NE(media, nullptr);

    plat::Event onLine(true, false);
    plat::Event secondQueued(true, false);
    media->onSend = [&](CCommProtocol* engine) {
        if (onLine.IsSet()) {
            return;
        }
        onLine.Set();
        // Closing begins while the first command is on the line and the
        // second waits in the queue.
        client.Close(engine);
        secondQueued.Wait(5000);
    };
    client.SendInfoCmd(CInfoCmd(CMD_TESTCONNECTION));
    ASSERT_EQ(plat::WaitForSingle(onLine, 5000), plat::WAIT_OBJECT_0);
    client.SendInfoCmd(CInfoCmd(CMD_GETSYSINFO));
    secondQueued.Set();

    ASSERT_TRUE(loop.RunUntil([&] { return spy.Has(WTM_DISCONNECT); }, 5000));
    EXPECT_EQ(media->Sent().size(), 1u);
    EXPECT_EQ(client.closingCalls, 1);
}
