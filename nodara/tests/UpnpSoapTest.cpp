/*
 * Checks the UPnP client from text parsing up to whole SOAP actions. The text tests call the
 * parsers directly on literal strings. The action tests that need a gateway aim a UPnPNAT at a
 * loopback port with PointAt, so discovery plays no part, and judge it by the requests that
 * arrived and by what was stored or thrown. ScriptedHttpServer answers from its own thread, while
 * gateways that misbehave at the connection level run as separate Python processes. Fault and
 * Entry build the XML answers that both groups of tests use.
 */
#include "nodara/base/nodara_exception.h"
#include "nodara/upnp/UPnP.h"
#include "nodara/upnp/UPnPDevice.h"
#include "nodara/upnp/UPnPException.h"
#include "nodara/upnp/UPnPNAT.h"
#include "nodara/tests/ScriptPeer.h"
#include "platform/time/Tick.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <netinet/in.h>
#include <poll.h>
#include <string>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <vector>

using namespace nodaralib;

namespace {

// An HTTP server on a loopback port that answers each request with what the script returns
// for it, then closes the connection.
class ScriptedHttpServer {
public:
    using Script = std::function<std::string(const std::string& request)>;

    // The port is left at zero, so the kernel picks a free one and getsockname reads it back. The
    // thread starts last because Loop uses the listener at once; the socket already listens by
    // then, so a client may connect as soon as the constructor returns.
    explicit ScriptedHttpServer(Script script) : script_(std::move(script)) {
        listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(listener_, reinterpret_cast<sockaddr*>(&a), sizeof(a));
        ::listen(listener_, 8);
        socklen_t n = sizeof(a);
        ::getsockname(listener_, reinterpret_cast<sockaddr*>(&a), &n);
        port_ = ntohs(a.sin_port);
        thread_ = std::thread([this] { Loop(); });
    }
    // The order matters: Loop still polls the listener until it sees stop_, so the socket is
    // closed only after the join. An idle loop notices the flag within about 20 ms.
    ~ScriptedHttpServer() {
        stop_ = true;
        thread_.join();
        ::close(listener_);
    }
    uint16_t Port() const { return port_; }
    // Returns a copy made under the lock, since the server thread may append while the test looks
    // at the result.
    std::vector<std::string> Requests() {
        std::lock_guard<std::mutex> lock(mutex_);
        return requests_;
    }

    // Content-Length counts the bytes of the body, so "<ok/>" is announced as 5. The reason phrase
    // is a fixed "X"; a test can vary the status number and the body.
    static std::string Reply(int status, const std::string& body) {
        return "HTTP/1.1 " + std::to_string(status) + " X\r\nContent-Type: text/xml\r\nContent-Length: " +
               std::to_string(body.size()) + "\r\n\r\n" + body;
    }

private:
    // Serves one connection at a time, from accept to close, so requests are stored in the order
    // in which they were accepted.
    void Loop() {
        while (!stop_) {
            // The short timeout is what lets the loop return to stop_ when no client comes; a bare
            // accept would block the destructor's join.
            pollfd p{listener_, POLLIN, 0};
            if (::poll(&p, 1, 20) <= 0) {
                continue;
            }
            const int c = ::accept(listener_, nullptr, nullptr);
            if (c < 0) {
                continue;
            }
            std::string request;
            char buffer[4096];
            // The header, then as many body bytes as Content-Length says.
            for (;;) {
                const size_t headerEnd = request.find("\r\n\r\n");
                if (headerEnd != std::string::npos) {
                    const size_t at = request.find("Content-Length: ");
                    // 16 is the length of "Content-Length: ", and stoul stops at the line end
                    // after the digits. The search is case-sensitive, and a request without the
                    // header counts as having no body.
                    const size_t length = at == std::string::npos ? 0 : std::stoul(request.substr(at + 16));
                    // The 4 covers the blank line that ends the header: with headerEnd at 100 and
                    // a 5-byte body the request is complete at 109 bytes.
                    if (request.size() >= headerEnd + 4 + length) {
                        break;
                    }
                }
                pollfd q{c, POLLIN, 0};
                // A client that stays quiet for two seconds, or closes early, ends the reading;
                // what has arrived by then is still recorded and answered.
                if (::poll(&q, 1, 2000) <= 0) {
                    break;
                }
                const ssize_t n = ::recv(c, buffer, sizeof(buffer), 0);
                if (n <= 0) {
                    break;
                }
                request.append(buffer, static_cast<size_t>(n));
            }
            {
                // Recording comes before the answer is sent, so a test whose call has received its
                // reply already finds the request in Requests().
                std::lock_guard<std::mutex> lock(mutex_);
                requests_.push_back(request);
            }
            // The script runs on the server thread and outside the lock, so anything it captures
            // by reference must not be changed while a request is under way. MSG_NOSIGNAL keeps a
            // client that has already hung up from raising SIGPIPE in the test process.
            const std::string reply = script_(request);
            ::send(c, reply.data(), reply.size(), MSG_NOSIGNAL);
            ::close(c);
        }
    }

