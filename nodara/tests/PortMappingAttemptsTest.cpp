#include "nodara/handshake/PortMappingAttempts.h"
#include "nodara/manager/PortControlCheck.h"
#include "nodara/tests/GatewayDouble.h"

#include "platform/time/Tick.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

using namespace nodaralib;
using nodaratest::RecordingGateway;

namespace {

// A moment given in local time, whatever the machine's zone.
std::time_t LocalTime(int year, int month, int day, int hour, int minute, int second) {
    std::tm t{};
    t.tm_year = year - 1900;
    t.tm_mon = month - 1;
    t.tm_mday = day;
    t.tm_hour = hour;
    t.tm_min = minute;
    t.tm_sec = second;
    t.tm_isdst = -1;
    return std::mktime(&t);
}

PortMappingRequest Request(bool upnp, bool natPmp) {
    PortMappingRequest r;
    r.protocol = "UDP";
    r.internal = IPEndPoint("10.0.0.2", 31000);
    r.canUseUpnp = upnp;
    r.canUseNatPmp = natPmp;
    r.upnpLeaseSeconds = 600;
    r.natPmpLifetimeSeconds = 900;
    r.now = LocalTime(2024, 3, 3, 14, 5, 27);
    int next = 0;
    r.randomPort = [next]() mutable { return static_cast<uint16_t>(45000 + next++); };
    return r;
}

} // namespace

// Catches a description in another layout than the one the manager's clean-up reads back.
TEST(PortMappingAttempts, DescriptionCarriesMinuteOfCreation) {
    EXPECT_EQ(PortMappingDescription(LocalTime(2024, 3, 3, 14, 5, 27)), "NODARA 240303140500000");
    EXPECT_EQ(PortMappingDescription(LocalTime(2031, 12, 31, 23, 59, 0)), "NODARA 311231235900000");
    // The manager's clean-up reads the time back: stale after the lease, not before.
    const std::time_t made = LocalTime(2024, 3, 3, 14, 5, 27);
    EXPECT_FALSE(MappingIsStale(PortMappingDescription(made), made + 9 * 60, 10));
    EXPECT_TRUE(MappingIsStale(PortMappingDescription(made), made + 11 * 60, 10));
}

// Catches a permanent (lease 0) mapping on any attempt, a retry on the refused port, NAT-PMP
// asked although UPnP succeeded, and a mapping reported where none may be made.
TEST(PortMappingAttempts, UpnpRetriesThenNatPmp) {
    struct Case {
        const char* name;
        bool upnp;
        bool natPmp;
        int refusals;
        unsigned short grant;
        uint16_t result;
        uint16_t mapped;
        std::vector<std::string> requests;
    };
    const std::string d = "NODARA 240303140500000";
    const std::vector<Case> cases = {
        {"neither", false, false, 0, 0, 0, 0, {}},
        {"upnp first try", true, false, 0, 0, 31000, 31000, {"upnp 31000 UDP 10.0.0.2:31000 600 " + d}},
        {"upnp refused once",
         true,
         false,
         1,
         0,
         45000,
         45000,
         {"upnp 31000 UDP 10.0.0.2:31000 600 " + d, "upnp 45000 UDP 10.0.0.2:31000 600 " + d}},
        {"upnp refused six times, no natpmp", true, false, 6, 0, 0, 0, {}},
        {"upnp refused, natpmp grants", true, true, 6, 31000, 31000, 31000, {}},
        {"natpmp refuses", false, true, 0, 0, 31000, 0, {"natpmp 0 31000 31000 900"}},
        {"natpmp grants another port", false, true, 0, 52000, 31000, 52000, {"natpmp 0 31000 31000 900"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RecordingGateway gateway;
        gateway.refusals = c.refusals;
        gateway.natPmpGrant = c.grant;
        PortMapping mapping;
        EXPECT_EQ(CreatePortMapping(gateway, Request(c.upnp, c.natPmp), mapping), c.result);
        EXPECT_EQ(mapping.mappedPort, c.mapped);
        if (c.refusals == 6) {
            ASSERT_GE(gateway.Requests().size(), 6u);
            for (int i = 0; i < 6; ++i) {
                EXPECT_NE(gateway.Requests()[i].find(" 600 NODARA "), std::string::npos)
                    << gateway.Requests()[i];
            }
            EXPECT_EQ(gateway.Requests().size(), c.natPmp ? 7u : 6u);
        } else {
            EXPECT_EQ(gateway.Requests(), c.requests);
        }
    }
}

// Catches a mapping left open after a failed attempt, removed twice, or removed with the wrong
// protocol or port.
TEST(PortMappingAttempts, RemovalUndoesWhatWasMade) {
    {
        RecordingGateway gateway;
        PortMappingRequest r = Request(true, false);
        r.protocol = "TCP";
        PortMapping mapping;
        CreatePortMapping(gateway, r, mapping);
        RemovePortMapping(gateway, mapping, {});
        RemovePortMapping(gateway, mapping, {});
        EXPECT_EQ(gateway.Requests().back(), "upnp delete 31000 TCP");
        EXPECT_EQ(gateway.Requests().size(), 2u);
        EXPECT_EQ(mapping.mappedPort, 0);
    }
    {
        RecordingGateway gateway;
        gateway.natPmpGrant = 52000;
        PortMapping mapping;
        CreatePortMapping(gateway, Request(false, true), mapping);
        RemovePortMapping(gateway, mapping, {});
        EXPECT_EQ(gateway.Requests().back(), "natpmp 0 31000 0 0");
    }
    {
        RecordingGateway gateway;
        PortMapping none;
        CreatePortMapping(gateway, Request(false, true), none);
        RemovePortMapping(gateway, none, {});
        EXPECT_EQ(gateway.Requests().size(), 1u);
    }
}

namespace {

// A gateway that answers each mapping request late (the hand clock moves by lateMs per request)
// and with a refusal.
class SlowRefusingGateway : public RecordingGateway {
public:
    SlowRefusingGateway(plat::ScopedTickOverride& clock, uint64_t lateMs) : clock_(clock), lateMs_(lateMs) {
        refusals = 100;
    }
    void AddLeasedMapping(int port, const std::string& description, const std::string& protocol,
                          const IPEndPoint& internal, int lease) override {
        clock_.Advance(lateMs_);
        RecordingGateway::AddLeasedMapping(port, description, protocol, internal, lease);
    }

private:
    plat::ScopedTickOverride& clock_;
    uint64_t lateMs_;
};

} // namespace

// Catches mapping attempts that go on whatever they cost: a gateway that answers each request only
// after seconds gets no further request once the attempts' time is up (NAT-PMP is still asked).
TEST(PortMappingAttempts, UpnpAttemptsStopWhenTheirTimeIsUp) {
    plat::ScopedTickOverride clock(1'000'000);
    SlowRefusingGateway gateway(clock, 3000);
    PortMappingRequest request = Request(true, true);
    request.upnpBudgetMs = 8000;
    PortMapping mapping;
    EXPECT_EQ(31000, CreatePortMapping(gateway, request, mapping));
    const auto requests = gateway.Requests();
    ASSERT_EQ(4u, requests.size()); // three UPnP requests (at 0, 3 and 6 s), then NAT-PMP
    EXPECT_EQ(0u, requests[3].rfind("natpmp ", 0));
}
