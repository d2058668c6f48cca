#include "ui/tests/QtTestEnvironment.h"

#include "platform/messages/MessageLoop.h"
#include "platform/sync/Event.h"
#include "platform/sync/Thread.h"

#include <gtest/gtest.h>

#include <atomic>

namespace {

// Catches a join on the user-interface thread that runs posted work in the
// middle of the joining operation (a handler re-entered mid-teardown), or one
// that stops serving what the ending worker sends and so deadlocks.
TEST(LoopBridgeJoin, ServesOnlyWhatTheWorkerSends)
{
    ui::test::Bridge();
    plat::LoopHandle ui = plat::MessageLoop::CurrentHandle();
    ASSERT_TRUE(ui.IsValid());
    int posted = 0;
    int sent = 0;
    plat::Event postedQueued(true, false);
    plat::Thread worker;
    worker.Start([&] {
        ui.Post([&] { ++posted; });
        postedQueued.Set();
        EXPECT_TRUE(ui.SendAndWait([&] { ++sent; }));
    });
    postedQueued.Wait(plat::INFINITE);
    ASSERT_TRUE(worker.Join(10000));
    EXPECT_EQ(sent, 1);
    EXPECT_EQ(posted, 0);
    EXPECT_TRUE(ui::test::ProcessUntil([&] { return posted == 1; }));
}

} // namespace
