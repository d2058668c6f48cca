#pragma once

#include "nodara/handshake/TunnelClient.h"

#include <array>

namespace nodaralib {

// Method 5: both peers send a hello to a relay, which pairs them by session and handshake id
// and carries the tunnel. The relay's answer confirms a registration (status 1) or a complete
// pair (status 2 and above).
class RelayClient : public TunnelClient {
public:
    static constexpr int HelloIntervalMs = 400;
    static constexpr int DeadlineMs = 14000;

    RelayClient(HandshakeClient& client, const HandshakeMessage& instruction, int repeat);
    ~RelayClient() override;

    std::string ObjectClassName() const override { return "RelayClient"; }
    TunnelOpenMethod GetTunnelOpenMethod() const override { return Relay; }
    void Start() override;
    void advance(HandshakeMessage message) override;
    void operating_socket_receive(SOCKET socket) override;
    void operating_socket_connect(SOCKET socket) override;

private:
    void HelloStep();
    void Complete(bool inform);

    IPEndPoint relay_;
    std::array<uint8_t, 20> hello_{};
    // A TCP answer may come in pieces.
    std::array<uint8_t, 24> answer_{};
    size_t answerLength_ = 0;
};

} // namespace nodaralib