    Script script_;
    int listener_ = -1;
    uint16_t port_ = 0;
    std::atomic<bool> stop_{false};
    std::thread thread_;
    std::mutex mutex_;
    std::vector<std::string> requests_;
};

const char* const kWanIp = "urn:schemas-upnp-org:service:WANIPConnection:1";

// A SOAP fault body as a device sends it with status 500. The text goes in unescaped, so it must
// already be valid as XML content.
std::string Fault(int code, const std::string& text) {
    return "<?xml version=\"1.0\"?><s:Envelope xmlns:s=\"http://schemas.xmlsoap.org/soap/envelope/\"><s:Body>"
           "<s:Fault><faultcode>s:Client</faultcode><faultstring>UPnPError</faultstring><detail>"
           "<UPnPError xmlns=\"urn:schemas-upnp-org:control-1-0\"><errorCode>" +
           std::to_string(code) + "</errorCode><errorDescription>" + text +
           "</errorDescription></UPnPError></detail></s:Fault></s:Body></s:Envelope>";
}

// One row of the mapping table. The internal port is the external one plus 1, so a parser that
// mixes up the two is noticed: 5000 comes back with 5001. The enabled and description texts go in
// unescaped.
std::string Entry(int port, const std::string& enabled, const std::string& description) {
    return "<?xml version=\"1.0\"?><s:Envelope xmlns:s=\"http://schemas.xmlsoap.org/soap/envelope/\"><s:Body>"
           "<u:GetGenericPortMappingEntryResponse xmlns:u=\"" +
           std::string(kWanIp) +
           "\"><NewRemoteHost></NewRemoteHost><NewExternalPort>" + std::to_string(port) +
           "</NewExternalPort><NewProtocol>UDP</NewProtocol><NewInternalPort>" + std::to_string(port + 1) +
           "</NewInternalPort><NewInternalClient>10.0.0.2</NewInternalClient><NewEnabled>" + enabled +
           "</NewEnabled><NewPortMappingDescription>" + description +
           "</NewPortMappingDescription><NewLeaseDuration>3600</NewLeaseDuration>"
           "</u:GetGenericPortMappingEntryResponse></s:Body></s:Envelope>";
}

// Sets by hand the fields that an action needs to find its gateway. The control URL is only a
// path; host and port come from urlBase.
void PointAt(UPnPNAT& nat, uint16_t port) {
    nat.found = 1;
    nat.urlBase = "http://127.0.0.1:" + std::to_string(port);
    nat.controlUrl = "/ctl/IPConn";
    nat.serviceType = kWanIp;
}

} // namespace

// Catches a search text that is not the 101-byte M-SEARCH for the root device.
TEST(UpnpTextTest, SearchStringForRootDevice) {
    const std::string text = UPnP::getSearchString("upnp:rootdevice");
    // The size adds up as 78 bytes for the four fixed lines, 21 for the ST line and 2 for the
    // closing blank line.
    EXPECT_EQ(text.size(), 101u);
    EXPECT_EQ(text, "M-SEARCH * HTTP/1.1\r\nHOST: 239.255.255.250:1900\r\nMAN: \"ssdp:discover\"\r\nMX: 1\r\n"
                    "ST: upnp:rootdevice\r\n\r\n");
}

