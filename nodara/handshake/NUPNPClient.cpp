/*
 * Opens a tunnel through a port that the inviter's router forwards. On the inviter, Start puts the
 * mapping request on another thread, and MappingDone then takes the result over, prepares the UDP
 * or TCP socket and reports the mapped port through Next. On the passer, Start merely sets the
 * deadline; the reported port arrives with advance, which probes or connects to it, and the base
 * class handles the answers. The shared AsideMapping settles under its mutex who removes a mapping
 * when the client ends early, and resultPort_ settles whether an adopted mapping outlives the
 * client.
 */
#include "nodara/handshake/NUPNPClient.h"

#include "nodara/base/Logger.h"
#include "nodara/base/config.h"
#include "nodara/base/nodara_exception.h"
#include "nodara/handshake/HandshakeClient.h"
#include "nodara/handshake/ProbePacket.h"
#include "nodara/handshake/TunnelClientFactory.h"
#include "nodara/manager/ConnectionManager.h"
#include "nodara/net/UTIL.h"

#include <ctime>
#include <sys/socket.h>

namespace nodaralib {

namespace {

// Only the texts, the deadline and the probe spacing of the open-internet exchange differ.
const OpenInternetClient::Profile kNupnp{"Initialising NUPNP Client...",
                                         "Error initialisiing NUPNP Client! ",
                                         "NUPNP client disposed",
                                         NUPNPClient::DeadlineMs,
                                         NUPNPClient::ProbeIntervalMs,
                                         0,
                                         NUPNPClient::ProbeIntervalMs,
                                         false,
                                         0,
                                         true,
                                         "Invtiter failed to send probe packet",
                                         true,
                                         false};

constexpr int kProbeTTL = 255;
constexpr int kListenBacklog = 5;

const TunnelClientRegistration kRegistration(UPNP, MakerOf<NUPNPClient>());

// SO_ERROR holds the outcome of a non-blocking connect: 0 on success, otherwise an error such as
// ECONNREFUSED. Reading it also clears it, so a second call on the same failed connect could
// report success.
bool Connected(SOCKET socket) {
    int error = 0;
    socklen_t length = sizeof(error);
    return ::getsockopt(socket, SOL_SOCKET, SO_ERROR, &error, &length) == 0 && error == 0;
}

} // namespace

// The base class keeps a reference to the profile, not a copy, so kNupnp needs its static storage.
NUPNPClient::NUPNPClient(HandshakeClient& client, const HandshakeMessage& instruction, int repeat)
    : OpenInternetClient(client, instruction, repeat, kNupnp, instruction.publicAddress) {}

// Three states are possible here. If the request is still running, abandoned tells its thread to
// remove whatever it makes. If it has finished but MappingDone has not run, the mapping is claimed
// and removed here. If MappingDone has already adopted it, mapping_ holds it and it goes only when
// no result port was set.
NUPNPClient::~NUPNPClient() {
    PortMapping leftover;
    if (aside_) {
        std::lock_guard<std::mutex> lock(aside_->mutex);
        if (!aside_->done) {
            aside_->abandoned = true;
        } else if (!aside_->adopted) {
            aside_->adopted = true;
            leftover = aside_->mapping;
        }
    }
    if (leftover.kind != PortMapping::Kind::None) {
        mapping_ = leftover;
        RemoveMapping();
        return;
    }
    // Replaced or ended without a tunnel: the forwarded port must not stay open behind us.
    if (resultPort_ == 0) {
        RemoveMapping();
    }
}

void NUPNPClient::Start() {
    WriteLogEntry(profile_.initialising);
    if (side_ == Inviter) {
        // The deadline runs from the gateway's answer on.
        StartMapping(client_.GetConnectionType() == ConnectionType::TCP ? "TCP" : "UDP");
        return;
    }
    deadline = UTIL::GetMonotonicMilisec() + DeadlineMs;
    WriteLogEntry("Client initialised");
}

// Collects the settings by value before the request leaves this thread, so that the mapping
// attempts need nothing from the client while they run.
PortMappingRequest NUPNPClient::MappingRequest(const char* protocol) {
    PortMappingRequest request;
    request.protocol = protocol;
    request.internal = client_.OperatingBindPoint();
    request.canUseUpnp = ConnectionManager::_CanUseUPNP;
    request.canUseNatPmp = ConnectionManager::_CanUseNATPNP;
    // Both settings are in minutes and the gateway takes seconds: a setting of 10 would ask for
    // 600.
    request.upnpLeaseSeconds = config::UPNPExpiration_minutes * 60;
    request.natPmpLifetimeSeconds = static_cast<unsigned>(config::NATPMPExpiration_minutes) * 60u;
    request.now = std::time(nullptr);
    request.upnpBudgetMs = UpnpBudgetMs;
    request.randomPort = [] { return Uninetwork::GetRandomPort(); };
    // Beside the worker the client may be gone: the log takes no pointer to it.
    request.log = [](const std::string& text) { Logger::WriteLogEntry("NUPNPClient", text); };
    return request;
}

// Ownership of aside_ is shared between the client and the request, so the state stays valid for
// whichever of them ends last. Without a gateway the state is marked done with port 0, and
// MappingDone runs at once and reports the failure.
void NUPNPClient::StartMapping(const char* protocol) {
    aside_ = std::make_shared<AsideMapping>();
    PortControlGateway* gateway = client_.Host().PortControl();
    if (gateway == nullptr) {
        aside_->done = true;
        MappingDone();
        return;
    }
    // The gateway is the manager's, which stops the aside thread before it goes.
    Aside(
        [gateway, request = MappingRequest(protocol), state = aside_] {
            PortMapping made;
            const uint16_t port = CreatePortMapping(*gateway, request, made);
            bool abandoned = false;
            {
                // Setting done and reading abandoned under one lock leaves no gap: either the
                // destructor came first and this thread removes the mapping, or done is visible
                // and the destructor can claim the result.
                std::lock_guard<std::mutex> lock(state->mutex);
                state->done = true;
                state->port = port;
                state->mapping = made;
                abandoned = state->abandoned;
            }
            // The removal is another gateway call, so it waits until the lock has been released.
            if (abandoned) {
                RemovePortMapping(*gateway, made, request.log);
            }
        },
        [this] { MappingDone(); });
}

// A non-zero port does not prove that a mapping exists. With bind port 40000 and a refused NAT-PMP
// request, port is 40000 but mappedPort is 0: the socket is still prepared, then nothing is
// reported to the peer and doFailure(0) follows. failureReported_ keeps a failure in the init
// methods from being reported a second time.
void NUPNPClient::MappingDone() {
    uint16_t port = 0;
    {
        std::lock_guard<std::mutex> lock(aside_->mutex);
        if (aside_->adopted) {
            return;
        }
        // From here on mapping_ is the copy to remove, and the destructor no longer claims the one
        // in aside_.
        aside_->adopted = true;
        port = aside_->port;
        mapping_ = aside_->mapping;
    }
    try {
        if (port == 0) {
            WriteLogEntry("UPnP mapping has not been created");
            doFailure(0);
            failureReported_ = true;
        } else if (client_.GetConnectionType() == ConnectionType::TCP) {
            initTCPInviter();
        } else {
            initUDPInviter();
        }
        if (mapping_.mappedPort != 0 && !failureReported_) {
            const std::vector<uint16_t> mapped = {mapping_.mappedPort};
            Next(&mapped);
        } else if (!failureReported_) {
            doFailure(0);
        }
        deadline = UTIL::GetMonotonicMilisec() + DeadlineMs;
    } catch (const nodara_exception& e) {
        doFailure(0);
        WriteLogEntry(std::string(profile_.initError) + e.what());
        return;
    }
    WriteLogEntry("Client initialised");
}

// These probes name both ports, as an inviter's answer does: the mapped port first, then the
// passer's port they are sent to. A passer that reads one can therefore take the second value as
// its result port and complete without a further exchange.
void NUPNPClient::initUDPInviter() {
    const SOCKET s = client_.OperatingSocket();
    for (const uint16_t port : ports_) {
        const auto probe = ProbePacket{client_.HandshakeId(), mapping_.mappedPort, port}.Bytes();
        sendProbePacketTo(s, probe.data(), ProbePacket::Size, kProbeTTL, IPEndPoint(target_, port));
    }
    if (!registerSocketForAsyncRead(s)) {
        WriteLogEntry("UPnP mapping has been created, but could not register async read");
        doFailure(0);
        failureReported_ = true;
    }
}

// The steps form a chain in which the first failure stops the rest and picks the log text. The
// listener must be non-blocking because the base class calls accept on it from the read event.
void NUPNPClient::initTCPInviter() {
    client_.RecreateTCPSocket(IPEndPoint::ANY, false);
    const SOCKET s = client_.OperatingSocket();
    const char* failure = nullptr;
    if (!setSocketBlockingMode(s, false)) {
        failure = "UPnP mapping has been created, but could not set non-blocking mode";
    } else if (!registerSocketForAsyncRead(s)) {
        failure = "UPnP mapping has been created, but could not register async read";
    } else if (::listen(s, kListenBacklog) != 0) {
        failure = "UPnP mapping has been created, but could not start listening on port";
    }
    if (failure != nullptr) {
        WriteLogEntry(failure);
        doFailure(0);
        failureReported_ = true;
    }
}

void NUPNPClient::advance(HandshakeMessage message) {
    if (done_ || (message.messageType != 4 && message.messageType != 5) ||
        message.step < HandshakeMessage::StepStart || message.step > HandshakeMessage::StepEnd) {
        return;
    }
    // The passer learns the mapped port only now, from the inviter's report.
    if (message.step == HandshakeMessage::StepStart && side_ == Passer) {
        // This must come before the call to the base class, whose TCP branch connects to the first
        // entry of ports_.
        ports_ = message.ports;
    }
    if (message.step == HandshakeMessage::StepStart && side_ == Passer &&
        client_.GetConnectionType() == ConnectionType::UDP) {
        const uint16_t first = ports_.empty() ? 0 : ports_.front();
        const IPEndPoint to(target_, first);
        // The inviter reads the first value as its own result port and puts the passer's visible
        // port into the answer. With mapped port 50000 and a sender seen at port 6000, the probe
        // carries 50000 and 0, the answer 50000 and 6000.
        const auto probe = ProbePacket{client_.HandshakeId(), first, 0}.Bytes();
        sendProbePacketTo(client_.OperatingSocket(), probe.data(), ProbePacket::Size, kProbeTTL, to);
        Delay([this, to, probe] { ProbeEvery(to, probe); }, ProbeIntervalMs);
        registerSocketForAsyncRead(client_.OperatingSocket());
        return;
    }
    OpenInternetClient::advance(message);
}

// Sends one probe and schedules itself again, so the chain ends as soon as one call finds the
// attempt done or a result port set.
void NUPNPClient::ProbeEvery(const IPEndPoint& to, std::array<uint8_t, 24> probe) {
    // No count: the deadline ends the attempt.
    if (done_ || resultPort_ != 0) {
        return;
    }
    sendProbePacketTo(client_.OperatingSocket(), probe.data(), ProbePacket::Size, kProbeTTL, to);
    Delay([this, to, probe] { ProbeEvery(to, probe); }, ProbeIntervalMs);
}

void NUPNPClient::operating_socket_connect(SOCKET socket) {
    if (done_ || resultPort_ != 0) {
        return;
    }
    // The connect went to the first reported port, which the probe names.
    if (Connected(socket) && !ports_.empty()) {
        const auto probe = ProbePacket{client_.HandshakeId(), ports_.front(), 0}.Bytes();
        // waitForData is left as it is on success, because the inviter's answer still has to be
        // read from this socket.
        if (sendProbePacket(socket, probe.data(), ProbePacket::Size, kProbeTTL) > 0) {
            waitForConnect = false;
            return;
        }
    }
    // Stop watching the socket: a refused connect stays writable, and each call would move
    // the failure another 1200 ms away.
    waitForConnect = false;
    waitForData = false;
    doFailure(ProbeSendFailureDelayMs);
}

// The mapping is dropped at once only if the base call leaves the attempt expired. Otherwise it
// stays, and the destructor removes it if no result port was set.
void NUPNPClient::doFailure(int delayMs) {
    OpenInternetClient::doFailure(delayMs);
    if (expired) {
        RemoveMapping();
    }
}

void NUPNPClient::RemoveMapping() {
    if (mapping_.kind == PortMapping::Kind::None) {
        return;
    }
    // mapping_ is cleared before the request goes out, so a second call, say from the destructor
    // after doFailure, finds Kind::None and does nothing. The lambda holds its own copy because
    // the client may be gone when it runs.
    PortMapping gone = mapping_;
    mapping_ = PortMapping{};
    if (PortControlGateway* gateway = client_.Host().PortControl()) {
        client_.RunAside(
            [gateway, gone]() mutable {
                RemovePortMapping(*gateway, gone,
                                  [](const std::string& text) { Logger::WriteLogEntry("NUPNPClient", text); });
            },
            nullptr);
    }
}

} // namespace nodaralib
