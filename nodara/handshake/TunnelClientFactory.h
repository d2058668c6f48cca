#pragma once

#include "nodara/handshake/HandshakeMessage.h"

#include <functional>
#include <memory>

namespace nodaralib {

class HandshakeClient;
class TunnelClient;

// Makes the strategy that an instruction's method names. Each strategy registers itself from
// its own source file with one TunnelClientRegistration object (methods 1 to 5):
//
//   namespace { const TunnelClientRegistration kRegistration(CyclicShot, MakeCyclicShot); }
//
// so that a new strategy is added without touching the handshake client.
class TunnelClientFactory {
public:
    using Maker = std::function<std::shared_ptr<TunnelClient>(HandshakeClient& client,
                                                              const HandshakeMessage& instruction, int repeat)>;
    // A later registration of the same method replaces the earlier one.
    static void Register(TunnelOpenMethod method, Maker maker);
    // Null for a method nobody registered.
    static std::shared_ptr<TunnelClient> Create(HandshakeClient& client, const HandshakeMessage& instruction,
                                                int repeat);
};

struct TunnelClientRegistration {
    TunnelClientRegistration(TunnelOpenMethod method, TunnelClientFactory::Maker maker) {
        TunnelClientFactory::Register(method, std::move(maker));
    }
};

// Registration helper for the usual constructor (client, instruction, repeat).
template <class Strategy> TunnelClientFactory::Maker MakerOf() {
    return [](HandshakeClient& client, const HandshakeMessage& instruction, int repeat) {
        return std::make_shared<Strategy>(client, instruction, repeat);
    };
}

} // namespace nodaralib