// Catches SSDP answers read with the wrong case or blank rules, answers for targets that were
// not asked for, and locations taken twice.
TEST(UpnpTextTest, ReadsSsdpAnswers) {
    const std::vector<std::string> targets = {"upnp:rootdevice", "urn:schemas-upnp-org:device:InternetGatewayDevice:1"};
    // The accepted list holds the locations taken from earlier answers; an empty location means
    // that the datagram must be ignored.
    struct Case {
        const char* name;
        std::string datagram;
        std::vector<std::string> accepted;
        std::optional<std::string> location;
    };
    // The second case combines several rules: header names and the target match in any case,
    // blanks around the colon are dropped, and a blank inside the URL is removed too, so "a b.xml"
    // becomes "ab.xml". It also lacks the final blank line, as do the cases that follow it.
    const std::vector<Case> cases = {
        {"plain", "HTTP/1.1 200 OK\r\nST: upnp:rootdevice\r\nLOCATION: http://10.0.0.1:5000/rootDesc.xml\r\n\r\n", {},
         "http://10.0.0.1:5000/rootDesc.xml"},
        {"case and blanks", "HTTP/1.1 200 OK\r\nlocation :  http://10.0.0.1:5000/a b.xml\r\nst:\tUPNP:ROOTDEVICE\r\n", {},
         "http://10.0.0.1:5000/ab.xml"},
        {"target not asked for", "HTTP/1.1 200 OK\r\nST: urn:other\r\nLocation: http://10.0.0.1/d.xml\r\n", {},
         std::nullopt},
        {"location already taken", "HTTP/1.1 200 OK\r\nLocation: http://10.0.0.1/d.xml\r\nST: upnp:rootdevice\r\n",
         {"http://10.0.0.1/d.xml"}, std::nullopt},
        {"no target line", "HTTP/1.1 200 OK\r\nLocation: http://10.0.0.1/d.xml\r\n", {}, std::nullopt},
        {"empty", "", {}, std::nullopt},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(UPnP::ReadAnswer(c.datagram, targets, c.accepted), c.location) << c.name;
    }
}

// Catches a description without URLBase that does not fall back to the location's scheme,
// host and port, and fields matched in the wrong order.
TEST(UpnpTextTest, DescriptionFieldsAndUrlBase) {
    UPnPDevice device;
    // Without URLBase the path is cut from the location, leaving scheme, host and port. The
    // manufacturer and manufacturerURL elements share a prefix, so a loose tag match would mix
    // their values.
    device.InitFromXml("http://192.168.1.1:5000/desc.xml",
                       "<?xml version=\"1.0\"?><root><specVersion/><device><deviceType>urn:x:IGD:1</deviceType>"
                       "<friendlyName>Router</friendlyName><manufacturer>Maker</manufacturer>"
                       "<manufacturerURL>http://maker</manufacturerURL><UDN>uuid:1</UDN></device></root>");
    EXPECT_EQ(device.urlBase, "http://192.168.1.1:5000");
    EXPECT_EQ(device.friendlyName, "Router");
    EXPECT_EQ(device.manufacturer, "Maker");
    EXPECT_EQ(device.manufacturerURL, "http://maker");
    EXPECT_EQ(device.UDN, "uuid:1");
    // The same object is filled a second time; a URLBase in the text wins over the location, so
    // port 80 replaces 5000.
    device.InitFromXml("http://192.168.1.1:5000/desc.xml", "<root><URLBase>http://192.168.1.1:80</URLBase></root>");
    EXPECT_EQ(device.urlBase, "http://192.168.1.1:80");
    // A location with neither port nor path comes back unchanged.
    EXPECT_EQ(UrlBaseOf("http://10.0.0.1"), "http://10.0.0.1");
}

