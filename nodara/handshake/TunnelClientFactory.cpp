/*
 * Keeps a table from method number to maker, filled by Register and read by Create. Both reach it
 * through TheRegistry and hold its mutex while they touch the map.
 */
#include "nodara/handshake/TunnelClientFactory.h"

#include "nodara/handshake/TunnelClient.h"

#include <map>
#include <mutex>

namespace nodaralib {

namespace {

struct Registry {
    std::mutex mutex;
    std::map<int, TunnelClientFactory::Maker> makers;
};

// Built on first use: registrations run during static initialisation of other files.
Registry& TheRegistry() {
    static Registry registry;
    return registry;
}

} // namespace

void TunnelClientFactory::Register(TunnelOpenMethod method, Maker maker) {
    Registry& r = TheRegistry();
    std::lock_guard<std::mutex> lock(r.mutex);
    r.makers[method] = std::move(maker);
}

std::shared_ptr<TunnelClient> TunnelClientFactory::Create(HandshakeClient& client, const HandshakeMessage& instruction,
                                                          int repeat) {
    // The maker is copied out and called after the mutex is released. A strategy's constructor may
    // therefore use the factory itself without blocking on the non-recursive mutex.
    Maker maker;
    {
        Registry& r = TheRegistry();
        std::lock_guard<std::mutex> lock(r.mutex);
        const auto it = r.makers.find(instruction.method);
        if (it == r.makers.end()) {
            return nullptr;
        }
        maker = it->second;
    }
    return maker(client, instruction, repeat);
}

} // namespace nodaralib
