#include "nodara/base/nodara_exception.h"
#include "nodara/handshake/PortMappingAttempts.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

using namespace nodaralib;

namespace {

// A gateway that refuses the first `refusals` UPnP requests and records every request.
class ScriptedGateway : public PortControlGateway {
public:
    bool Search(const IP4Address&) override { return true; }
    void Cancel() override {}
    std::vector<UPnPMapping> ReadMappings() override { return {}; }
    void DeleteMapping(const UPnPMapping&) override {}
    void AddMapping(int, const std::string&, const std::string&, const IPEndPoint&) override {}
    IP4Address NatPmpExternalAddress(const IP4Address&) override { return {}; }
    void AddLeasedMapping(int port, const std::string& description, const std::string& protocol,
                          const IPEndPoint& internal, int lease) override {
        requests.push_back("upnp " + std::to_string(port) + " " + protocol + " " + internal.ToString() + " " +
                           std::to_string(lease) + " " + description);
        if (refusals-- > 0) {
            throw nodara_exception("ConflictInMappingEntry", 718);
        }
    }
    void RemoveLeasedMapping(int port, const std::string& protocol) override {
        requests.push_back("upnp delete " + std::to_string(port) + " " + protocol);
    }
    unsigned short NatPmpMap(int type, unsigned short internal, unsigned short external, unsigned lifetime) override {
        requests.push_back("natpmp " + std::to_string(type) + " " + std::to_string(internal) + " " +
                           std::to_string(external) + " " + std::to_string(lifetime));
        return natPmpGrant;
    }

    int refusals = 0;
    unsigned short natPmpGrant = 0;
    std::vector<std::string> requests;
};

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
        ScriptedGateway gateway;
        gateway.refusals = c.refusals;
        gateway.natPmpGrant = c.grant;
        PortMapping mapping;
        EXPECT_EQ(CreatePortMapping(gateway, Request(c.upnp, c.natPmp), mapping), c.result);
        EXPECT_EQ(mapping.mappedPort, c.mapped);
        if (c.refusals == 6) {
            ASSERT_GE(gateway.requests.size(), 6u);
            for (int i = 0; i < 6; ++i) {
                EXPECT_NE(gateway.requests[i].find(" 600 NODARA "), std::string::npos) << gateway.requests[i];
            }
            EXPECT_EQ(gateway.requests.size(), c.natPmp ? 7u : 6u);
        } else {
            EXPECT_EQ(gateway.requests, c.requests);
        }
    }
}

// Catches a mapping left open after a failed attempt, removed twice, or removed with the wrong
// protocol or port.
TEST(PortMappingAttempts, RemovalUndoesWhatWasMade) {
    {
        ScriptedGateway gateway;
        PortMappingRequest r = Request(true, false);
        r.protocol = "TCP";
        PortMapping mapping;
        CreatePortMapping(gateway, r, mapping);
        RemovePortMapping(gateway, mapping, {});
        RemovePortMapping(gateway, mapping, {});
        EXPECT_EQ(gateway.requests.back(), "upnp delete 31000 TCP");
        EXPECT_EQ(gateway.requests.size(), 2u);
        EXPECT_EQ(mapping.mappedPort, 0);
    }
    {
        ScriptedGateway gateway;
        gateway.natPmpGrant = 52000;
        PortMapping mapping;
        CreatePortMapping(gateway, Request(false, true), mapping);
        RemovePortMapping(gateway, mapping, {});
        EXPECT_EQ(gateway.requests.back(), "natpmp 0 31000 0 0");
    }
    {
        ScriptedGateway gateway;
        PortMapping none;
        CreatePortMapping(gateway, Request(false, true), none);
        RemovePortMapping(gateway, none, {});
        EXPECT_EQ(gateway.requests.size(), 1u);
    }
}