// Catches a fault reader that misses the code or text, or that takes a non-fault for one.
TEST(UpnpTextTest, ReadsSoapFaults) {
    const UPnPException fault(Fault(713, "SpecifiedArrayIndexInvalid"));
    EXPECT_FALSE(fault.parseFailed);
    EXPECT_EQ(fault.errorCode, 713);
    EXPECT_STREQ(fault.what(), "SpecifiedArrayIndexInvalid");
    // A fault without an errorCode still counts as a parsed fault and reports 999 as its code.
    const UPnPException noCode("<s:Envelope><s:Body><s:Fault><detail><UPnPError/></detail></s:Fault></s:Body>"
                               "</s:Envelope>");
    EXPECT_FALSE(noCode.parseFailed);
    EXPECT_EQ(noCode.errorCode, 999);
    // Both inputs must be refused for different reasons: the first is not XML, the second is
    // well-formed but carries no fault.
    EXPECT_TRUE(UPnPException("not xml <").parseFailed);
    EXPECT_TRUE(UPnPException(Entry(1, "1", "x")).parseFailed);
}

// Catches NewEnabled read with blanks or case kept, and entries read from a non-entry answer.
TEST(UpnpTextTest, ReadsMappingEntries) {
    // Only "1" and "true" mean enabled, after blanks and case are ignored. Any other text, even an
    // empty one, reads as disabled and does not make the entry fail to parse.
    for (const auto& [text, enabled] : std::vector<std::pair<std::string, bool>>{
             {"1", true}, {" TRUE ", true}, {"true", true}, {"0", false}, {"", false}, {"yes", false}}) {
        UPnPMapping m;
        ASSERT_TRUE(UPnPNAT::ParseMappingEntry(Entry(5000, text, "d"), m));
        EXPECT_EQ(m.enabled, enabled) << "'" << text << "'";
    }
    UPnPMapping m;
    ASSERT_TRUE(UPnPNAT::ParseMappingEntry(Entry(5000, "1", "NODARA 1"), m));
    EXPECT_EQ(m.externalPort, 5000);
    EXPECT_EQ(m.internalPort, 5001);
    EXPECT_EQ(m.protocol, "UDP");
    EXPECT_EQ(m.internalClient, "10.0.0.2");
    EXPECT_EQ(m.description, "NODARA 1");
    EXPECT_EQ(m.leaseDuration, 3600);
    EXPECT_FALSE(UPnPNAT::ParseMappingEntry(Fault(713, "x"), m));
}

// Catches request headers that differ from what gateways are sent, unescaped argument text,
// and a refused action that does not surface the device's code.
TEST(UpnpSoapTest, ActionsOverHttp) {
    int status = 200;
    std::string body = "<ok/>";
    // The script captures status and body by reference, so the assignments further down change the
    // answers of the same server between two calls.
    ScriptedHttpServer server([&](const std::string&) { return ScriptedHttpServer::Reply(status, body); });
    UPnPNAT nat;
    PointAt(nat, server.Port());
    const IPEndPoint internal("10.0.0.2", 4000);
    // The description holds the characters that XML reserves, which makes missing escaping visible
    // in the body checked below.
    nat.AddPortMapping(4000, "a<b&\"c\"", "TCP", "", &internal, 3600);
    ASSERT_EQ(server.Requests().size(), 1u);
    const std::string request = server.Requests()[0];
    // The split keeps the blank line with the header, so everything after it is body and the
    // expected Content-Length can be computed from what was really sent.
    const std::string header = request.substr(0, request.find("\r\n\r\n") + 4);
    const std::string sent = request.substr(header.size());
    // The whole header is compared, so the order of the lines counts as well. The Host line is
    // expected without the port, although the server listens on one chosen by the kernel.
    EXPECT_EQ(header, "POST /ctl/IPConn HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: text/xml; charset=\"utf-8\"\r\n"
                      "SOAPAction: urn:schemas-upnp-org:service:WANIPConnection:1#AddPortMapping\r\n"
                      "Content-Length: " +
                          std::to_string(sent.size()) +
                          "\r\nAccept: text/html, image/gif, image/jpeg, *; q=.2, */*; q=.2\r\n"
                          "Connection: keep-alive\r\n\r\n");
    EXPECT_NE(sent.find("<u:AddPortMapping xmlns:u=\"urn:schemas-upnp-org:service:WANIPConnection:1\">\r\n"
                        "<NewRemoteHost></NewRemoteHost>\r\n<NewExternalPort>4000</NewExternalPort>\r\n"
                        "<NewProtocol>TCP</NewProtocol>\r\n<NewInternalPort>4000</NewInternalPort>\r\n"
                        "<NewInternalClient>10.0.0.2</NewInternalClient>\r\n<NewEnabled>1</NewEnabled>\r\n"
                        "<NewPortMappingDescription>a&lt;b&amp;&quot;c&quot;</NewPortMappingDescription>\r\n"
                        "<NewLeaseDuration>3600</NewLeaseDuration>\r\n</u:AddPortMapping>\r\n"),
              std::string::npos)
        << sent;

    // A refusal with a readable fault body must surface as UPnPException with the device's own
    // code and text, not as a plain HTTP error.
    status = 500;
    body = Fault(718, "ConflictInMappingEntry");
    try {
        nat.DeletePortMapping(4000, "TCP", "");
        ADD_FAILURE() << "a refused action must throw";
    } catch (const UPnPException& e) {
        EXPECT_EQ(e.errorCode, 718);
        EXPECT_STREQ(e.what(), "ConflictInMappingEntry");
    }
    // With the same status but a body that holds no fault, the caller gets the general exception,
    // with code 5540 and the HTTP status in its text.
    body = "<html>oops</html>";
    try {
        nat.DeletePortMapping(4000, "TCP", "");
        ADD_FAILURE() << "a refused action must throw";
    } catch (const nodara_exception& e) {
        EXPECT_EQ(e.code, 5540);
        EXPECT_STREQ(e.what(), "5540 HTTP Error: 500");
    }
}

