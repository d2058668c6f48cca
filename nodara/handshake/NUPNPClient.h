#pragma once

#include "nodara/handshake/OpenInternetClient.h"
#include "nodara/handshake/PortMappingAttempts.h"

#include <array>
#include <memory>
#include <mutex>

namespace nodaralib {

// Method 3: the inviter asks its router (UPnP, else NAT-PMP) to forward a public port to its
// operating socket and reports that port; the passer then probes (UDP) or connects (TCP) to
// it, as in the open-internet method. The mapping carries a finite lease and is removed again
// when the method fails or is replaced; a tunnel that was made keeps it until the lease ends.
// The gateway's answers take seconds when it is slow or silent: the requests run beside the
// handshake worker, and the inviter goes on when the mapping is known.
class NUPNPClient : public OpenInternetClient {
public:
    static constexpr int DeadlineMs = 7000;
    static constexpr int ProbeIntervalMs = 300;
    static constexpr int ProbeSendFailureDelayMs = 1200;
    // The gateway's answers to mapping requests are waited for no longer than this in all.
    static constexpr uint64_t UpnpBudgetMs = 8000;

    NUPNPClient(HandshakeClient& client, const HandshakeMessage& instruction, int repeat);
    ~NUPNPClient() override;

    std::string ObjectClassName() const override { return "NUPNPClient"; }
    TunnelOpenMethod GetTunnelOpenMethod() const override { return UPNP; }
    void Start() override;
    void advance(HandshakeMessage message) override;
    void operating_socket_connect(SOCKET socket) override;
    void doFailure(int delayMs) override;

    // The public port the router forwards (0: none).
    uint16_t MappedPort() const { return mapping_.mappedPort; }

private:
    // The mapping request beside the worker, and what it left for this client.
    struct AsideMapping {
        std::mutex mutex;
        bool done = false;
        // This client ended before the answer: the request removes what it made.
        bool abandoned = false;
        bool adopted = false;
        uint16_t port = 0;
        PortMapping mapping;
    };
    PortMappingRequest MappingRequest(const char* protocol);
    void StartMapping(const char* protocol);
    // On the worker once the request has ended.
    void MappingDone();
    void initUDPInviter();
    void initTCPInviter();
    void ProbeEvery(const IPEndPoint& to, std::array<uint8_t, 24> probe);
    void RemoveMapping();

    PortMapping mapping_;
    std::shared_ptr<AsideMapping> aside_;
    bool failureReported_ = false;
};

} // namespace nodaralib
