#pragma once

#include "nodara/handshake/TunnelClient.h"

#include <array>

namespace nodaralib {

// Method 1: the inviter is reachable at its public address; the passer sends probes (UDP) or
// connects (TCP) to it. EqualPublicIPClient is the same exchange on the private address.
class OpenInternetClient : public TunnelClient {
public:
    OpenInternetClient(HandshakeClient& client, const HandshakeMessage& instruction, int repeat);
    ~OpenInternetClient() override;

    std::string ObjectClassName() const override { return "OpenInternetClient"; }
    TunnelOpenMethod GetTunnelOpenMethod() const override { return OpenInternet; }
    void Start() override;
    void advance(HandshakeMessage message) override;
    void operating_socket_receive(SOCKET socket) override;
    void operating_socket_connect(SOCKET socket) override;

    // What tells the two direct methods apart.
    struct Profile {
        const char* initialising;
        const char* initError;
        const char* disposed;
        int deadlineMs;
        int firstProbeMs;
        // Delayed probes before the failure step.
        int delayedProbes;
        // After the n-th delayed probe: n * stepMs (growing) or stepMs (fixed).
        int stepMs;
        bool growingSteps;
        int failureDelayMs;
        // UDP inviter: a full 24-byte probe, or any read whose id matches.
        bool exactProbe;
        const char* probeSendFailed;
        // TCP inviter: watch the socket before listening (or after), and the listen failure line.
        bool registerBeforeListen;
        bool detailedListenFailure;
    };

protected:
    OpenInternetClient(HandshakeClient& client, const HandshakeMessage& instruction, int repeat,
                       const Profile& profile, const IP4Address& target);
    void StartInviter();
    void ProbeStep(const IPEndPoint& to, int count, std::array<uint8_t, 24> probe);
    void AcceptInviterConnection(SOCKET listener);

    const Profile& profile_;
    IP4Address target_;
};

// Method 2: both peers behind one public address; they meet on their private addresses.
class EqualPublicIPClient : public OpenInternetClient {
public:
    EqualPublicIPClient(HandshakeClient& client, const HandshakeMessage& instruction, int repeat);

    std::string ObjectClassName() const override { return "EqualPublicIPClient"; }
    TunnelOpenMethod GetTunnelOpenMethod() const override { return EqualPublicIP; }
    void advance(HandshakeMessage message) override;
};

} // namespace nodaralib