// Catches arguments that are not checked before anything is sent.
TEST(UpnpSoapTest, EmptyArgumentsThrow9940) {
    // No gateway is set on this object, so each expected error has to come from the argument check
    // itself.
    UPnPNAT nat;
    const IPEndPoint internal("10.0.0.2", 4000);
    // The name does double duty: it labels a failure and is the argument that the message must
    // mention, as in "Argument protocol can not be empty".
    const auto expect9940 = [](const std::function<void()>& call, const char* name) {
        try {
            call();
            ADD_FAILURE() << name;
        } catch (const nodara_exception& e) {
            EXPECT_EQ(e.code, 9940);
            EXPECT_EQ(e.Message(), std::string("Argument ") + name + " can not be empty");
        }
    };
    // The fourth argument is an empty string in these calls too, yet the error must name another
    // one; an empty value there is allowed, as ActionsOverHttp shows.
    expect9940([&] { nat.AddPortMapping(1, "", "TCP", "", &internal, 1); }, "description");
    expect9940([&] { nat.AddPortMapping(1, "d", "", "", &internal, 1); }, "protocol");
    expect9940([&] { nat.AddPortMapping(1, "d", "TCP", "", nullptr, 1); }, "localEP");
    expect9940([&] { nat.DeletePortMapping(1, "", ""); }, "protocol");
    expect9940([&] { nat.DeleteMapping(nullptr); }, "map");
}

// Catches a device text that reaches the request line or headers with a line break in it.
TEST(UpnpSoapTest, UnsafeControlUrlIsNotSent) {
    // This server would answer 200, so a request that slipped through would not throw, and it
    // would also show up in Requests().
    ScriptedHttpServer server([](const std::string&) { return ScriptedHttpServer::Reply(200, "<ok/>"); });
    UPnPNAT nat;
    PointAt(nat, server.Port());
    // The three paths hold a line break, a blank and a zero byte. The last one needs its length of
    // 6 given, because a plain literal would end at the zero byte and leave a harmless "/ctl".
    for (const std::string& bad : std::vector<std::string>{"/ctl\r\nX-Injected: 1", "/ctl x", std::string("/ctl\0x", 6)}) {
        nat.controlUrl = bad;
        EXPECT_THROW(nat.SoapRequest("AddPortMapping", "<x/>"), nodara_exception);
    }
    // The good path is put back first, so that the service type, which ends up in the SOAPAction
    // header, is the sole reason for the next exception.
    nat.controlUrl = "/ctl/IPConn";
    nat.serviceType = std::string(kWanIp) + "\r\nX: 1";
    EXPECT_THROW(nat.SoapRequest("AddPortMapping", "<x/>"), nodara_exception);
    EXPECT_TRUE(server.Requests().empty());
    EXPECT_FALSE(UPnPNAT::IsSafeHeaderText("a\tb"));
    EXPECT_TRUE(UPnPNAT::IsSafeHeaderText("/ctl/IPConn?x=1"));
}

