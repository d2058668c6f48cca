/*
 * Finds a gateway with a WAN connection service and manages its port mappings by SOAP over HTTP.
 * StartDiscover runs Discover on a thread, which stores the first usable device, its service type
 * and its control URL, then calls the completion delegate. AddPortMapping, DeletePortMapping and
 * ReadMappings build a body with BuildSoapBody and send it through SoapRequest, so they rely on
 * the texts that discovery stored. The cancel flag is shared by the thread and the requests and
 * makes both stop early.
 */
#include "nodara/upnp/UPnPNAT.h"

#include "nodara/checkpoint/TimedConnect.h"

#include "nodara/base/TimeFunctions.h"
#include "nodara/base/nodara_exception.h"
#include "nodara/net/DnsHelper.h"
#include "nodara/net/HttpResponseReader.h"
#include "nodara/net/Uninetwork.h"
#include "nodara/upnp/UPnPException.h"
#include "nodara/upnp/UPnPXml.h"
#include "platform/text/AsciiCase.h"

#include <algorithm>
#include <cstdlib>
#include <netinet/in.h>
#include <poll.h>
#include <sstream>
#include <sys/socket.h>
#include <tinyxml2.h>

namespace nodaralib {

namespace {

constexpr int kSearchWaitMs = 800;
constexpr uint64_t kConnectRetryPauseMs = 1000;
constexpr uint64_t kAnswerPauseMs = 10;
constexpr int kReadWaitMs = 100;
// Silent waits in a row before reading stops: 46 of 100 ms, so about 4.6 seconds.
constexpr int kMaxIdleWaits = 46;
// Two full tries with the pause between them take 3000 + 1000 + 3000 = 7000 ms, which leaves 1000
// of the 8000 ms for request and answer.
constexpr int kConnectTimeoutMs = 3000;
// A whole action (connects, request and answer) ends by then: a gateway that drops connection
// requests or trickles its answer must not hold the mapping thread (the port-mapping attempts'
// own budget is checked only between requests).
constexpr uint64_t kSoapDeadlineMs = 8000;
constexpr size_t kReadChunk = 1024;
// Highest index asked for, so a gateway that never reports the end of its table gets at most 1000
// requests.
constexpr int kMaxMappingIndex = 999;
// Fault code that ReadMappings takes as the regular end of the table.
constexpr int kFaultIndexInvalid = 713;

// Entries must be lower case, because FindWanService compares them with lowered text.
const char* const kWanServices[] = {
    "urn:schemas-upnp-org:service:wanpppconnection:1",
    "urn:schemas-upnp-org:service:wanipconnection:1",
};

// Depth first, the first element whose lower-cased text names a WAN connection service.
const tinyxml2::XMLElement* FindWanService(const tinyxml2::XMLElement* element) {
    for (; element != nullptr; element = element->NextSiblingElement()) {
        const std::string text = plat::LowerAscii(upnpxml::Text(element));
        for (const char* service : kWanServices) {
            if (text == service) {
                return element;
            }
        }
        if (const tinyxml2::XMLElement* inner = FindWanService(element->FirstChildElement())) {
            return inner;
        }
    }
    return nullptr;
}

// Host and port of a urlBase: the host ends at ':' or '/', the port (80 when none) follows ':'.
std::pair<std::string, uint16_t> HostAndPort(const std::string& urlBase) {
    const size_t scheme = urlBase.find("://");
    const size_t from = scheme == std::string::npos ? 0 : scheme + 3;
    const size_t end = urlBase.find_first_of(":/", from);
    const std::string host = urlBase.substr(from, end == std::string::npos ? std::string::npos : end - from);
    uint16_t port = 80;
    if (end != std::string::npos && urlBase[end] == ':') {
        port = static_cast<uint16_t>(std::strtol(urlBase.c_str() + end + 1, nullptr, 10));
    }
    return {host, port};
}

SOCKET Connect(const IP4Address& address, uint16_t port, uint64_t deadline, const std::atomic<bool>* cancel) {
    // Each try is bounded: a gateway that drops or ignores connection requests must not hold the
    // caller for the system's own connect time-out.
    const IPEndPoint target(address, port);
    for (int attempt = 0; attempt < 2; ++attempt) {
        const SOCKET s = Uninetwork::createTCPSocket();
        if (s != INVALID_SOCKET) {
            if (detail::ConnectBefore(s, target, std::min(deadline, MonotonicMilisec() + kConnectTimeoutMs),
                                      cancel)) {
                return s;
            }
            Uninetwork::SocketClose(s);
        }
        // No pause that would reach the deadline: at 7000 of 8000 ms, 7000 + 1000 ends the tries.
        // cancel is read without a null test, so callers must pass one.
        if (cancel->load() || MonotonicMilisec() + kConnectRetryPauseMs >= deadline) {
            break;
        }
        SleepMs(kConnectRetryPauseMs);
    }
    return INVALID_SOCKET;
}

std::string ToText(int value) {
    return std::to_string(value);
}

} // namespace

// The flag goes up before the join, so the thread leaves at its next test of it. The join must
// come before the members die, as the thread uses this object.
UPnPNAT::~UPnPNAT() {
    cancel = true;
    discoveryThread.Join();
}

// Joins first because the thread writes the fields cleared here. cancel is left alone, so a
// running search is waited for to its end. device points into devices and must not outlive it.
void UPnPNAT::Reset() {
    discoveryThread.Join();
    devices.reset();
    device = nullptr;
    onSearchCompleted = nullptr;
    found = 0;
}

void UPnPNAT::DiscoveryThreadMain(void* self) {
    static_cast<UPnPNAT*>(self)->Discover();
}

void UPnPNAT::StartDiscover() {
    discoveryThread.Start(&UPnPNAT::DiscoveryThreadMain, this);
}

void UPnPNAT::Complete() {
    // Cleared before the call, so one registration is called at most once and the delegate may set
    // a new one. After StartDiscover it runs on the discovery thread.
    Delegate<UPnPNAT*>* completed = onSearchCompleted;
    onSearchCompleted = nullptr;
    if (completed != nullptr) {
        (*completed)(this);
    }
}

// False for blanks, control characters and DEL. A carriage return or line feed would end a header
// line early, and a blank would split the request line. Empty text and bytes from 0x80 up pass.
bool UPnPNAT::IsSafeHeaderText(const std::string& text) {
    for (const char c : text) {
        // char may be signed: 0xE9 would then be negative and fall under 0x20.
        const auto u = static_cast<unsigned char>(c);
        if (u <= 0x20 || u == 0x7F) {
            return false;
        }
    }
    return true;
}

// Takes the first device that has a connection service and texts fit for a request; later ones are
// not looked at. Success and failure both end in Complete, with found telling them apart, but a
// search cancelled among the candidates returns without calling the delegate.
void UPnPNAT::Discover() {
    devices = UPnP::new_Search(bindAddress, {"upnp:rootdevice", "urn:schemas-upnp-org:device:InternetGatewayDevice:1"},
                               kSearchWaitMs);
    if (devices) {
        for (const auto& candidate : *devices) {
            if (cancel) {
                return;
            }
            std::string type;
            std::string url;
            if (!FindConnectionService(candidate->descriptionXml, type, url)) {
                continue;
            }
            // These texts go into our HTTP request line and headers verbatim.
            if (!IsSafeHeaderText(type) || !IsSafeHeaderText(url) || !IsSafeHeaderText(candidate->urlBase)) {
                continue;
            }
            // The results are stored before Complete, because the delegate may use them at once.
            urlBase = candidate->urlBase;
            serviceType = type;
            controlUrl = url;
            device = candidate.get();
            found = 1;
            Complete();
            return;
        }
    }
    found = 0;
    Complete();
}

// Looks for the service type text anywhere in the description, then for controlURL among the
// siblings of that element. On false, type and control are left unchanged.
bool UPnPNAT::FindConnectionService(const std::string& xml, std::string& type, std::string& control) {
    tinyxml2::XMLDocument document;
    if (document.Parse(xml.c_str(), xml.size()) != tinyxml2::XML_SUCCESS) {
        return false;
    }
    const tinyxml2::XMLElement* service = FindWanService(document.FirstChildElement());
    if (service == nullptr || service->Parent() == nullptr) {
        return false;
    }
    for (auto* e = service->Parent()->FirstChildElement(); e != nullptr; e = e->NextSiblingElement()) {
        if (upnpxml::LowerName(e) == "controlurl") {
            // The text as written, not the lowered form used for the match, since it goes back to
            // the gateway in requests.
            type = upnpxml::Text(service);
            control = upnpxml::Text(e);
            return true;
        }
    }
    return false;
}

// Builds the envelope for one action. Only the type and the values are escaped, so the action and
// argument names must already be valid element names. Arguments appear in the order given.
std::string UPnPNAT::BuildSoapBody(const std::string& type, const std::string& action,
                                   const std::vector<std::pair<std::string, std::string>>& arguments) {
    std::string body;
    body += "<s:Envelope xmlns:s=\"http://schemas.xmlsoap.org/soap/envelope/\" "
            "s:encodingStyle=\"http://schemas.xmlsoap.org/soap/encoding/\">\r\n";
    body += "<s:Body>\r\n";
    body += "<u:" + action + " xmlns:u=\"" + upnpxml::Escape(type) + "\">\r\n";
    for (const auto& [name, value] : arguments) {
        body += "<" + name + ">" + upnpxml::Escape(value) + "</" + name + ">\r\n";
    }
    body += "</u:" + action + ">\r\n";
    body += "</s:Body>\r\n";
    body += "</s:Envelope>\r\n";
    return body;
}

// Sends one action and returns the body of a 200 answer. A fault that parses is thrown as
// UPnPException, so the caller can read errorCode; the other failures detected here are thrown as
// nodara_exception. Blocks the caller while it connects and reads.
std::string UPnPNAT::SoapRequest(const std::string& action, const std::string& body) {
    // A request that was never made is no answer: the caller must not take it for the gateway's
    // consent.
    if (!IsSafeHeaderText(controlUrl) || !IsSafeHeaderText(serviceType) || !IsSafeHeaderText(urlBase)) {
        throw nodara_exception("UPnP device texts unfit for a request", nodara_exception::UndefinedException);
    }
    const auto [host, port] = HostAndPort(urlBase);
    IP4Address address;
    try {
        address = DnsHelper::GetFirstHostAddress(host.c_str());
    } catch (const nodara_exception&) {
        throw nodara_exception("UPnP gateway " + host + " not found", nodara_exception::UndefinedException);
    }
    // The clock starts after the name lookup, so the 8000 ms cover connecting, sending and
    // reading.
    const uint64_t deadline = MonotonicMilisec() + kSoapDeadlineMs;
    const SOCKET s = Connect(address, port, deadline, &cancel);
    if (s == INVALID_SOCKET) {
        throw nodara_exception("UPnP gateway " + host + " unreachable", nodara_exception::UndefinedException);
    }
    std::string request;
    request += "POST " + controlUrl + " HTTP/1.1\r\n";
    request += "Host: " + host + "\r\n";
    request += "Content-Type: text/xml; charset=\"utf-8\"\r\n";
    request += "SOAPAction: " + serviceType + "#" + action + "\r\n";
    request += "Content-Length: " + std::to_string(body.size()) + "\r\n";
    request += "Accept: text/html, image/gif, image/jpeg, *; q=.2, */*; q=.2\r\n";
    // The gateway may keep the connection open after answering, so reading cannot count on a close
    // to mark the end.
    request += "Connection: keep-alive\r\n";
    request += "\r\n";
    request += body;
    ::send(s, request.data(), request.size(), MSG_NOSIGNAL);
    SleepMs(kAnswerPauseMs);

    std::ostringstream answer;
    detail::HttpResponseReader reader(answer, detail::HttpResponseReader::kMaxBytes, true);
    bool late = false;
    try {
        char chunk[kReadChunk];
        // Counts only silence in a row: a readable socket sets it back to 0, while the deadline
        // bounds the whole.
        for (int idle = 0; idle < kMaxIdleWaits;) {
            const uint64_t now = MonotonicMilisec();
            if (now >= deadline || cancel) {
                late = true;
                break;
            }
            pollfd readable{s, POLLIN, 0};
            if (::poll(&readable, 1, static_cast<int>(std::min<uint64_t>(kReadWaitMs, deadline - now))) <= 0) {
                ++idle;
                continue;
            }
            idle = 0;
            const ssize_t n = ::recv(s, chunk, sizeof(chunk), 0);
            if (n <= 0 || !reader.Feed(chunk, static_cast<size_t>(n))) {
                break;
            }
        }
    } catch (...) {
        // The socket has no owning object, so it must be closed here before an exception leaves.
        Uninetwork::SocketClose(s);
        throw;
    }
    Uninetwork::SocketClose(s);
    if (late) {
        // Whatever came is not the whole answer: no consent can be read from it.
        throw nodara_exception("UPnP gateway " + host + " did not answer within " + std::to_string(kSoapDeadlineMs) +
                                   " ms",
                               nodara_exception::UndefinedException);
    }
    if (reader.StatusText() == "200") {
        return answer.str();
    }
    // UPnPException is also the parser: the object is built first and thrown only when the body
    // was a fault.
    UPnPException fault(answer.str());
    if (fault.parseFailed) {
        throw nodara_exception(nodara_exception::HttpError, reader.StatusNumber());
    }
    throw fault;
}

// Returning without an exception means that the gateway agreed; the answer body is not read. An
// empty remoteHost is accepted and sent as an empty element.
void UPnPNAT::AddPortMapping(int externalPort, const std::string& description, const std::string& protocol,
                             const std::string& remoteHost, const IPEndPoint* internal, int leaseSeconds) {
    if (description.empty()) {
        throw nodara_exception(nodara_exception::EmptyArgument, "description");
    }
    if (protocol.empty()) {
        throw nodara_exception(nodara_exception::EmptyArgument, "protocol");
    }
    if (internal == nullptr) {
        throw nodara_exception(nodara_exception::EmptyArgument, "localEP");
    }
    SoapRequest("AddPortMapping", BuildSoapBody(serviceType, "AddPortMapping",
                                                {{"NewRemoteHost", remoteHost},
                                                 {"NewExternalPort", ToText(externalPort)},
                                                 {"NewProtocol", protocol},
                                                 {"NewInternalPort", ToText(internal->GetPort())},
                                                 {"NewInternalClient", internal->GetAddress().ToString()},
                                                 {"NewEnabled", "1"},
                                                 {"NewPortMappingDescription", description},
                                                 {"NewLeaseDuration", ToText(leaseSeconds)}}));
}

// Port, protocol and remote host together name the entry, so they must match those it was added
// with.
void UPnPNAT::DeletePortMapping(int externalPort, const std::string& protocol, const std::string& remoteHost) {
    if (protocol.empty()) {
        throw nodara_exception(nodara_exception::EmptyArgument, "protocol");
    }
    SoapRequest("DeletePortMapping",
                BuildSoapBody(serviceType, "DeletePortMapping",
                              {{"NewRemoteHost", remoteHost},
                               {"NewExternalPort", ToText(externalPort)},
                               {"NewProtocol", protocol}}));
}

void UPnPNAT::DeleteMapping(const UPnPMapping* mapping) {
    if (mapping == nullptr) {
        throw nodara_exception(nodara_exception::EmptyArgument, "map");
    }
    DeletePortMapping(mapping->externalPort, mapping->protocol, mapping->remoteHost);
}

// False only when the body is not the expected response. Absent elements leave their field as it
// was, so a fresh UPnPMapping keeps its defaults.
bool UPnPNAT::ParseMappingEntry(const std::string& body, UPnPMapping& mapping) {
    tinyxml2::XMLDocument document;
    if (document.Parse(body.c_str(), body.size()) != tinyxml2::XML_SUCCESS) {
        return false;
    }
    const tinyxml2::XMLElement* entry = upnpxml::Path(document.FirstChildElement(), {nullptr, nullptr});
    if (entry == nullptr || upnpxml::LowerName(entry).find("getgenericportmappingentryresponse") == std::string::npos) {
        return false;
    }
    const auto text = [&](const char* name, std::string& field) {
        if (const tinyxml2::XMLElement* e = entry->FirstChildElement(name)) {
            field = upnpxml::Text(e);
        }
    };
    const auto number = [&](const char* name, int& field) {
        if (const tinyxml2::XMLElement* e = entry->FirstChildElement(name)) {
            field = std::atoi(upnpxml::Text(e).c_str());
        }
    };
    text("NewRemoteHost", mapping.remoteHost);
    number("NewExternalPort", mapping.externalPort);
    text("NewProtocol", mapping.protocol);
    number("NewInternalPort", mapping.internalPort);
    text("NewInternalClient", mapping.internalClient);
    if (const tinyxml2::XMLElement* e = entry->FirstChildElement("NewEnabled")) {
        std::string flag;
        // Blanks are dropped and letters folded, so " True " counts as enabled just like "1";
        // other texts give false.
        for (const char c : upnpxml::Text(e)) {
            if (c != ' ' && c != '\t' && c != '\r' && c != '\n') {
                flag += plat::FoldAscii(c);
            }
        }
        mapping.enabled = flag == "1" || flag == "true";
    }
    text("NewPortMappingDescription", mapping.description);
    number("NewLeaseDuration", mapping.leaseDuration);
    return true;
}

// Reads the table one index at a time until the gateway reports the end, cancel is set or the last
// index is done. Does nothing before a successful discovery.
void UPnPNAT::ReadMappings() {
    if (found == 0 || device == nullptr) {
        return;
    }
    // A new list replaces the old one first; entries read before a failure stay in it.
    device->mappings = std::make_unique<std::vector<UPnPMapping>>();
    for (int index = 0; index <= kMaxMappingIndex && !cancel; ++index) {
        try {
            const std::string answer =
                SoapRequest("GetGenericPortMappingEntry",
                            BuildSoapBody(serviceType, "GetGenericPortMappingEntry",
                                          {{"NewPortMappingIndex", ToText(index)}}));
            UPnPMapping mapping;
            if (!ParseMappingEntry(answer, mapping)) {
                return;
            }
            device->mappings->push_back(std::move(mapping));
        } catch (const UPnPException& e) {
            if (e.errorCode == kFaultIndexInvalid) {
                return;
            }
            throw nodara_exception(nodara_exception::UpnpErrorNotParsed, e.what());
        } catch (const nodara_exception& e) {
            // An error text containing 500 also ends the table quietly, which covers a gateway
            // that answers an index past the end with HTTP 500 and no readable fault.
            if (std::string(e.what()).find("500") != std::string::npos) {
                return;
            }
            throw nodara_exception(nodara_exception::UpnpErrorNotParsed, e.what());
        }
    }
}

} // namespace nodaralib
