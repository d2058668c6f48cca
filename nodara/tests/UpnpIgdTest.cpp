#include "nodara/base/nodara_exception.h"
#include "nodara/net/Uninetwork.h"
#include "nodara/tests/MiniupnpdLab.h"
#include "nodara/tests/NetLab.h"
#include "nodara/upnp/NatPMP.h"
#include "nodara/upnp/UPnP.h"
#include "nodara/upnp/UPnPException.h"
#include "nodara/upnp/UPnPNAT.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <atomic>
#include <mutex>
#include <cstdio>
#include <netinet/in.h>
#include <poll.h>
#include <sstream>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

using namespace nodaralib;
using nodaratest::NetLab;

namespace {

// A LAN (10.0.0.0/24) behind a router running miniupnpd with UPnP and NAT-PMP; its WAN side
// has a non-reserved address, which miniupnpd insists on.
const std::string kIgd = R"(
ns cli gw wan
link cli c0 10.0.0.2/24 gw n0 10.0.0.1/24
link gw w0 11.0.0.1/24 wan s0 11.0.0.2/24
ip -n gw route add default via 11.0.0.2
)" + nodaratest::MiniupnpdRouter();

const char* const kDefaultRoute = "ip -n cli route add default via 10.0.0.1\n";

// Output filters of the client, to leave one discovery path open at a time.
std::string DropOut(const std::string& what) {
    return "on cli nft add table inet f\n"
           "on cli nft add chain inet f out '{ type filter hook output priority 0; }'\n"
           "on cli nft add rule inet f out " +
           what + " drop\n";
}

std::string Shell(const std::string& command) {
    std::string out;
    if (FILE* p = ::popen((command + " 2>&1").c_str(), "r")) {
        char line[512];
        while (std::fgets(line, sizeof(line), p) != nullptr) {
            out += line;
        }
        ::pclose(p);
    }
    return out;
}

std::string SearchText(const IP4Address* first) {
    const auto devices = UPnP::new_Search(IP4Address("10.0.0.2"), first,
                                          {"upnp:rootdevice", "urn:schemas-upnp-org:device:InternetGatewayDevice:1"},
                                          800);
    if (!devices) {
        return "none";
    }
    std::ostringstream out;
    out << devices->size();
    for (const auto& d : *devices) {
        out << " " << d->urlBase;
    }
    return out.str();
}

class UpnpIgdTest : public ::testing::Test {
protected:
    void SetUp() override {
        const std::string why = NetLab::Unavailable("ip nft miniupnpd upnpc natpmpc ss");
        if (!why.empty()) {
            GTEST_SKIP() << why;
        }
    }
};

} // namespace