// Catches a gateway that cannot be reached (nothing listens, or it drops every connection at
// once) being taken for one that made the mapping: the port would be reported to the other peer.
TEST(UpnpSoapTest, UnreachableOrDroppingGatewayMakesNoMapping) {
    const IPEndPoint internal("10.0.0.2", 4000);
    for (const char* mode : {"unreachable", "drop"}) {
        SCOPED_TRACE(mode);
        // Declared outside the branch so that the gateway process lives until AddPortMapping has
        // run; in the "unreachable" mode it stays null.
        std::unique_ptr<nodaratest::ScriptPeer> gateway;
        uint16_t port = 0;
        if (std::string(mode) == "unreachable") {
            // A port that was just free: connections to it are refused.
            const int probe = ::socket(AF_INET, SOCK_STREAM, 0);
            sockaddr_in address{};
            address.sin_family = AF_INET;
            address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
            ASSERT_EQ(0, ::bind(probe, reinterpret_cast<sockaddr*>(&address), sizeof address));
            socklen_t length = sizeof address;
            ASSERT_EQ(0, ::getsockname(probe, reinterpret_cast<sockaddr*>(&address), &length));
            port = ntohs(address.sin_port);
            ::close(probe);
        } else {
            gateway = std::make_unique<nodaratest::ScriptPeer>(
                std::vector<std::string>{"python3", KX_HOSTILE_GATEWAY_SCRIPT, mode}, [] { return uint64_t{0}; });
            // The script announces its port in a line of two words, the second being the number.
            // Waiting for that line also ensures that the port is known before the client is aimed
            // at it.
            const auto words = nodaratest::ScriptPeer::Words(gateway->Expect("port").text);
            ASSERT_EQ(2u, words.size());
            port = static_cast<uint16_t>(std::stoi(words[1]));
        }
        UPnPNAT nat;
        PointAt(nat, port);
        EXPECT_THROW(nat.AddPortMapping(4000, "NODARA 2401150930", "TCP", "", &internal, 3600), nodara_exception);
    }
}

// Catches a mapping walk that does not stop at fault 713, or that drops what it read before.
TEST(UpnpSoapTest, MappingWalkStopsAt713) {
    // The "<" after the index closes the match, so that index 1 is not confused with 10 or 12.
    // Every index from 2 on gets fault 713.
    ScriptedHttpServer server([](const std::string& request) {
        if (request.find("<NewPortMappingIndex>0<") != std::string::npos) {
            return ScriptedHttpServer::Reply(200, Entry(5000, " TRUE ", "NODARA 1"));
        }
        if (request.find("<NewPortMappingIndex>1<") != std::string::npos) {
            return ScriptedHttpServer::Reply(200, Entry(6000, "0", "other"));
        }
        return ScriptedHttpServer::Reply(500, Fault(713, "SpecifiedArrayIndexInvalid"));
    });
    UPnPNAT nat;
    UPnPDevice device;
    PointAt(nat, server.Port());
    nat.device = &device;
    nat.ReadMappings();
    ASSERT_NE(device.mappings, nullptr);
    ASSERT_EQ(device.mappings->size(), 2u);
    EXPECT_TRUE((*device.mappings)[0].enabled);
    EXPECT_FALSE((*device.mappings)[1].enabled);
    EXPECT_EQ((*device.mappings)[1].externalPort, 6000);
    // Two entries take three requests: indexes 0 and 1 are answered with rows, index 2 with the
    // fault that ends the walk. More would mean that the walk went on after 713.
    EXPECT_EQ(server.Requests().size(), 3u);
}

