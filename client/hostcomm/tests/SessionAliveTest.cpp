#include "client/hostcomm/CommandCode.h"
#include "client/hostcomm/tests/SessionTestSupport.h"
#include "platform/time/Tick.h"

#include <algorithm>

using hostcomm_test::SessionFixture;
using testhost::HostSession;

namespace {

class SessionAlive : public SessionFixture {
protected:
    void LogIn(double version) {
        hostSide = std::make_unique<HostSession>(host, HostSession::Script{.version = version});
        StartSession("operator", "secret");
        ASSERT_TRUE(hostSide->SendHostVersion());
        ASSERT_TRUE(WaitForMessage(WTM_CONNECT));
    }
    size_t KeepAlivesSeen() const {
        const std::vector<int> codes = HostCodes();
        return static_cast<size_t>(std::count(codes.begin(), codes.end(), CMD_TESTCONNECTIONEX));
    }

    plat::ScopedTickOverride clock{5'000'000};
    std::unique_ptr<HostSession> hostSide;
};

} // namespace

class SessionAliveOldHost : public SessionAlive, public ::testing::WithParamInterface<double> {};

// Catches the extended keep-alive sent to hosts that do not know it (below
// 5.16, 5.155 included), or such a host dropped for a silence its own protocol
// never breaks.
TEST_P(SessionAliveOldHost, GetsNoExtendedKeepAliveAndIsNeverDropped) {
    LogIn(GetParam());
    clock.Advance(120000);
    session->CheckAlive();
    loop.RunUntil([] { return false; }, 300);
    EXPECT_EQ(KeepAlivesSeen(), 0u);
    EXPECT_FALSE(mainWindow.Has(WTM_DISCONNECT));
}

INSTANTIATE_TEST_SUITE_P(Versions, SessionAliveOldHost, ::testing::Values(5.10, 5.155));

// Catches a silent modern host kept forever, or one dropped before 60 s.
TEST_F(SessionAlive, SilentHostIsDroppedAtTheFirstCheckAfterSixtySeconds) {
    LogIn(5.16);
    clock.Advance(60000);
    session->CheckAlive();
    EXPECT_TRUE(loop.RunUntil([&] { return KeepAlivesSeen() == 1; }, 5000));
    loop.RunUntil([] { return false; }, 200);
    EXPECT_FALSE(mainWindow.Has(WTM_DISCONNECT));

    clock.Advance(1);
    session->CheckAlive();
    EXPECT_TRUE(WaitForMessage(WTM_DISCONNECT));
}