// Catches a discovery path that never reaches the gateway: each case leaves only one of
// broadcast, unicast and multicast open.
TEST_F(UpnpIgdTest, DiscoveryByBroadcastUnicastAndMulticast) {
    struct Case {
        const char* name;
        std::string rules;
        const char* firstDestination; // null: broadcast
    };
    const std::vector<Case> cases = {
        {"broadcast", DropOut("ip daddr 239.255.255.250"), nullptr},
        {"unicast", DropOut("ip daddr { 239.255.255.250, 255.255.255.255 }"), "10.0.0.1"},
        {"multicast", DropOut("ip daddr 255.255.255.255"), "10.0.0.99"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const NetLab::Result r = NetLab::Run(kIgd + c.rules, "cli", [&] {
            if (c.firstDestination == nullptr) {
                return SearchText(nullptr);
            }
            const IP4Address first(c.firstDestination);
            return SearchText(&first);
        });
        ASSERT_TRUE(r.ok) << r.output;
        EXPECT_EQ(r.output, "1 http://10.0.0.1:5000");
    }
}

// Catches a mapping that the gateway does not hold as asked, a walk that does not end at the
// table's end, a delete that leaves the entry, and a refusal without the device's code.
TEST_F(UpnpIgdTest, MappingLifecycleAgainstMiniupnpd) {
    const NetLab::Result r = NetLab::Run(std::string(kIgd) + kDefaultRoute, "cli", [] {
        std::ostringstream out;
        UPnPNAT nat;
        nat.bindAddress = IP4Address("10.0.0.2");
        nat.Discover();
        out << "found=" << nat.found << " control=" << nat.controlUrl << " type=" << nat.serviceType << "\n";
        if (nat.found == 0) {
            return out.str();
        }
        const IPEndPoint internal("10.0.0.2", 40000);
        nat.AddPortMapping(40000, "NODARA 240303140500000", "TCP", "", &internal, 3600);
        out << "listed=" << (Shell("upnpc -l").find("'NODARA 240303140500000'") != std::string::npos) << "\n";
        nat.ReadMappings();
        for (const UPnPMapping& m : *nat.device->mappings) {
            out << "entry " << m.protocol << " " << m.externalPort << " " << m.internalClient << ":" << m.internalPort
                << " '" << m.description << "' enabled=" << m.enabled << "\n";
        }
        nat.DeleteMapping(&nat.device->mappings->front());
        nat.ReadMappings();
        out << "after delete=" << nat.device->mappings->size() << "\n";
        try {
            // Below the ports that the gateway's permission rules allow.
            nat.AddPortMapping(80, "NODARA refused", "TCP", "", &internal, 3600);
            out << "refused: no\n";
        } catch (const UPnPException& e) {
            out << "refused: " << e.errorCode << " " << e.what() << "\n";
        }
        return out.str();
    });
    ASSERT_TRUE(r.ok) << r.output;
    EXPECT_EQ(r.output, "found=1 control=/ctl/IPConn type=urn:schemas-upnp-org:service:WANIPConnection:1\n"
                        "listed=1\n"
                        "entry TCP 40000 10.0.0.2:40000 'NODARA 240303140500000' enabled=1\n"
                        "after delete=0\n"
                        "refused: 606 Action not authorized\n");
}

// Catches NAT-PMP requests the gateway does not understand: the public address and a granted
// port must agree with the reference client.
TEST_F(UpnpIgdTest, NatPmpAgreesWithNatpmpc) {
    const NetLab::Result r = NetLab::Run(std::string(kIgd) + kDefaultRoute, "cli", [] {
        std::ostringstream out;
        IP4Address gateway;
        const IP4Address external = NatPMP::getExternalAddress(IP4Address("10.0.0.2"), &gateway);
        out << "external=" << external.ToString() << " gateway=" << gateway.ToString() << "\n";
        out << "udp=" << NatPMP::Map(0, 40001, 40001, 3600, IP4Address()) << "\n";
        out << "tcp=" << NatPMP::Map(1, 40002, 40002, 3600, IP4Address("10.0.0.1")) << "\n";
        const std::string reference = Shell("natpmpc");
        out << "natpmpc agrees=" << (reference.find("Public IP address : " + external.ToString()) != std::string::npos)
            << "\n";
        const std::string listed = Shell("upnpc -l");
        out << "udp listed=" << (listed.find("UDP 40001->10.0.0.2:40001") != std::string::npos) << "\n";
        out << "tcp listed=" << (listed.find("TCP 40002->10.0.0.2:40002") != std::string::npos) << "\n";
        return out.str();
    });
    ASSERT_TRUE(r.ok) << r.output;
    EXPECT_EQ(r.output, "external=11.0.0.1 gateway=10.0.0.1\nudp=40001\ntcp=40002\nnatpmpc agrees=1\n"
                        "udp listed=1\ntcp listed=1\n");
}

// Catches NAT-PMP answers taken from whoever sends them: another LAN host floods forged
// answers while the real gateway answers too.
TEST_F(UpnpIgdTest, NatPmpAnswerFromAnotherHostIsIgnored) {
    const std::string setup = std::string(kIgd) + kDefaultRoute + "ip -n cli addr add 10.0.0.3/24 dev c0\n";
    const NetLab::Result r = NetLab::Run(setup, "cli", [] {
        std::atomic<bool> stop{false};
        std::thread forger([&] {
            const int s = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
            sockaddr_in from{};
            from.sin_family = AF_INET;
            from.sin_port = htons(5351);
            inet_pton(AF_INET, "10.0.0.3", &from.sin_addr);
            ::bind(s, reinterpret_cast<sockaddr*>(&from), sizeof(from));
            sockaddr_in to{};
            to.sin_family = AF_INET;
            to.sin_port = htons(5350);
            inet_pton(AF_INET, "10.0.0.2", &to.sin_addr);
            // Version 0, answer to opcode 0 (address) and 1 (UDP map), result 0.
            const uint8_t address[12] = {0, 0x80, 0, 0, 0, 0, 0, 1, 6, 6, 6, 6};
            const uint8_t map[16] = {0, 0x81, 0, 0, 0, 0, 0, 1, 0x9C, 0x41, 0x11, 0x11, 0, 0, 0x0E, 0x10};
            while (!stop) {
                ::sendto(s, address, sizeof(address), 0, reinterpret_cast<sockaddr*>(&to), sizeof(to));
                ::sendto(s, map, sizeof(map), 0, reinterpret_cast<sockaddr*>(&to), sizeof(to));
                std::this_thread::sleep_for(std::chrono::microseconds(200));
            }
            ::close(s);
        });
        std::ostringstream out;
        IP4Address gateway;
        out << NatPMP::getExternalAddress(IP4Address("10.0.0.2"), &gateway).ToString() << " "
            << gateway.ToString() << " " << NatPMP::Map(0, 40001, 40001, 3600, IP4Address());
        stop = true;
        forger.join();
        return out.str();
    });
    ASSERT_TRUE(r.ok) << r.output;
    EXPECT_EQ(r.output, "11.0.0.1 10.0.0.1 40001");
}

namespace {

// An SSDP responder and a description server on the lab's own loopback.
struct ScriptedSsdpLab {
    int ssdp = -1;
    int http = -1;
    uint16_t httpPort = 0;
    std::atomic<bool> stop{false};
    std::vector<std::string> searches;
    std::mutex mutex;
    std::thread ssdpThread;
    std::thread httpThread;

    static int Bound(int type, uint16_t port) {
        const int s = ::socket(AF_INET, type | SOCK_CLOEXEC, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_port = htons(port);
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(s, reinterpret_cast<sockaddr*>(&a), sizeof(a));
        return s;
    }

    ScriptedSsdpLab() {
        ssdp = Bound(SOCK_DGRAM, 1900);
        http = Bound(SOCK_STREAM, 0);
        ::listen(http, 4);
        sockaddr_in a{};
        socklen_t n = sizeof(a);
        ::getsockname(http, reinterpret_cast<sockaddr*>(&a), &n);
        httpPort = ntohs(a.sin_port);
        ssdpThread = std::thread([this] { Ssdp(); });
        httpThread = std::thread([this] { Http(); });
    }
    ~ScriptedSsdpLab() {
        stop = true;
        ssdpThread.join();
        httpThread.join();
        ::close(ssdp);
        ::close(http);
    }

    std::string Answer(const std::string& target, const std::string& location) const {
        return "HTTP/1.1 200 OK\r\nCACHE-CONTROL: max-age=120\r\nST: " + target + "\r\nLOCATION: " + location +
               "\r\n\r\n";
    }

    void Ssdp() {
        char buffer[2048];
        bool answered = false;
        while (!stop) {
            pollfd p{ssdp, POLLIN, 0};
            if (::poll(&p, 1, 20) <= 0) {
                continue;
            }
            sockaddr_in from{};
            socklen_t n = sizeof(from);
            const ssize_t got = ::recvfrom(ssdp, buffer, sizeof(buffer), 0, reinterpret_cast<sockaddr*>(&from), &n);
            if (got <= 0) {
                continue;
            }
            {
                std::lock_guard<std::mutex> lock(mutex);
                searches.emplace_back(buffer, static_cast<size_t>(got));
            }
            if (answered) {
                continue;
            }
            answered = true;
            const std::string base = "http://127.0.0.1:" + std::to_string(httpPort);
            const auto send = [&](int s, const std::string& text) {
                ::sendto(s, text.data(), text.size(), 0, reinterpret_cast<sockaddr*>(&from), n);
            };
            // Sender one: first a target that was not asked for, then a valid answer, which
            // must be ignored as a repeat of the same sender.
            const int one = Bound(SOCK_DGRAM, 0);
            send(one, Answer("urn:schemas-upnp-org:device:Other:1", base + "/other.xml"));
            send(one, Answer("upnp:rootdevice", base + "/repeat.xml"));
            // Sender two: a location on a third machine.
            const int two = Bound(SOCK_DGRAM, 0);
            send(two, Answer("upnp:rootdevice", "http://10.9.9.9:5000/desc.xml"));
            // Sender three: the genuine answer.
            const int three = Bound(SOCK_DGRAM, 0);
            send(three, Answer("upnp:rootdevice", base + "/desc.xml"));
            ::close(one);
            ::close(two);
            ::close(three);
        }
    }

    void Http() {
        while (!stop) {
            pollfd p{http, POLLIN, 0};
            if (::poll(&p, 1, 20) <= 0) {
                continue;
            }
            const int c = ::accept(http, nullptr, nullptr);
            char buffer[2048];
            std::string request;
            while (request.find("\r\n\r\n") == std::string::npos) {
                const ssize_t n = ::recv(c, buffer, sizeof(buffer), 0);
                if (n <= 0) {
                    break;
                }
                request.append(buffer, static_cast<size_t>(n));
            }
            const std::string body = request.rfind("GET /desc.xml", 0) == 0
                                         ? "<?xml version=\"1.0\"?><root><device><friendlyName>Scripted</friendlyName>"
                                           "</device></root>"
                                         : "<root><device><friendlyName>Wrong</friendlyName></device></root>";
            const std::string reply = "HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(body.size()) +
                                      "\r\n\r\n" + body;
            ::send(c, reply.data(), reply.size(), MSG_NOSIGNAL);
            ::close(c);
        }
    }
};

} // namespace

// Catches M-SEARCH texts or repeats that differ, answers taken twice from one sender, answers
// for targets not asked for, locations on a third machine, and a description without URLBase
// whose base is not taken from its location.
TEST(UpnpSsdpTest, ScriptedResponder) {
    const std::string why = NetLab::Unavailable("ip");
    if (!why.empty()) {
        GTEST_SKIP() << why;
    }
    const NetLab::Result r = NetLab::Run("ns cli\n", "cli", [] {
        ScriptedSsdpLab lab;
        const IP4Address loopback("127.0.0.1");
        // The search window is the test's own: wide enough for a loaded machine's responder.
        const auto devices = UPnP::new_Search(loopback, &loopback, {"upnp:rootdevice"}, 1500);
        std::ostringstream out;
        {
            std::lock_guard<std::mutex> lock(lab.mutex);
            int matching = 0;
            for (const std::string& s : lab.searches) {
                matching += s == UPnP::getSearchString("upnp:rootdevice") && s.size() == 101 ? 1 : 0;
            }
            out << "searches=" << lab.searches.size() << " matching=" << matching << "\n";
        }
        if (!devices) {
            return out.str() + "none";
        }
        for (const auto& d : *devices) {
            out << "device " << (d->urlBase == "http://127.0.0.1:" + std::to_string(lab.httpPort)) << " "
                << d->friendlyName << "\n";
        }
        return out.str();
    });
    ASSERT_TRUE(r.ok) << r.output;
    // Two unicast sends reach the responder (the multicast ones leave through no interface).
    EXPECT_EQ(r.output, "searches=2 matching=2\ndevice 1 Scripted\n");
}