// Catches a walk that swallows faults other than the end of the table.
TEST(UpnpSoapTest, OtherFaultsBecome9939) {
    // The fault arrives at the very first index, so an implementation that treats any fault as the
    // end of the table would return quietly with nothing read.
    ScriptedHttpServer server([](const std::string&) { return ScriptedHttpServer::Reply(500, Fault(501, "ActionFailed")); });
    UPnPNAT nat;
    UPnPDevice device;
    PointAt(nat, server.Port());
    nat.device = &device;
    try {
        nat.ReadMappings();
        ADD_FAILURE() << "fault 501 must surface";
    } catch (const nodara_exception& e) {
        EXPECT_EQ(e.code, 9939);
        EXPECT_EQ(e.Message(), "Failed to parse UPnP error. ActionFailed");
    }
}

// Catches a SOAP action without an overall deadline: a gateway whose SOAP port drops connection
// requests (SYN), keeps quiet, or trickles its answer a byte at a time held the mapping thread for
// a minute and more. The action must end once its time (8 s) is up, with the mapping reported
// failed. The library's clock is moved by hand, about four times faster than real time, so a
// wait bounded only in real time shows up as far too long.
TEST(UpnpSoapTest, ActionEndsAtItsDeadlineWhateverTheGatewayDoes) {
    constexpr uint64_t kDeadlineMs = 8000;
    constexpr uint64_t kSlackMs = 4000; // about a second of real time to notice the deadline
    // Bounds the test itself: at 20 ms of library time per step this is 2000 steps, or about ten
    // seconds of real time for an action that never ends.
    constexpr uint64_t kGiveUpMs = 40000;
    const IPEndPoint internal("10.0.0.2", 4000);
    const struct {
        const char* what;
        std::vector<std::string> arguments;
    } cases[] = {{"syn dropped", {"syndrop"}}, {"silent", {"silent"}}, {"trickling", {"trickle", "20"}}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<std::string> command = {"python3", KX_HOSTILE_GATEWAY_SCRIPT};
        command.insert(command.end(), c.arguments.begin(), c.arguments.end());
        auto gateway = std::make_unique<nodaratest::ScriptPeer>(command, [] { return uint64_t{0}; });
        const auto words = nodaratest::ScriptPeer::Words(gateway->Expect("port").text);
        ASSERT_EQ(2u, words.size());

        // The override must be in place before the mapper thread starts, so that the action takes
        // its starting time from this clock and not from the real one.
        plat::ScopedTickOverride clock(1'000'000);
        UPnPNAT nat;
        PointAt(nat, static_cast<uint16_t>(std::stoi(words[1])));
        // The mutex guards done and failed, which the mapper thread writes and the waiting loop
        // reads.
        std::mutex lock;
        std::condition_variable ended;
        bool done = false;
        bool failed = false;
        // The action blocks, so it runs on its own thread while this one moves the clock. An
        // exception of another type would leave the thread function and end the whole process.
        std::thread mapper([&] {
            bool threw = false;
            try {
                nat.AddPortMapping(4000, "NODARA 2401150930", "TCP", "", &internal, 3600);
            } catch (const nodara_exception&) {
                threw = true;
            }
            // Both flags are set under one lock, so whoever sees done also sees the matching
            // result.
            std::lock_guard guard(lock);
            failed = threw;
            done = true;
            ended.notify_all();
        });
        uint64_t moved = 0;
        {
            std::unique_lock guard(lock);
            // Each round adds 20 ms to the library's clock and then waits up to 5 ms of real time,
            // which gives the fourfold speed. The lock is released while the clock moves, so the
            // mapper can report its end meanwhile; the wait returns early once it has.
            while (!done && moved < kGiveUpMs) {
                guard.unlock();
                clock.Advance(20);
                moved += 20;
                guard.lock();
                ended.wait_for(guard, std::chrono::milliseconds(5), [&] { return done; });
            }
        }
        // Reached when the action outlived the limit. It has to be forced to end, or the join
        // below would block; moved is at least 40000 by then, so the last check fails and reports
        // the overrun.
        if (!done) {
            nat.cancel = true;
            gateway.reset(); // its connections close: a read without a deadline ends there
        }
        mapper.join();
        // Read without the lock, which is fine after the join because the mapper thread has ended.
        EXPECT_TRUE(failed) << "a mapping reported made";
        EXPECT_LE(moved, kDeadlineMs + kSlackMs) << "ms on the library's clock until the action ended";
    }
}
